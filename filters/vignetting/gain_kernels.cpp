// Scalar gain kernels, for every processor, and the kernel dispatch.
#include "filters/vignetting/gain_kernels.h"

#include "filters/vignetting/gain_samples.h"
#include "framework/cpu_features.h"
#include "framework/kernel_table.h"
#include "framework/media_formats.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace vignetting {

namespace {

using RowLoop = void (*)(const uint8_t*, uint8_t*, const int32_t*, int32_t, int32_t);

template <RowLoop row>
void eachRow(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
             const int32_t* map)
{
    if (width <= 0 || height <= 0)
        return;
    for (int32_t y = 0; y < height; ++y) {
        const ptrdiff_t offset = ptrdiff_t(y) * pitch;
        row(source + offset, destination + offset, map + size_t(y) * size_t(width), 0, width);
    }
}

} // namespace

void scalar::applyGainY800(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t,
                           const int32_t* map)
{
    eachRow<gain_samples::rowY800>(source, destination, width, height, width, map);
}

void scalar::applyGainY16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                          const int32_t* map)
{
    eachRow<gain_samples::rowY16>(source, destination, width, height, pitch, map);
}

void scalar::applyGainRGB24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                            const int32_t* map)
{
    eachRow<gain_samples::rowRGB<3>>(source, destination, width, height, pitch, map);
}

void scalar::applyGainRGB32(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                            const int32_t* map)
{
    eachRow<gain_samples::rowRGB<4>>(source, destination, width, height, pitch, map);
}

namespace {

constexpr KernelLevel<GainKernel> gainLevels[] = {
    {CPU_SSSE3 | CPU_SSE41,
     {sse41::applyGainY800, sse41::applyGainY16, sse41::applyGainRGB24, sse41::applyGainRGB32}},
    {0, {scalar::applyGainY800, scalar::applyGainY16, scalar::applyGainRGB24, scalar::applyGainRGB32}},
};

} // namespace

GainKernel selectGainKernel(uint32_t formatCode, uint32_t features)
{
    return kernelsFor(gainLevels, features)[formatCode];
}

void applyGainMap(const ImageView& destination, const ImageView& source, const int32_t* map, RowRange rows)
{
    static const FormatKernels<GainKernel> kernels = kernelsFor(gainLevels, cpuFeatures());
    const GainKernel kernel = kernels[destination.formatCode];
    const int32_t width = source.width, pitch = source.pitch;
    if (!kernel || width <= 0 || source.height <= 0 || !source.pixels || !destination.pixels || !map)
        return;
    // A pitch shorter than a row of this format belongs to a frame of another format
    // (an RGB565 frame sent to the RGB32 kernel): its rows would run past the frame.
    const int32_t pixelBytes = bytesPerPixelOf(destination.formatCode);
    if (int64_t(pitch) < int64_t(width) * pixelBytes)
        return;
    rows = rowsWithin(rows, source.height);
    if (rows.begin == rows.end)
        return;
    // The kernel sees the band as a frame of its own.
    const bool y800 = destination.formatCode == FORMAT_Y800;
    const ptrdiff_t firstByte = ptrdiff_t(rows.begin) * (y800 ? width : pitch);
    const uint8_t* in = source.pixels + firstByte;
    uint8_t* out = destination.pixels + firstByte;
    const int32_t* gains = map + size_t(rows.begin) * size_t(width);
    if (!y800 && pitch != width * pixelBytes) {
        kernel(in, out, width, rows.end - rows.begin, pitch, gains);
        return;
    }
    // Rows without gaps between them, like their gains, are one run of pixels: the
    // kernel takes runs of whole rows as single rows, so that a narrow frame does
    // not pay the cost of a row for every few pixels. A run's bytes fit an int32.
    const int32_t runRows = std::max(int32_t(1), int32_t(INT32_MAX / 4 / width));
    for (int32_t y = rows.begin; y < rows.end; y += runRows) {
        const int32_t count = std::min(runRows, rows.end - y);
        const int32_t runWidth = width * count;
        kernel(in, out, runWidth, 1, runWidth * pixelBytes, gains);
        in += size_t(runWidth) * size_t(pixelBytes);
        out += size_t(runWidth) * size_t(pixelBytes);
        gains += size_t(runWidth);
    }
}

} // namespace vignetting
