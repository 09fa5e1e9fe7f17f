// The inputs of a command as the user names them. "-" is standard input; it, FIFOs,
// /dev/stdin and <(...) can be read only once, so such a stream is read whole on first
// use, its kind then told from its bytes, and every later read (header, pixels,
// metadata) reads the copy. Messages name the input as given.
#pragma once

#include "host/pictures/picture.h"
#include "host/pictures/picture_metadata.h"

#include <filesystem>

namespace prismend {

PictureHeader readInputHeader(const std::filesystem::path& input);
Picture readInput(const std::filesystem::path& input);
PictureMetadata readInputMetadata(const std::filesystem::path& input);

// "-": standard input.
inline bool namesStandardInput(const std::filesystem::path& input) { return input == "-"; }

} // namespace prismend
