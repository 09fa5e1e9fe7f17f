/*
 * Sends one 8-bit plane at a time through a filter session, directly where the plane's memory
 * already has the negotiated layout and through two scratch frames where it has not. The
 * constructor settles the types and runs a white plane once to record where the output stays 0.
 * transform reuses all of that, so its planes must have the constructed size, and calls on one
 * object must not overlap because they share the scratch frames.
 */
#include "host/video/plane_filter.h"

#include "host/session/errors.h"
#include "host/session/frame_negotiation.h"

#include <algorithm>
#include <cstring>

namespace prismend::video {

namespace {

// Whether plane `plane` of `picture` is `bytes` packed bytes in one of its buffers.
bool lendable(const AVFrame& picture, int plane, int32_t width, uint64_t bytes)
{
    if (picture.linesize[plane] != width)
        return false;
    const uint8_t* start = picture.data[plane];
    // The whole negotiated size must lie within one buffer: if that is 307200 bytes for a 640x480
    // plane, a buffer of exactly that size passes at offset 0 and fails at offset 64.
    for (const AVBufferRef* buffer : picture.buf)
        if (buffer && start >= buffer->data && size_t(start - buffer->data) + bytes <= buffer->size)
            return true;
    return false;
}

void copyRows(const uint8_t* from, ptrdiff_t fromStride, uint8_t* to, ptrdiff_t toStride, int32_t width, int32_t height)
{
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to + row * toStride, from + row * fromStride, size_t(width));
}

} // namespace

PlaneFilter::PlaneFilter(FilterSession& session, int32_t width, int32_t height)
    : session(session), width_(width), height_(height),
      types(session.negotiate(PixelFormat::Y800, width, height)),
      source(makeFrame(PixelFormat::Y800, width, height)),
      result(makeFrame(*formatOfSubtype(types.output.subtype), types.output.width, types.output.height))
{
    // Rows are copied back and runs recorded with the input's width and height, so a 640x480 plane
    // that comes out as 480x640 is refused.
    if (formatOfSubtype(types.output.subtype) != PixelFormat::Y800 || types.output.width != width ||
        types.output.height != height)
        throw ModuleError(session.label() + " makes no Y800 frame of the same size of a Y800 frame");
    // A negotiated size may exceed width times height; the buffers only grow, so the row copies
    // fit as well.
    source.pixels.resize(std::max(source.pixels.size(), size_t(types.input.bufferSize)));
    result.pixels.resize(std::max(result.pixels.size(), size_t(types.output.bufferSize)));
    // A white plane: every pixel with a source comes out white, the others 0.
    std::fill(source.pixels.begin(), source.pixels.end(), uint8_t(255));
    session.transform(types, source, result);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* line = result.pixels.data() + size_t(row) * size_t(width);
        for (int32_t column = 0; column < width;) {
            if (line[column] != 0) {
                ++column;
                continue;
            }
            const int32_t start = column;
            // A row of 0, 0, 255, 0 gives the runs {row, 0, 2} and {row, 3, 1}. A run ends with
            // its row because the target's lines may have gaps between them.
            while (column < width && line[column] == 0)
                ++column;
            unreached.push_back({row, start, column - start});
        }
    }
}

void PlaneFilter::transform(const AVFrame& from, AVFrame& to, int plane, uint8_t black)
{
    const bool lendSource = lendable(from, plane, width_, types.input.bufferSize);
    const bool lendResult = lendable(to, plane, width_, types.output.bufferSize);
    if (!lendSource)
        copyRows(from.data[plane], from.linesize[plane], source.pixels.data(), width_, width_, height_);
    // The filter reads the source and never writes it.
    BorrowedFrame sourceFrame(types.input, lendSource ? from.data[plane] : source.pixels.data());
    BorrowedFrame resultFrame(types.output, lendResult ? to.data[plane] : result.pixels.data());
    session.transform(sourceFrame, resultFrame);
    if (!lendResult)
        copyRows(result.pixels.data(), width_, to.data[plane], to.linesize[plane], width_, height_);
    // Painted last, since the filter or the copy back would overwrite it. Offsets use the target's
    // own stride: row 2, column 5 at a stride of 704 is byte 1413.
    for (const Run& run : unreached)
        std::memset(to.data[plane] + ptrdiff_t(run.row) * to.linesize[plane] + run.column, black, size_t(run.length));
}

} // namespace prismend::video
