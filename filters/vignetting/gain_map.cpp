#include "filters/vignetting/gain_map.h"

#include "filters/vignetting/gain_model.h"
#include "framework/correctly_rounded.h"

#include <cmath>
#include <cstddef>
#include <memory>

namespace vignetting {

namespace {

std::unique_ptr<const ExponentTable> buildExponentTable()
{
    auto table = std::make_unique<ExponentTable>();
    for (int l = 0; l < 256; ++l)
        for (int m = 1; m <= 255; ++m)
            (*table)[l][m - 1] = correctly_rounded::pow(float(l) / 255.0f, float(m) / 100.0f);
    return table;
}

} // namespace

const ExponentTable& exponentTable()
{
    // A function-local static is initialised once, with concurrent first callers waiting,
    // and an initialiser that throws leaves it unbuilt for the next call to try again.
    // The static's destructor frees the table when the module unloads.
    static const std::unique_ptr<const ExponentTable> table = buildExponentTable();
    return *table;
}

void computeGainMap(float amountComplement, float power, float level, float innerOffset, float outerOffset,
                    int32_t width, int32_t height, int32_t* map, RowRange rows)
{
    // SSE2 is part of every x86-64 processor: no feature test needed.
    sse2::computeGainMap(amountComplement, power, level, innerOffset, outerOffset, width, height, map, rows);
}

// The model pixel by pixel: the reference that the vector form matches bit for bit.
void scalar::computeGainMap(float amountComplement, float power, float level, float innerOffset, float outerOffset,
                            int32_t width, int32_t height, int32_t* map, RowRange rows)
{
    using namespace gain_model;
    const ExponentTable& exponents = exponentTable();
    const Geometry geometry = geometryOf(width, height, innerOffset, outerOffset);
    const float diff = level - amountComplement;
    const float base = amountComplement;
    if (height <= 0 || width <= 0)
        return;

    rows = rowsWithin(rows, height);
    for (int32_t y = rows.begin; y < rows.end; ++y) {
        const int32_t column = exponentColumn(power);
        const float numerator = level * 255.0f;
        const float dy = float(y) - geometry.cy;
        const float dy2 = dy * dy;
        int32_t* row = map + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const float dx = float(x) - geometry.cx;
            const int32_t l = levelIndex(dx * dx + dy2, geometry);
            row[x] = gainOf(exponents[l][column], numerator, diff, base);
        }
    }
}

} // namespace vignetting
