// The map builders on four pixels of a row at a time. SSE2 is part of every
// x86-64, and its single-precision add, multiply, divide and square root round as
// the scalar operations do, so the same operations in the same order give the
// same bits as the scalar builders; the module's atan over a chunk of t gives what
// atan gives for each.
// Groups whose positions need the saturating split of storeEntry, and the one to
// three pixels that end a row, take the scalar path.
#include "filters/perspective/remap_maps.h"

#include "filters/perspective/remap_map_shared.h"
#include "framework/correctly_rounded.h"

#include <emmintrin.h>

namespace perspective {

using namespace remap_map_detail;

namespace {

__m128i minEpi32(__m128i a, __m128i b)
{
    const __m128i aAbove = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aAbove, b), _mm_andnot_si128(aAbove, a));
}

__m128i maxEpi32(__m128i a, __m128i b)
{
    const __m128i aAbove = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aAbove, a), _mm_andnot_si128(aAbove, b));
}

__m128 select(__m128 mask, __m128 ifSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
}

// float(j) ... float(j + 3).
__m128 columns(int32_t j) { return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(j), _mm_setr_epi32(0, 1, 2, 3))); }

// Whether every lane not in `skip` lies below 2^23 in magnitude: there the
// truncation is exact both ways, as in split().
bool splitsPlainly(__m128 sx, __m128 sy, __m128 skip)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(8388608.0f);
    const __m128 plain =
        _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(sx, magnitude), limit), _mm_cmplt_ps(_mm_and_ps(sy, magnitude), limit));
    return _mm_movemask_ps(_mm_or_ps(plain, skip)) == 0xF;
}

// storeEntry for four positions that convert exactly; lanes in `outside` get the
// outside entry.
[[gnu::always_inline]] inline void storeFour(__m128 sx, __m128 sy, __m128i maxX, __m128i maxY, __m128 outside,
                                             RemapCoord* coords, RemapWeights* weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i sixteen = _mm_set1_epi32(16);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sixteenF = _mm_set1_ps(16.0f);
    const __m128i drop = _mm_castps_si128(outside);

    const __m128i xWhole = _mm_cvttps_epi32(sx);
    const __m128i yWhole = _mm_cvttps_epi32(sy);
    const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(xWhole));
    const __m128 fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(yWhole));
    const __m128i wx0 = minEpi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(one, fx), sixteenF)), sixteen);
    const __m128i wy0 = minEpi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(one, fy), sixteenF)), sixteen);
    const __m128i x = _mm_andnot_si128(drop, maxEpi32(minEpi32(xWhole, maxX), zero));
    const __m128i y = _mm_andnot_si128(drop, maxEpi32(minEpi32(yWhole, maxY), zero));
    // Per lane the 16-bit pairs (w0, 16 - w0), as RemapWeights lays them out.
    const __m128i wx = _mm_andnot_si128(drop, _mm_or_si128(wx0, _mm_slli_epi32(_mm_sub_epi32(sixteen, wx0), 16)));
    const __m128i wy = _mm_andnot_si128(drop, _mm_or_si128(wy0, _mm_slli_epi32(_mm_sub_epi32(sixteen, wy0), 16)));

    _mm_storeu_si128(reinterpret_cast<__m128i*>(coords), _mm_unpacklo_epi32(x, y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coords + 2), _mm_unpackhi_epi32(x, y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), _mm_unpacklo_epi32(wx, wy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + 2), _mm_unpackhi_epi32(wx, wy));
}

constexpr int32_t chunkPixels = 256;

} // namespace

