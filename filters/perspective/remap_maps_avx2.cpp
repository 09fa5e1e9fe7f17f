// The map builders on eight pixels of a row at a time, for processors with AVX2:
// the operations of the SSE2 builders lane by lane (AVX's single-precision add,
// multiply, divide and square root round as the scalar ones do, and nothing here
// is fused), so the same bits. Groups that need the saturating split of storeEntry,
// and the one to seven pixels that end a row, take the scalar path.
#include "filters/perspective/remap_maps.h"

#include "filters/perspective/remap_map_shared.h"
#include "framework/correctly_rounded.h"
#include "framework/cpu_targets.h"

#include <immintrin.h>

namespace perspective {

using namespace remap_map_detail;

namespace {

[[gnu::always_inline]] TARGET_AVX2 inline __m256 select(__m256 mask, __m256 ifSet, __m256 otherwise)
{
    return _mm256_blendv_ps(otherwise, ifSet, mask);
}

// float(j) ... float(j + 7).
[[gnu::always_inline]] TARGET_AVX2 inline __m256 columns(int32_t j)
{
    return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// Whether every lane not in `skip` lies below 2^23 in magnitude, as in split().
[[gnu::always_inline]] TARGET_AVX2 inline bool splitsPlainly(__m256 sx, __m256 sy, __m256 skip)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps(8388608.0f);
    const __m256 plain = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(sx, magnitude), limit, _CMP_LT_OQ),
                                       _mm256_cmp_ps(_mm256_and_ps(sy, magnitude), limit, _CMP_LT_OQ));
    return _mm256_movemask_ps(_mm256_or_ps(plain, skip)) == 0xFF;
}

// storeEntry for eight positions that convert exactly; lanes in `outside` get the
// outside entry.
[[gnu::always_inline]] TARGET_AVX2 inline void storeEight(__m256 sx, __m256 sy, __m256i maxX, __m256i maxY,
                                                          __m256 outside, RemapCoord* coords, RemapWeights* weights)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sixteen = _mm256_set1_epi32(16);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 sixteenF = _mm256_set1_ps(16.0f);
    const __m256i drop = _mm256_castps_si256(outside);

    const __m256i xWhole = _mm256_cvttps_epi32(sx);
    const __m256i yWhole = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(xWhole));
    const __m256 fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(yWhole));
    const __m256i wx0 = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(one, fx), sixteenF)), sixteen);
    const __m256i wy0 = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(one, fy), sixteenF)), sixteen);
    const __m256i x = _mm256_andnot_si256(drop, _mm256_max_epi32(_mm256_min_epi32(xWhole, maxX), zero));
    const __m256i y = _mm256_andnot_si256(drop, _mm256_max_epi32(_mm256_min_epi32(yWhole, maxY), zero));
    // Per lane the 16-bit pairs (w0, 16 - w0), as RemapWeights lays them out.
    const __m256i wx =
        _mm256_andnot_si256(drop, _mm256_or_si256(wx0, _mm256_slli_epi32(_mm256_sub_epi32(sixteen, wx0), 16)));
    const __m256i wy =
        _mm256_andnot_si256(drop, _mm256_or_si256(wy0, _mm256_slli_epi32(_mm256_sub_epi32(sixteen, wy0), 16)));

    // unpack works within each 128-bit half: lo holds pixels 0, 1 | 4, 5, hi 2, 3 | 6, 7.
    const __m256i xyLo = _mm256_unpacklo_epi32(x, y), xyHi = _mm256_unpackhi_epi32(x, y);
    const __m256i wLo = _mm256_unpacklo_epi32(wx, wy), wHi = _mm256_unpackhi_epi32(wx, wy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(coords), _mm256_permute2x128_si256(xyLo, xyHi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(coords + 4), _mm256_permute2x128_si256(xyLo, xyHi, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights), _mm256_permute2x128_si256(wLo, wHi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights + 4), _mm256_permute2x128_si256(wLo, wHi, 0x31));
}

constexpr int32_t chunkPixels = 256;

} // namespace

