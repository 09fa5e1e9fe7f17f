// Frames for the Vignetting class tests and the plain reference of what the filter
// makes of them: every sample times its pixel's gain, shifted right by 8, limited.
#pragma once

#include "filters/vignetting/gain_map.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/formats.h"
#include "tests/support/frames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vignetting_test {

using namespace vignetting;

struct Gains {
    float amountComplement = 0.5f;
    float power = 1.0f;
    float inner = 0.0f;
    float outer = 0.0f;
};

inline std::vector<int32_t> referenceMap(const Gains& g, int32_t width, int32_t height)
{
    std::vector<int32_t> map(size_t(width) * size_t(height));
    scalar::computeGainMap(g.amountComplement, g.power, 1.0f, g.inner, g.outer, width, height, map.data());
    return map;
}

// The destination bytes expected for the source; byte 3 of RGB32 pixels is the source's.
inline std::vector<uint8_t> referenceFrame(const TestFormat& format, const std::vector<uint8_t>& source, int32_t width,
                                           int32_t height, const std::vector<int32_t>& map)
{
    std::vector<uint8_t> out(source);
    const int channels = format.pixelBytes == 4 ? 3 : format.pixelBytes / format.sampleBytes;
    for (size_t pixel = 0; pixel < size_t(width) * size_t(height); ++pixel) {
        const int64_t gain = map[pixel];
        for (int c = 0; c < channels; ++c) {
            const size_t at = pixel * size_t(format.pixelBytes) + size_t(c * format.sampleBytes);
            if (format.sampleBytes == 2) {
                uint16_t v;
                std::memcpy(&v, &source[at], 2);
                const uint16_t scaled = uint16_t(std::min<int64_t>((v * gain) >> 8, 65535));
                std::memcpy(&out[at], &scaled, 2);
            } else {
                out[at] = uint8_t(std::min<int64_t>((source[at] * gain) >> 8, 255));
            }
        }
    }
    return out;
}

} // namespace vignetting_test
