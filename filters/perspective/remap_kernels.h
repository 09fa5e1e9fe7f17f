// Remap kernels: every destination pixel from the 2 x 2 source neighbourhood that
// its map entry names, for each channel
//   top    = wx0 * S(y, x)     + wx1 * S(y, x + 1)
//   bottom = wx0 * S(y + 1, x) + wx1 * S(y + 1, x + 1)
//   out    = (top * wy0 + bottom * wy1) >> 8      (signed 32-bit, no rounding term)
// All bytes of every pixel are written, byte 3 of RGB32 included.
//
// A kernel writes the destination rows of its row range only (all rows by
// default), so that bands of one frame may run on several threads; the result does
// not depend on how the rows are split.
//
// The maps hold one entry per pixel of the frame, as the map builders make them.
// The kernels check the views themselves:
// - no destination pixels, a width or height below 1, or a destination pitch
//   below width x bytes per pixel: nothing is written;
// - a frame narrower or lower than 4 pixels, a source without pixels, of another
//   size or with too small a pitch: the destination is made black and neither the
//   source nor the maps are read.
#pragma once

#include "filters/perspective/remap_maps.h"
#include "framework/image_view.h"
#include "framework/row_range.h"

namespace perspective {

using RemapKernel = void (*)(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                             const RemapWeights* weights, RowRange rows);

namespace scalar {
void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
               const RemapWeights* weights, RowRange rows = allRows);
void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights, RowRange rows = allRows);
void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
} // namespace scalar

// Need CPU_SSSE3. The RGB forms take four output pixels per step, Y800 16, Y16 8.
namespace ssse3 {
void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
               const RemapWeights* weights, RowRange rows = allRows);
void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights, RowRange rows = allRows);
void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
} // namespace ssse3

// For processors with SSE2 but without SSSE3: the RGB forms, four output pixels
// per step.
namespace sse2 {
void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
} // namespace sse2

// Need CPU_AVX2. The RGB and Y16 forms take eight output pixels per step, Y800 16.
namespace avx2 {
void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
               const RemapWeights* weights, RowRange rows = allRows);
void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights, RowRange rows = allRows);
void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);
} // namespace avx2

// The kernel of a format code on a processor with these features: the AVX2 forms
// with CPU_AVX2; else the SSSE3 forms with CPU_SSSE3; else, with CPU_SSE2, the SSE2
// RGB forms; scalar otherwise. For a code other than the four, the rule of
// framework/kernel_table.h.
RemapKernel selectRemapKernel(uint32_t formatCode, uint32_t features);

// Runs the kernel of source.formatCode from the table of cpuFeatures(); writes nothing
// for a code without a kernel.
void remapFrame(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows = allRows);

} // namespace perspective
