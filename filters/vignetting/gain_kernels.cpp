#include "filters/vignetting/gain_kernels.h"

#include "filters/vignetting/gain_samples.h"
#include "framework/cpu_features.h"

#include <cstddef>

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

int32_t bytesPerPixel(uint32_t formatCode)
{
    switch (formatCode) {
    case FORMAT_Y800: return 1;
    case FORMAT_Y16: return 2;
    case FORMAT_RGB24: return 3;
    case FORMAT_RGB32: return 4;
    default: return 0;
    }
}

} // namespace

void scalar::applyGainY800(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                           const int32_t* map)
{
    eachRow<gain_samples::rowY800>(source, destination, width, height, width, map);
}

void scalar::applyGainY16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                          int32_t pitch, const int32_t* map)
{
    eachRow<gain_samples::rowY16>(source, destination, width, height, pitch, map);
}

void scalar::applyGainRGB24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                            int32_t pitch, const int32_t* map)
{
    eachRow<gain_samples::rowRGB24>(source, destination, width, height, pitch, map);
}

void scalar::applyGainRGB32(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                            int32_t pitch, const int32_t* map)
{
    eachRow<gain_samples::rowRGB32>(source, destination, width, height, pitch, map);
}

void applyGainMap(const ImageView& destination, const ImageView& source, const int32_t* map, RowRange rows)
{
    const uint32_t format = destination.formatCode;
    const int32_t width = source.width, pitch = source.pitch;
    const int32_t pixelBytes = bytesPerPixel(format);
    if (pixelBytes == 0 || width <= 0 || source.height <= 0 || !source.pixels || !destination.pixels || !map)
        return;
    // A pitch shorter than a row of this format belongs to a frame of another format
    // (an RGB565 frame sent to the RGB32 kernel): its rows would run past the frame.
    if (int64_t(pitch) < int64_t(width) * pixelBytes)
        return;
    rows = rowsWithin(rows, source.height);
    const int32_t height = rows.end - rows.begin;
    if (height == 0)
        return;

    const uint32_t needed = CPU_SSSE3 | CPU_SSE41;
    const bool vector = (cpuFeatures() & needed) == needed;
    // The kernels see the band as a frame of its own.
    const ptrdiff_t firstByte = ptrdiff_t(rows.begin) * (format == FORMAT_Y800 ? width : pitch);
    const uint8_t* from = source.pixels + firstByte;
    uint8_t* to = destination.pixels + firstByte;
    map += size_t(rows.begin) * size_t(width);
    switch (format) {
    case FORMAT_Y16:
        (vector ? sse41::applyGainY16 : scalar::applyGainY16)(from, to, width, height, pitch, map);
        break;
    case FORMAT_Y800:
        (vector ? sse41::applyGainY800 : scalar::applyGainY800)(from, to, width, height, map);
        break;
    case FORMAT_RGB24:
        (vector ? sse41::applyGainRGB24 : scalar::applyGainRGB24)(from, to, width, height, pitch, map);
        break;
    case FORMAT_RGB32:
        (vector ? sse41::applyGainRGB32 : scalar::applyGainRGB32)(from, to, width, height, pitch, map);
        break;
    }
}
