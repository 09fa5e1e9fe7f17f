// The largest picture prismend takes, checked from a file's header before anything of
// it is allocated; every picture reader calls it.
#pragma once

#include "host/prismend/picture.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace prismend {

// A frame holds at most 2^31 - 1 pixels, and a run holds two frames at once (the
// source frame, which takes over the picture read, and the destination frame) within
// memoryLimit().
// Else a UsageError "cannot read FILE: the picture is too large: ..." naming the size.
void checkPictureSize(const std::filesystem::path& file, PixelFormat format, uint64_t width, uint64_t height);

// A run of one picture through a filter that allocates `tableBytesPerPixel` for its
// tables (filter_identifiers.h) holds the two frames and those tables within
// memoryLimit(); else the same UsageError, naming the filter.
void checkRunMemory(const std::filesystem::path& file, const PictureHeader& header, const std::string& filter,
                    uint64_t tableBytesPerPixel);

// "N MiB", rounded up, as the limits' messages give sizes.
std::string mebibytes(uint64_t bytes);

} // namespace prismend
