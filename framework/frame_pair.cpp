/*
 * Gathers the source and destination frames into one FramePair, then copies or compares their
 * pixel memory from it. Geometry and subtype come from the source's format; the destination's
 * format only measures capacity. copyFrame and framesOverlap take the fields as they stand, so
 * readFramePair must have succeeded first. A true result does not imply kernelsFit, which is a
 * separate answer.
 */
#include "framework/frame_pair.h"

#include "framework/media_formats.h"

#include <algorithm>
#include <cstring>

namespace {

// What the destination frame holds: its bufferSize, else what its own subtype and size
// make. Without a format there is nothing to go by but the source's frame.
uint64_t destinationHolds(const Tarnix::FrameFormat* format)
{
    // UINT64_MAX passes the later size tests and drops out of copyFrame's std::min, which leaves
    // sourceBytes as the limit.
    if (!format)
        return UINT64_MAX;
    if (format->bufferSize != 0)
        return format->bufferSize;
    const int64_t stride = lineStride(format->width, format->subtype);
    if (stride < 0 || format->width < 0 || format->height < 0)
        return 0;
    return uint64_t(stride) * uint64_t(format->height);
}

} // namespace

bool readFramePair(Tarnix::FrameBuffer& source, Tarnix::FrameBuffer& destination, FramePair& pair)
{
    pair.destinationPixels = destination.pixels();
    if (!pair.destinationPixels)
        return false;
    const Tarnix::FrameFormat* format = source.format();
    pair.sourcePixels = source.pixels();
    if (!format || !pair.sourcePixels || format->width < 0 || format->height < 0)
        return false;
    pair.width = format->width;
    pair.height = format->height;
    pair.subtype = format->subtype;
    // Multiplied in 64 bits: 65536 x 32768 is 2147483648, one above INT32_MAX, and is refused.
    if (int64_t(pair.width) * pair.height > INT32_MAX)
        return false;
    const int64_t pitch = lineStride(pair.width, pair.subtype);
    if (pitch < 0 || pitch > INT32_MAX)
        return false;
    pair.pitch = int32_t(pitch);

    const SubtypeClass sc = subtypeClass(*format);
    // formatCodeOf answers FORMAT_RGB32 for unlisted classes too, so `accepted` below has to test
    // the class itself.
    pair.formatCode = formatCodeOf(sc);
    const uint64_t frameBytes = uint64_t(pitch) * uint64_t(pair.height);
    pair.sourceBytes = format->bufferSize != 0 ? format->bufferSize : frameBytes;
    const Tarnix::FrameFormat* destinationFormat = destination.format();
    pair.destinationBytes = destinationHolds(destinationFormat);
    const uintptr_t from = reinterpret_cast<uintptr_t>(pair.sourcePixels);
    const uintptr_t to = reinterpret_cast<uintptr_t>(pair.destinationPixels);
    pair.samePixels = from == to;
    // Memory is shared when the starts lie less than frameBytes apart: for 921600 bytes, a
    // distance of 1920 overlaps, one of 921600 just touches.
    pair.overlapping = frameBytes != 0 && (pair.samePixels || (from < to ? to - from : from - to) < frameBytes);

    const bool accepted = sc == SC_Y800 || sc == SC_Y16 || sc == SC_RGB24 || sc == SC_RGB32;
    // The pitch follows the subtype's bits per pixel, but kernels step by the format code's bytes;
    // a smaller pitch would carry them past the line.
    pair.kernelsFit = accepted && pitch >= int64_t(bytesPerPixelOf(pair.formatCode)) * pair.width &&
        pair.sourceBytes >= frameBytes && pair.destinationBytes >= frameBytes;
    return true;
}

bool copyFrame(const FramePair& pair)
{
    // A short source is no failure: the copy then stops at sourceBytes and the result is still
    // true.
    if (pair.destinationBytes < uint64_t(pair.pitch) * uint64_t(pair.height))
        return false;
    // memmove: the same memory, or overlapping memory, copies exactly.
    const uint64_t bytes = std::min(pair.destinationBytes, pair.sourceBytes);
    if (bytes != 0)
        std::memmove(pair.destinationPixels, pair.sourcePixels, size_t(bytes));
    return true;
}

bool framesOverlap(const FramePair& pair)
{
    const auto first = reinterpret_cast<uintptr_t>(pair.sourcePixels);
    const auto second = reinterpret_cast<uintptr_t>(pair.destinationPixels);
    const uintptr_t bytes = uintptr_t(pair.pitch) * uintptr_t(pair.height);
    return first < second + bytes && second < first + bytes;
}
