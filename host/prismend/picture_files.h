// Picture files in and out: the one place that knows which reader or writer a file
// takes. Failures are UsageErrors naming the file and the reason.
#pragma once

#include "host/prismend/picture.h"

#include <filesystem>

namespace prismend {

PictureHeader readPictureHeader(const std::filesystem::path& path);
Picture readPicture(const std::filesystem::path& path);

void writePicture(const std::filesystem::path& path, const Picture& picture);

} // namespace prismend