namespace avx2 {

TARGET_AVX2 void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset,
                                RemapCoord* coords, RemapWeights* weights, RowRange rows)
{
    rows = rowsWithin(rows, height);
    if (fillSmallFrame(width, height, rows, coords, weights))
        return;
    const ArctanGeometry g = arctanGeometry(width, height, s, xOffset, yOffset);
    const float zoom = arctanZoom(g);
    const __m256 cx = _mm256_set1_ps(g.cx), cy = _mm256_set1_ps(g.cy);
    const __m256 radius2 = _mm256_set1_ps(g.radius2), k = _mm256_set1_ps(g.k), zoomV = _mm256_set1_ps(zoom);
    const __m256i maxX = _mm256_set1_epi32(width - 4), maxY = _mm256_set1_epi32(height - 4);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    size_t e = size_t(rows.begin) * size_t(width);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const float dy = float(i) - g.cy;
        const __m256 dyV = _mm256_set1_ps(dy), dy2 = _mm256_set1_ps(dy * dy);
        int32_t j = 0;
        while (j <= width - 8) {
            // A chunk of whole groups: t for all of them, atan of the chunk, the entries.
            const int32_t count = std::min(chunkPixels, (width - j) & ~int32_t(7));
            alignas(32) float t[chunkPixels];
            alignas(32) float atanT[chunkPixels];
            for (int32_t q = 0; q < count; q += 8) {
                const __m256 dx = _mm256_sub_ps(columns(j + q), cx);
                const __m256 r2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), dy2);
                _mm256_storeu_ps(t + q, _mm256_mul_ps(_mm256_sqrt_ps(r2), k));
            }
            correctly_rounded::atanAvx2(t, atanT, size_t(count));
            for (int32_t q = 0; q < count; q += 8, e += 8) {
                const __m256 dx = _mm256_sub_ps(columns(j + q), cx);
                const __m256 r2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), dy2);
                const __m256 outside = _mm256_cmp_ps(radius2, r2, _CMP_LT_OQ);
                const __m256 tq = _mm256_loadu_ps(t + q);
                const __m256 f =
                    select(_mm256_cmp_ps(tq, zero, _CMP_EQ_OQ), one, _mm256_div_ps(_mm256_loadu_ps(atanT + q), tq));
                const __m256 sx = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(f, dx), zoomV), cx);
                const __m256 sy = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(f, dyV), zoomV), cy);
                if (splitsPlainly(sx, sy, outside)) {
                    storeEight(sx, sy, maxX, maxY, outside, coords + e, weights + e);
                    continue;
                }
                for (int32_t p = 0; p < 8; ++p)
                    arctanPixel(j + q + p, dy, g, zoom, width, height, coords[e + p], weights[e + p]);
            }
            j += count;
        }
        for (; j < width; ++j, ++e)
            arctanPixel(j, dy, g, zoom, width, height, coords[e], weights[e]);
    }
}

TARGET_AVX2 void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                               RemapWeights* weights, RowRange rows)
{
    rows = rowsWithin(rows, height);
    if (fillSmallFrame(width, height, rows, coords, weights))
        return;
    const CubicGeometry c = cubicGeometry(width, height, a, xOffset, yOffset);
    const __m256 cx = _mm256_set1_ps(c.cx), cy = _mm256_set1_ps(c.cy), aV = _mm256_set1_ps(c.a),
                 g = _mm256_set1_ps(c.g);
    const __m256 radius = _mm256_set1_ps(c.radius);
    const __m256 xLimit = _mm256_set1_ps(c.xLimit), yLimit = _mm256_set1_ps(c.yLimit);
    const __m256i maxX = _mm256_set1_epi32(width - 4), maxY = _mm256_set1_epi32(height - 4);
    const __m256 zero = _mm256_setzero_ps();
    size_t e = size_t(rows.begin) * size_t(width);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const float ny = (float(i) - c.cy) / c.radius;
        const __m256 nyV = _mm256_set1_ps(ny), ny2 = _mm256_set1_ps(ny * ny);
        int32_t j = 0;
        for (; j <= width - 8; j += 8, e += 8) {
            const __m256 nx = _mm256_div_ps(_mm256_sub_ps(columns(j), cx), radius);
            const __m256 rho = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), ny2));
            const __m256 b = _mm256_mul_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(rho, rho), rho), aV), rho), radius);
            const __m256 atCentre = _mm256_cmp_ps(rho, zero, _CMP_EQ_OQ);
            const __m256 sx =
                select(atCentre, cx, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_div_ps(nx, rho), b), g), cx));
            const __m256 sy =
                select(atCentre, cy, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_div_ps(nyV, rho), b), g), cy));
            // Ordered compares: NaN fails them and is outside.
            const __m256 inside = _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(sx, zero, _CMP_GE_OQ), _mm256_cmp_ps(sx, xLimit, _CMP_LT_OQ)),
                _mm256_and_ps(_mm256_cmp_ps(sy, zero, _CMP_GE_OQ), _mm256_cmp_ps(sy, yLimit, _CMP_LT_OQ)));
            const __m256 outside = _mm256_xor_ps(inside, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
            storeEight(sx, sy, maxX, maxY, outside, coords + e, weights + e);
        }
        for (; j < width; ++j, ++e)
            cubicPixel(j, ny, c, width, height, coords[e], weights[e]);
    }
}

} // namespace avx2

} // namespace perspective
