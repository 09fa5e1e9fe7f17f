// The single-precision steps of the gain model that the scalar and the vector gain
// map share. Built with -ffp-contract=off: a fused multiply-add would change bits.
#pragma once

#include "filters/vignetting/gain_map.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vignetting {

namespace gain_model {

// minps and maxps: the second operand when either one is NaN.
inline float minOf(float a, float b) { return a < b ? a : b; }
inline float maxOf(float a, float b) { return a > b ? a : b; }

struct Geometry {
    float cx, cy; // the centre, (W/2, H/2) in pixel-index coordinates
    float innerRadius;
    float band; // from the inner to the outer radius
};

inline Geometry geometryOf(int32_t width, int32_t height, float innerOffset, float outerOffset)
{
    Geometry g;
    g.cy = float(height) * 0.5f;
    g.cx = float(width) * 0.5f;
    const float radius = std::sqrt(g.cy * g.cy + g.cx * g.cx);
    g.innerRadius = radius * innerOffset;
    g.band = (radius - g.innerRadius) - radius * outerOffset;
    return g;
}

// Column of the exponent (column + 1) / 100: Power x 100 truncated. Values beyond the
// table, NaN included, take its nearest column (NaN column 0) instead of indexing past it.
inline int32_t exponentColumn(float power)
{
    const float scaled = power * 100.0f;
    if (!(scaled >= 0.0f))
        return 0;
    if (scaled >= 254.0f)
        return 254;
    return int32_t(scaled);
}

// sqrt(a) as a x 1/sqrt(a), the reciprocal from 0x5F3759DF and one Newton step; 0 for a = 0.
inline float approximateDistance(float a)
{
    const float y0 = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(a) >> 1));
    const float y1 = y0 * (1.5f - ((0.5f * a) * y0) * y0);
    return y1 * a;
}

// Row of the exponent table for a squared distance from the centre: 255 inside the
// inner radius, 0 at and beyond the outer one. A NaN position (0 / 0 when the band is
// empty) counts as inside.
inline int32_t levelIndex(float squaredDistance, const Geometry& g)
{
    const float e = maxOf(approximateDistance(squaredDistance) - g.innerRadius, 0.0f);
    float t = 1.0f - e / g.band;
    t = maxOf(minOf(t, 1.0f), 0.0f);
    return int32_t(t * 255.0f);
}

// The quotient truncated when it lies in 0 ... 32767, else 32767: this covers a zero
// denominator, negative quotients and NaN, which a bare conversion would leave undefined.
inline int32_t limitedGain(float quotient)
{
    return quotient > -1.0f && quotient < 32768.0f ? int32_t(quotient) : 32767;
}

// Gain for one looked-up power G: 255 L / (S (L - s) + s) with S = 3G^2 - 2G^3.
inline int32_t gainOf(float g, float numerator, float diff, float base)
{
    const float smoothed = (g * 3.0f) * g - ((g + g) * g) * g;
    const float den = smoothed * diff + base;
    return limitedGain(numerator / den);
}

} // namespace gain_model

} // namespace vignetting
