// The per-pixel gains of the vignetting correction and the exponent table behind them.
#pragma once

#include "framework/row_range.h"

#include <array>
#include <cstdint>

namespace vignetting {

// Row l holds pow(l / 255, (k + 1) / 100) in column k, correctly rounded (the module's own
// pow): bases 0 ... 1, exponents 0.01 ... 2.55.
using ExponentTable = std::array<std::array<float, 255>, 256>;

// Built on the first call in the process (concurrent first callers wait for it); a
// failed allocation throws std::bad_alloc and the next call builds it afresh.
const ExponentTable& exponentTable();

// Fills map[y * width + x] with the gain, 8 fractional bits, of every pixel of a
// width x height frame: 255 / brightness, truncated, within 0 ... 32767. The floats
// are the filter's parameter fields. Any float, NaN and infinities included, gives
// entries in 0 ... 32767. Writes nothing when width or height is 0 or less.
// Only the rows of the range are written (all rows by default), as the whole-frame
// build gives them, so that bands of one map may be built on several threads.
// Throws std::bad_alloc only when the exponent table cannot be built.
void computeGainMap(float amountComplement, float power, float level, float innerOffset, float outerOffset,
                    int32_t width, int32_t height, int32_t* map, RowRange rows = allRows);

// The two forms behind computeGainMap, with its signature and equal bit for bit; it
// runs the vector one.
namespace scalar {
void computeGainMap(float amountComplement, float power, float level, float innerOffset, float outerOffset,
                    int32_t width, int32_t height, int32_t* map, RowRange rows = allRows);
}
namespace sse2 {
void computeGainMap(float amountComplement, float power, float level, float innerOffset, float outerOffset,
                    int32_t width, int32_t height, int32_t* map, RowRange rows = allRows);
}

} // namespace vignetting
