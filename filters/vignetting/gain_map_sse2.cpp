// The gain map four pixels at a time. Only SSE2, which every x86-64 processor has.
#include "filters/vignetting/gain_map.h"

#include "filters/vignetting/gain_model.h"

#include <cstddef>
#include <emmintrin.h>

namespace vignetting {

namespace {

// Below this width the map is built in column order.
constexpr int32_t columnOrderWidth = 4;

// The level index of four pixels from their squared distances, as levelIndex does it.
struct LevelSteps {
    explicit LevelSteps(const gain_model::Geometry& geometry)
            : cx(_mm_set1_ps(geometry.cx)), cy(_mm_set1_ps(geometry.cy)),
              innerRadius(_mm_set1_ps(geometry.innerRadius)), band(_mm_set1_ps(geometry.band))
    {}

    __m128i levels(__m128 a) const
    {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 y0 =
            _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x5F3759DF), _mm_srli_epi32(_mm_castps_si128(a), 1)));
        const __m128 y1 = _mm_mul_ps(
            y0, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), a), y0), y0)));
        const __m128 dist = _mm_mul_ps(y1, a);
        const __m128 e = _mm_max_ps(_mm_sub_ps(dist, innerRadius), zero);
        __m128 t = _mm_sub_ps(one, _mm_div_ps(e, band));
        t = _mm_max_ps(_mm_min_ps(t, one), zero);
        return _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(255.0f)));
    }

    __m128 cx, cy, innerRadius, band;
};

} // namespace

void sse2::computeGainMap(float amountComplement, float power, float level, float innerOffset, float outerOffset,
                          int32_t width, int32_t height, int32_t* map, RowRange rows)
{
    using namespace gain_model;
    const ExponentTable& exponents = exponentTable();
    const Geometry geometry = geometryOf(width, height, innerOffset, outerOffset);
    const float diff = level - amountComplement;
    const float base = amountComplement;
    if (height <= 0 || width <= 0)
        return;

    // Everything after the level index depends on the level alone, the exponent column
    // being the same for every pixel: the 256 gains come from the scalar steps once.
    const int32_t column = exponentColumn(power);
    const float numerator = level * 255.0f;
    int32_t gainOfLevel[256];
    for (int l = 0; l < 256; ++l)
        gainOfLevel[l] = gainOf(exponents[l][column], numerator, diff, base);

    const LevelSteps steps(geometry);
    rows = rowsWithin(rows, height);
    int32_t y = rows.begin;
    // Frames narrower than a vector would take every pixel through the scalar tail of
    // its row: these go four rows at a time, column by column, through the same steps
    // on the same values.
    if (width < columnOrderWidth) {
        const __m128i rowSteps = _mm_setr_epi32(0, 1, 2, 3);
        for (; y <= rows.end - 4; y += 4) {
            const __m128 dy = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), rowSteps)), steps.cy);
            const __m128 dy2 = _mm_mul_ps(dy, dy);
            int32_t* block = map + size_t(y) * size_t(width);
            for (int32_t x = 0; x < width; ++x) {
                const float dx = float(x) - geometry.cx;
                alignas(16) int32_t level[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(level), steps.levels(_mm_add_ps(_mm_set1_ps(dx * dx), dy2)));
                for (int i = 0; i < 4; ++i)
                    block[size_t(i) * size_t(width) + size_t(x)] = gainOfLevel[level[i]];
            }
        }
    }
    for (; y < rows.end; ++y) {
        const float dy = float(y) - geometry.cy;
        const float rowDy2 = dy * dy;
        const __m128 dy2 = _mm_set1_ps(rowDy2);
        int32_t* row = map + size_t(y) * size_t(width);

        // First pass: the level index of every pixel, stored in the row itself.
        int32_t x = 0;
        const __m128i four = _mm_set1_epi32(4);
        __m128i xs = _mm_setr_epi32(0, 1, 2, 3);
        for (; x <= width - 4; x += 4, xs = _mm_add_epi32(xs, four)) {
            const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(xs), steps.cx);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), steps.levels(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)));
        }
        for (; x < width; ++x) {
            const float dx = float(x) - geometry.cx;
            row[x] = levelIndex(dx * dx + rowDy2, geometry);
        }

        // Second pass: level index to gain, within L1.
        for (x = 0; x < width; ++x)
            row[x] = gainOfLevel[row[x]];
    }
}

} // namespace vignetting
