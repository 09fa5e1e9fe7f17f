// Map geometry, the choice of vector builder and the scalar map builders. Single precision in the order written,
// truncation towards zero; the map files are compiled with -ffp-contract=off, so
// that no target contracts a multiply-add into an FMA. atan is the module's own,
// correctly rounded, so both models give the same maps bit for bit on every build.
#include "filters/perspective/remap_maps.h"

#include "filters/perspective/remap_map_shared.h"
#include "framework/correctly_rounded.h"
#include "framework/cpu_features.h"

#include <cmath>

namespace perspective {

using namespace remap_map_detail;

size_t remapEntryCount(int32_t width, int32_t height)
{
    // Tested before the casts: a negative size turned into size_t would become a huge count, and
    // callers use the result for fills and offsets.
    if (width <= 0 || height <= 0)
        return 0;
    return size_t(width) * size_t(height);
}

// The factor is 1/32, a power of two, so the multiplication adds no rounding: Strength 16 gives
// 0.5. The sign is kept.
float arctanFactor(int32_t strength) { return float(strength) * 0.03125f; }

float cubicFactor(int32_t strength) { return std::fabs(float(strength)) * 0.0078125f; }

// ex and ey are twice the edge distances, so the root is halved to get the radius. For 640 x 480
// without offsets they are 640 and 480: the root is 800, the radius 400, radius2 160000. With s =
// 1, k is 1/800, so t reaches 0.5 at the farthest corner. With s = 0 the inner division gives
// infinity and k becomes 0.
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
    // Written so that NaN fails. A point exactly on the radius fails here too, whereas arctanPixel
    // still maps it.
    if (!(geometry.radius2 > q2))
        return false;
    const float t = std::sqrt(q2) * geometry.k;
    // At the centre, or with k = 0, t is 0 and the quotient would be NaN; 1 is its limit.
    const float f = t == 0.0f ? 1.0f : correctly_rounded::atan(t) / t;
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
        // The running sum carries its rounding into the result, so computing 5 - n * 0.01 instead
        // could change the zoom and with it the maps.
        zoom = zoom + zoomStep;
        // This ends the search even when a probe point lies outside the radius, a test that no
        // zoom can change. The last step may fall just under the floor, hence the literal 1.0.
        if (!(zoom >= 1.0f))
            return 1.0f;
    }
}

// Geometry and zoom come from the whole frame's size on each call, whatever the rows, so
// separately built bands fit together.
void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights, RowRange rows)
{
    (cpuFeatures() & CPU_AVX2 ? avx2::buildArctanMap : sse2::buildArctanMap)(width, height, s, xOffset, yOffset, coords,
                                                                             weights, rows);
}

void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights, RowRange rows)
{
    (cpuFeatures() & CPU_AVX2 ? avx2::buildCubicMap : sse2::buildCubicMap)(width, height, a, xOffset, yOffset, coords,
                                                                           weights, rows);
}

void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights)
{
    buildArctanMap(width, height, s, xOffset, yOffset, coords, weights, allRows);
}

void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights)
{
    buildCubicMap(width, height, a, xOffset, yOffset, coords, weights, allRows);
}

namespace scalar {

void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights)
{
    // Must precede the geometry: below 4 pixels the upper clamp limits, width - 4 and height - 4,
    // would be negative.
    if (fillSmallFrame(width, height, allRows, coords, weights))
        return;
    const ArctanGeometry g = arctanGeometry(width, height, s, xOffset, yOffset);
    const float zoom = arctanZoom(g);
    size_t e = 0;
    for (int32_t i = 0; i < height; ++i) {
        const float dy = float(i) - g.cy;
        for (int32_t j = 0; j < width; ++j, ++e)
            arctanPixel(j, dy, g, zoom, width, height, coords[e], weights[e]);
    }
}

void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights)
{
    if (fillSmallFrame(width, height, allRows, coords, weights))
        return;
    const CubicGeometry c = cubicGeometry(width, height, a, xOffset, yOffset);
    size_t e = 0;
    for (int32_t i = 0; i < height; ++i) {
        // Constant along a row. For 640 x 480 without offsets the radius is 400, so row 0 has ny =
        // -240 / 400 = -0.6. The vector form divides in the same order to get equal bits.
        const float ny = (float(i) - c.cy) / c.radius;
        for (int32_t j = 0; j < width; ++j, ++e)
            cubicPixel(j, ny, c, width, height, coords[e], weights[e]);
    }
}

} // namespace scalar

} // namespace perspective
