// prismend.exe reads its inputs as files.
#include "host/pictures/picture_inputs.h"

#include "host/pictures/picture_files.h"

namespace prismend {

PictureHeader readInputHeader(const std::filesystem::path& input) { return readPictureHeader(input); }
Picture readInput(const std::filesystem::path& input) { return readPicture(input); }
PictureMetadata readInputMetadata(const std::filesystem::path&) { return {}; }

} // namespace prismend
