// Map builders. Single precision in the order written, truncation towards zero;
// this file is compiled with -ffp-contract=off, so that no target contracts a
// multiply-add into an FMA. The cubic tables are then the same bit for bit on
// every build; the arctangent ones follow the run-time library's atanf, which
// differs in the last bit between glibc and MinGW for some arguments.
#include "filters/perspective/remap_maps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr float zoomStep = -0.01f;
static_assert(std::bit_cast<uint32_t>(zoomStep) == 0xBC23D70Au);
constexpr float cubicShrink = 0.98f;
static_assert(std::bit_cast<uint32_t>(cubicShrink) == 0x3F7AE148u);

constexpr RemapCoord outsideCoord{0, 0};
constexpr RemapWeights outsideWeights{0, 0, 0, 0};

struct Centre {
    float wf, hf;
    float cx, cy;
    float ex, ey; // twice the distances to the farther vertical and horizontal edge
};

Centre centreOf(int32_t width, int32_t height, float xOffset, float yOffset)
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

// The integer part of a finite v, towards zero, as an int32 that saturates where
// a plain conversion would be undefined, and the part after it. From 2^23 on every
// float is a whole number, so the part after it is 0; below that the conversion is
// exact both ways. The callers clamp far inside the int32 range, so a saturated
// integer part clamps as the exact one would.
struct SplitPosition {
    int32_t whole;
    float fraction; // in (-1, 1), v - float(whole)
};

SplitPosition split(float finite)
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
int16_t firstWeight(float fraction)
{
    const int32_t weight = static_cast<int32_t>((1.0f - fraction) * 16.0f);
    return int16_t(std::min(weight, 16));
}

// The entry of a source position: integer parts clamped to 0 ... maxX and
// 0 ... maxY, weights from the unclamped position. A position that is not finite
// has no sample to take and is outside.
void storeEntry(float sx, float sy, int32_t maxX, int32_t maxY, RemapCoord& coord,
                RemapWeights& weight)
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
// need; every pixel is outside.
bool fillSmallFrame(int32_t width, int32_t height, RemapCoord* coords, RemapWeights* weights)
{
    if (width >= 4 && height >= 4)
        return false;
    const size_t count = remapEntryCount(width, height);
    std::fill_n(coords, count, outsideCoord);
    std::fill_n(weights, count, outsideWeights);
    return true;
}

} // namespace

size_t remapEntryCount(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return size_t(width) * size_t(height);
}

float arctanFactor(int32_t strength)
{
    return float(strength) * 0.03125f;
}

float cubicFactor(int32_t strength)
{
    return std::fabs(float(strength)) * 0.0078125f;
}

ArctanGeometry arctanGeometry(int32_t width, int32_t height, float s, float xOffset, float yOffset)
{
    const Centre c = centreOf(width, height, xOffset, yOffset);
    const float radius = std::sqrt(c.ey * c.ey + c.ex * c.ex) * 0.5f;
    return ArctanGeometry{c.wf, c.hf, c.cx, c.cy, radius * radius, 1.0f / ((radius + radius) / s)};
}

bool probeInside(float px, float py, float zoom, const ArctanGeometry& geometry)
{
    const float qy = py - geometry.cy;
    const float qx = px - geometry.cx;
    const float q2 = qy * qy + qx * qx;
    if (!(geometry.radius2 > q2))
        return false;
    const float t = std::sqrt(q2) * geometry.k;
    const float f = t == 0.0f ? 1.0f : std::atan(t) / t;
    const float sx = (f * qx) * zoom + geometry.cx;
    const float sy = (f * qy) * zoom + geometry.cy;
    return sx >= 0.0f && sy >= 0.0f && sx < geometry.wf - 2.0f && sy < geometry.hf - 2.0f;
}

float arctanZoom(const ArctanGeometry& geometry)
{
    // Both probe points lie one frame width to the right of the centre.
    const float px = geometry.wf + geometry.cx;
    const float lowerY = (geometry.hf - 1.0f) + geometry.cy;
    float zoom = 5.0f;
    // About 400 steps: below 5.0 the step is never lost to rounding.
    for (;;) {
        if (probeInside(px, 0.0f, zoom, geometry) && probeInside(px, lowerY, zoom, geometry))
            return zoom;
        zoom = zoom + zoomStep;
        if (!(zoom >= 1.0f))
            return 1.0f;
    }
}

void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset,
                    RemapCoord* coords, RemapWeights* weights)
{
    if (fillSmallFrame(width, height, coords, weights))
        return;
    const ArctanGeometry g = arctanGeometry(width, height, s, xOffset, yOffset);
    const float zoom = arctanZoom(g);
    size_t e = 0;
    for (int32_t i = 0; i < height; ++i) {
        const float dy = float(i) - g.cy;
        for (int32_t j = 0; j < width; ++j, ++e) {
            const float dx = float(j) - g.cx;
            const float r2 = dx * dx + dy * dy;
            if (g.radius2 < r2) {
                coords[e] = outsideCoord;
                weights[e] = outsideWeights;
                continue;
            }
            const float t = std::sqrt(r2) * g.k;
            const float f = t == 0.0f ? 1.0f : std::atan(t) / t;
            const float sx = (f * dx) * zoom + g.cx;
            const float sy = (f * dy) * zoom + g.cy;
            storeEntry(sx, sy, width - 4, height - 4, coords[e], weights[e]);
        }
    }
}

void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset,
                   RemapCoord* coords, RemapWeights* weights)
{
    if (fillSmallFrame(width, height, coords, weights))
        return;
    const Centre c = centreOf(width, height, xOffset, yOffset);
    const float g = cubicShrink - a;
    const float halfEy = c.ey * 0.5f;
    const float halfEx = c.ex * 0.5f;
    const float radius = std::sqrt(halfEy * halfEy + halfEx * halfEx);
    const float xLimit = float(width - 4);
    const float yLimit = float(height - 4);
    size_t e = 0;
    for (int32_t i = 0; i < height; ++i) {
        const float ny = (float(i) - c.cy) / radius;
        for (int32_t j = 0; j < width; ++j, ++e) {
            const float nx = (float(j) - c.cx) / radius;
            const float rho = std::sqrt(nx * nx + ny * ny);
            float sx = c.cx;
            float sy = c.cy;
            if (rho != 0.0f) {
                const float b = (((rho * rho) * rho) * a + rho) * radius;
                sx = ((nx / rho) * b) * g + c.cx;
                sy = ((ny / rho) * b) * g + c.cy;
            }
            // Written so that NaN fails: a NaN position is outside.
            if (!(sx >= 0.0f && sx < xLimit && sy >= 0.0f && sy < yLimit)) {
                coords[e] = outsideCoord;
                weights[e] = outsideWeights;
                continue;
            }
            storeEntry(sx, sy, width - 4, height - 4, coords[e], weights[e]);
        }
    }
}
