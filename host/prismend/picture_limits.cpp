/*
 * Turns a picture's width, height and pixel format into byte counts and throws a UsageError when
 * they pass the pixel cap or the memory limit. checkPictureSize has to run first: it bounds the
 * pixel count, and checkRunMemory multiplies the same dimensions again without that test. Both
 * count two frames, and checkRunMemory adds the filter's tables.
 */
#include "host/prismend/picture_limits.h"

#include "host/prismend/errors.h"
#include "host/prismend/memory_limit.h"
#include "host/prismend/path_text.h"

#include <string>

namespace prismend {

// Adding 2^20 - 1 before the shift rounds up: 1048576 bytes give 1 MiB, 1048577 give 2 MiB, and 0
// stays 0 MiB.
std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

void checkPictureSize(const std::filesystem::path& file, PixelFormat format, uint64_t width, uint64_t height)
{
    const std::string tooLarge = "cannot read " + textOf(file) + ": the picture is too large: ";
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const uint64_t pixels = width * height; // each at most 2^32 - 1: no overflow
    if (pixels > 0x7FFFFFFF)
        throw UsageError(tooLarge + size + " is " + std::to_string(pixels) +
                         " pixels, and a frame holds at most 2147483647");
    const uint64_t frameBytes = pixels * bytesPerPixel(format), limit = memoryLimit();
    // Halving the limit stands for two frames: with a limit of 1024 MiB, one frame may take up to
    // 512 MiB.
    if (frameBytes > limit / 2)
        throw UsageError(tooLarge + size + " " + formatName(format) + " takes " + mebibytes(frameBytes) +
                         " a frame, twice that for a run, and this process may use " + mebibytes(limit));
}

void checkRunMemory(const std::filesystem::path& file, const PictureHeader& header, const std::string& filter,
                    uint64_t tableBytesPerPixel)
{
    const uint64_t pixels = uint64_t(header.width) * uint64_t(header.height); // checked by checkPictureSize
    const uint64_t frameBytes = pixels * bytesPerPixel(header.format), tableBytes = pixels * tableBytesPerPixel;
    const uint64_t limit = memoryLimit();
    // For 12,000,000 pixels of 4 bytes and 16 table bytes a pixel, this is 96,000,000 +
    // 192,000,000 = 288,000,000 bytes.
    if (2 * frameBytes + tableBytes > limit)
        throw UsageError("cannot read " + textOf(file) + ": the picture is too large: " + std::to_string(header.width) +
                         " x " + std::to_string(header.height) + " " + formatName(header.format) + " takes " +
                         mebibytes(frameBytes) + " a frame, twice that and " + mebibytes(tableBytes) +
                         " of the tables of " + filter + " for a run, and this process may use " + mebibytes(limit));
}

} // namespace prismend