namespace sse2 {

void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights, RowRange rows)
{
    rows = rowsWithin(rows, height);
    if (fillSmallFrame(width, height, rows, coords, weights))
        return;
    const ArctanGeometry g = arctanGeometry(width, height, s, xOffset, yOffset);
    const float zoom = arctanZoom(g);
    const __m128 cx = _mm_set1_ps(g.cx), cy = _mm_set1_ps(g.cy);
    const __m128 radius2 = _mm_set1_ps(g.radius2), k = _mm_set1_ps(g.k), zoomV = _mm_set1_ps(zoom);
    const __m128i maxX = _mm_set1_epi32(width - 4), maxY = _mm_set1_epi32(height - 4);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    size_t e = size_t(rows.begin) * size_t(width);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const float dy = float(i) - g.cy;
        const __m128 dyV = _mm_set1_ps(dy), dy2 = _mm_set1_ps(dy * dy);
        int32_t j = 0;
        while (j <= width - 4) {
            // A chunk of whole groups: t for all of them, then atan of the chunk in one
            // call (no vector registers of this loop live across it), then the entries.
            const int32_t count = std::min(chunkPixels, (width - j) & ~int32_t(3));
            alignas(16) float t[chunkPixels];
            alignas(16) float atanT[chunkPixels];
            for (int32_t q = 0; q < count; q += 4) {
                const __m128 dx = _mm_sub_ps(columns(j + q), cx);
                const __m128 r2 = _mm_add_ps(_mm_mul_ps(dx, dx), dy2);
                _mm_store_ps(t + q, _mm_mul_ps(_mm_sqrt_ps(r2), k));
            }
            correctly_rounded::atan(t, atanT, size_t(count));
            for (int32_t q = 0; q < count; q += 4, e += 4) {
                const __m128 dx = _mm_sub_ps(columns(j + q), cx);
                const __m128 r2 = _mm_add_ps(_mm_mul_ps(dx, dx), dy2);
                const __m128 outside = _mm_cmplt_ps(radius2, r2);
                const __m128 tq = _mm_load_ps(t + q);
                const __m128 f = select(_mm_cmpeq_ps(tq, zero), one, _mm_div_ps(_mm_load_ps(atanT + q), tq));
                const __m128 sx = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(f, dx), zoomV), cx);
                const __m128 sy = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(f, dyV), zoomV), cy);
                if (splitsPlainly(sx, sy, outside)) {
                    storeFour(sx, sy, maxX, maxY, outside, coords + e, weights + e);
                    continue;
                }
                for (int32_t p = 0; p < 4; ++p)
                    arctanPixel(j + q + p, dy, g, zoom, width, height, coords[e + p], weights[e + p]);
            }
            j += count;
        }
        for (; j < width; ++j, ++e)
            arctanPixel(j, dy, g, zoom, width, height, coords[e], weights[e]);
    }
}

void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights, RowRange rows)
{
    rows = rowsWithin(rows, height);
    if (fillSmallFrame(width, height, rows, coords, weights))
        return;
    const CubicGeometry c = cubicGeometry(width, height, a, xOffset, yOffset);
    const __m128 cx = _mm_set1_ps(c.cx), cy = _mm_set1_ps(c.cy), aV = _mm_set1_ps(c.a), g = _mm_set1_ps(c.g);
    const __m128 radius = _mm_set1_ps(c.radius);
    const __m128 xLimit = _mm_set1_ps(c.xLimit), yLimit = _mm_set1_ps(c.yLimit);
    const __m128i maxX = _mm_set1_epi32(width - 4), maxY = _mm_set1_epi32(height - 4);
    const __m128 zero = _mm_setzero_ps();
    size_t e = size_t(rows.begin) * size_t(width);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const float ny = (float(i) - c.cy) / c.radius;
        const __m128 nyV = _mm_set1_ps(ny), ny2 = _mm_set1_ps(ny * ny);
        int32_t j = 0;
        for (; j <= width - 4; j += 4, e += 4) {
            const __m128 nx = _mm_div_ps(_mm_sub_ps(columns(j), cx), radius);
            const __m128 rho = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(nx, nx), ny2));
            const __m128 b = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(rho, rho), rho), aV), rho), radius);
            const __m128 atCentre = _mm_cmpeq_ps(rho, zero);
            const __m128 sx = select(atCentre, cx, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_div_ps(nx, rho), b), g), cx));
            const __m128 sy = select(atCentre, cy, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_div_ps(nyV, rho), b), g), cy));
            // Ordered compares: NaN fails them and is outside. Inside lanes lie in
            // 0 ... W - 4, where truncation is exact (whole numbers from 2^23 on).
            const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, zero), _mm_cmplt_ps(sx, xLimit)),
                                             _mm_and_ps(_mm_cmpge_ps(sy, zero), _mm_cmplt_ps(sy, yLimit)));
            const __m128 outside = _mm_xor_ps(inside, _mm_castsi128_ps(_mm_set1_epi32(-1)));
            storeFour(sx, sy, maxX, maxY, outside, coords + e, weights + e);
        }
        for (; j < width; ++j, ++e)
            cubicPixel(j, ny, c, width, height, coords[e], weights[e]);
    }
}

} // namespace sse2

} // namespace perspective
