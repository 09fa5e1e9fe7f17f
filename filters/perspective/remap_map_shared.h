// What the scalar and the vector map builders share: the geometry of each model
// and the entry of one pixel (the vector forms use it for the pixels that end a
// row and for groups they cannot take on their fast path). Included only by
// files compiled with -ffp-contract=off.
#pragma once

#include "filters/perspective/remap_maps.h"
#include "framework/correctly_rounded.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace perspective {

namespace remap_map_detail {

inline constexpr float zoomStep = -0.01f;
static_assert(std::bit_cast<uint32_t>(zoomStep) == 0xBC23D70Au);
inline constexpr float cubicShrink = 0.98f;
static_assert(std::bit_cast<uint32_t>(cubicShrink) == 0x3F7AE148u);

inline constexpr RemapCoord outsideCoord{0, 0};
inline constexpr RemapWeights outsideWeights{0, 0, 0, 0};

struct Centre {
    float wf, hf;
    float cx, cy;
    float ex, ey; // twice the distances to the farther vertical and horizontal edge
};

inline Centre centreOf(int32_t width, int32_t height, float xOffset, float yOffset)
{
    const float wf = float(width);
    const float hf = float(height);
    return Centre{wf,
                  hf,
                  ((wf * xOffset) * 0.5f + wf) * 0.5f,
                  ((hf * yOffset) * 0.5f + hf) * 0.5f,
                  (std::fabs(xOffset) * wf) * 0.5f + wf,
                  (std::fabs(yOffset) * hf) * 0.5f + hf};
}

struct CubicGeometry {
    float cx, cy;
    float a;
    float g;      // 0.98 - a
    float radius; // centre to the farthest corner, halved inside the root
    float xLimit; // W - 4 and H - 4: sources at or beyond them are outside
    float yLimit;
};

inline CubicGeometry cubicGeometry(int32_t width, int32_t height, float a, float xOffset, float yOffset)
{
    const Centre c = centreOf(width, height, xOffset, yOffset);
    const float halfEy = c.ey * 0.5f;
    const float halfEx = c.ex * 0.5f;
    return CubicGeometry{c.cx,
                         c.cy,
                         a,
                         cubicShrink - a,
                         std::sqrt(halfEy * halfEy + halfEx * halfEx),
                         float(width - 4),
                         float(height - 4)};
}

// The integer part of a finite v, towards zero, as an int32 that saturates where
// a plain conversion would be undefined, and the part after it. From 2^23 on every
// float is a whole number, so the part after it is 0; below that the conversion is
// exact both ways. The callers clamp far inside the int32 range, so a saturated
// integer part clamps as the exact one would.
struct SplitPosition {
    int32_t whole;
    float fraction; // in (-1, 1), v - float(whole)
};

inline SplitPosition split(float finite)
{
    if (std::fabs(finite) < 8388608.0f) {
        const int32_t whole = static_cast<int32_t>(finite);
        return {whole, finite - float(whole)};
    }
    if (finite >= 2147483648.0f)
        return {std::numeric_limits<int32_t>::max(), 0.0f};
    if (finite < -2147483648.0f)
        return {std::numeric_limits<int32_t>::min(), 0.0f};
    return {static_cast<int32_t>(finite), 0.0f};
}

// trunc((1 - f) * 16), f in (-1, 1), so the conversion is defined. A negative
// position (only parameters far outside their ranges give one) would weigh the
// first sample 17 ... 31 and the second below 0; such a source lies before column
// or row 0, so it takes the edge sample alone.
inline int16_t firstWeight(float fraction)
{
    const int32_t weight = static_cast<int32_t>((1.0f - fraction) * 16.0f);
    return int16_t(std::min(weight, 16));
}

// The entry of a source position: integer parts clamped to 0 ... maxX and
// 0 ... maxY, weights from the unclamped position. A position that is not finite
// has no sample to take and is outside.
inline void storeEntry(float sx, float sy, int32_t maxX, int32_t maxY, RemapCoord& coord, RemapWeights& weight)
{
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        coord = outsideCoord;
        weight = outsideWeights;
        return;
    }
    const SplitPosition x = split(sx);
    const SplitPosition y = split(sy);
    coord.x = std::max(std::min(x.whole, maxX), 0);
    coord.y = std::max(std::min(y.whole, maxY), 0);
    const int16_t wx0 = firstWeight(x.fraction);
    const int16_t wy0 = firstWeight(y.fraction);
    weight = RemapWeights{wx0, int16_t(16 - wx0), wy0, int16_t(16 - wy0)};
}

// No 2 x 2 neighbourhood fits a frame below 4 x 4 with the room the vector loads
// need; every pixel of the rows is outside.
inline bool fillSmallFrame(int32_t width, int32_t height, RowRange rows, RemapCoord* coords, RemapWeights* weights)
{
    if (width >= 4 && height >= 4)
        return false;
    rows = rowsWithin(rows, height);
    const size_t first = remapEntryCount(width, rows.begin);
    const size_t count = remapEntryCount(width, rows.end - rows.begin);
    std::fill_n(coords + first, count, outsideCoord);
    std::fill_n(weights + first, count, outsideWeights);
    return true;
}

// The arctangent entry of column j in a row at dy from the centre.
inline void arctanPixel(int32_t j, float dy, const ArctanGeometry& g, float zoom, int32_t width, int32_t height,
                        RemapCoord& coord, RemapWeights& weight)
{
    const float dx = float(j) - g.cx;
    const float r2 = dx * dx + dy * dy;
    if (g.radius2 < r2) {
        coord = outsideCoord;
        weight = outsideWeights;
        return;
    }
    const float t = std::sqrt(r2) * g.k;
    const float f = t == 0.0f ? 1.0f : correctly_rounded::atan(t) / t;
    const float sx = (f * dx) * zoom + g.cx;
    const float sy = (f * dy) * zoom + g.cy;
    storeEntry(sx, sy, width - 4, height - 4, coord, weight);
}

// The cubic entry of column j in a row at ny = (i - cy) / R.
inline void cubicPixel(int32_t j, float ny, const CubicGeometry& c, int32_t width, int32_t height, RemapCoord& coord,
                       RemapWeights& weight)
{
    const float nx = (float(j) - c.cx) / c.radius;
    const float rho = std::sqrt(nx * nx + ny * ny);
    float sx = c.cx;
    float sy = c.cy;
    if (rho != 0.0f) {
        const float b = (((rho * rho) * rho) * c.a + rho) * c.radius;
        sx = ((nx / rho) * b) * c.g + c.cx;
        sy = ((ny / rho) * b) * c.g + c.cy;
    }
    // Written so that NaN fails: a NaN position is outside.
    if (!(sx >= 0.0f && sx < c.xLimit && sy >= 0.0f && sy < c.yLimit)) {
        coord = outsideCoord;
        weight = outsideWeights;
        return;
    }
    storeEntry(sx, sy, width - 4, height - 4, coord, weight);
}

} // namespace remap_map_detail

} // namespace perspective
