// Applying the gain map: every sample becomes (sample x gain) >> 8, limited to the
// sample's range; one gain per pixel, the same for all its channels.
#pragma once

#include "framework/image_view.h"
#include "framework/row_range.h"

#include <cstdint>

namespace vignetting {

// Every kernel, in both forms: map holds width x height gains. Rows of Y800 lie width
// bytes apart, whatever the pitch; the other formats take the pitch, the same for
// source and destination. Byte 3 of an RGB32 pixel is copied from the source. A gain
// outside 0 ... 32767 counts as the nearer limit in both forms. Source and destination
// may be the same memory. Writes nothing for a width or height of 0 or less.
using GainKernel = void (*)(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                            const int32_t* map);

namespace scalar {
void applyGainY800(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                   const int32_t* map);
void applyGainY16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                  const int32_t* map);
void applyGainRGB24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                    const int32_t* map);
void applyGainRGB32(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                    const int32_t* map);
} // namespace scalar

// Need SSSE3 and SSE4.1; the rest of each row that fills no group goes to the scalar loop.
namespace sse41 {
void applyGainY800(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                   const int32_t* map);
void applyGainY16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                  const int32_t* map);
void applyGainRGB24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                    const int32_t* map);
void applyGainRGB32(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pitch,
                    const int32_t* map);

// Groups of four RGB24 pixels per row: each is written by one 16-byte store, so the
// last one must end within the row (12 q + 4 <= 3 W).
constexpr int32_t rgb24Groups(int32_t width) { return width < 2 ? 0 : int32_t((3 * int64_t(width) - 4) / 12); }
} // namespace sse41

// The kernel of a format code on a processor with these features: the SSE4.1 forms
// with CPU_SSSE3 and CPU_SSE41, scalar otherwise; for a code other than the four, the
// rule of framework/kernel_table.h.
GainKernel selectGainKernel(uint32_t formatCode, uint32_t features);

// Runs the kernel of destination.formatCode from the table of cpuFeatures(). Width,
// height, pitch and pixels come from the source view, only the pixel pointer from the
// destination. Writes nothing for a format code without a kernel, null pixels or map, a
// width or height of 0 or less, or a pitch shorter than one row of the format.
// Only the rows of the range are read and written (all rows by default), so that bands
// of one frame may run on several threads.
void applyGainMap(const ImageView& destination, const ImageView& source, const int32_t* map, RowRange rows = allRows);

} // namespace vignetting
