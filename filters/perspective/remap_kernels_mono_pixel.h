// The scalar formula for one Y800 or Y16 pixel, for the pixels after the last
// group of a row in the vector mono kernels.
#pragma once

#include "filters/perspective/remap_maps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace perspective::remap_detail {

template <typename Sample>
inline void remapMonoPixel(const uint8_t* sourcePixels, ptrdiff_t pitch, RemapCoord c, RemapWeights w, uint8_t* out)
{
    const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * ptrdiff_t(sizeof(Sample));
    Sample s[4];
    std::memcpy(&s[0], top, 2 * sizeof(Sample));
    std::memcpy(&s[2], top + pitch, 2 * sizeof(Sample));
    const int32_t upper = w.wx0 * s[0] + w.wx1 * s[1];
    const int32_t lower = w.wx0 * s[2] + w.wx1 * s[3];
    const Sample value = Sample((upper * w.wy0 + lower * w.wy1) >> 8);
    std::memcpy(out, &value, sizeof(Sample));
}

} // namespace perspective::remap_detail
