// Remap maps of the perspective filter: one source position and one set of
// bilinear weights per output pixel, built when the frame size or a parameter
// changes and applied to every frame by the remap kernels.
#pragma once

#include "framework/row_range.h"

#include <cstddef>
#include <cstdint>

namespace perspective {

// Source column and row of the upper-left sample of the 2 x 2 neighbourhood.
struct RemapCoord {
    int32_t x;
    int32_t y;
};

// Weights in sixteenths: wx0 + wx1 = 16 and wy0 + wy1 = 16, all in 0 ... 16;
// an outside entry has x = y = 0 and all four weights 0, so it comes out black.
struct RemapWeights {
    int16_t wx0;
    int16_t wx1;
    int16_t wy0;
    int16_t wy1;
};

// Eight bytes each: the vector kernels load two weight entries per 16 bytes.
static_assert(sizeof(RemapCoord) == 8 && offsetof(RemapCoord, y) == 4);
static_assert(sizeof(RemapWeights) == 8 && offsetof(RemapWeights, wx1) == 2 && offsetof(RemapWeights, wy0) == 4 &&
              offsetof(RemapWeights, wy1) == 6);

// Entries of a map for a frame: width x height, or 0 when either is not positive.
// Formed in size_t so that no frame size overflows it.
size_t remapEntryCount(int32_t width, int32_t height);

// Model factors from the Strength parameter: s = Strength / 32 for the arctangent
// model, a = |Strength| / 128 for the cubic one (the integer converted to float
// first, so Strength = INT32_MIN is as defined as any other value).
float arctanFactor(int32_t strength);
float cubicFactor(int32_t strength);

// What the arctangent model derives from the frame size and the parameters.
struct ArctanGeometry {
    float wf; // frame width as a float
    float hf; // frame height as a float
    float cx; // correction centre
    float cy;
    float radius2; // squared distance from the centre to the farthest corner
    float k;       // 1 / ((R + R) / s)
};
ArctanGeometry arctanGeometry(int32_t width, int32_t height, float s, float xOffset, float yOffset);

// Whether the point (px, py), seen through the arctangent model at this zoom,
// falls inside the frame with two columns and rows to spare.
bool probeInside(float px, float py, float zoom, const ArctanGeometry& geometry);

// The zoom search: from 5.0 down in steps of the float -0.01 until both probe
// points are inside, and never below 1.0.
float arctanZoom(const ArctanGeometry& geometry);

// Both builders write all remapEntryCount(width, height) entries of both maps,
// row-major, and read nothing else; the maps need not be initialised. For every
// input, NaN, infinities and huge values included, each entry is either outside or
// has 0 <= x <= width - 4, 0 <= y <= height - 4 and weights as described above.
// Weights beyond 0 ... 16: only parameters far outside their published ranges put a
// source position before column or row 0, whose fraction is negative and whose first
// weight would come out 17 ... 31 (the second below 0); the builders keep the first
// weight at 16 there, so such a source takes the edge sample alone and every weight
// stays in 0 ... 16, as the kernels' 16-bit products need.
// Frames narrower or lower than 4 pixels get outside entries only.
void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights);
void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights);

// The entries of the rows of the range only, the same as the whole-frame builds
// give them, so that bands of one map may be built on several threads.
void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights, RowRange rows);
void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights, RowRange rows);

// The builders above take the AVX2 form, eight pixels at a time, where the processor
// has it, and the SSE2 form, four at a time (every x86-64 has SSE2), elsewhere. Both
// equal the pixel-by-pixel forms below bit for bit; the AVX2 form is called only
// where cpuFeatures() has CPU_AVX2.
namespace sse2 {
void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights, RowRange rows);
void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights, RowRange rows);
} // namespace sse2
namespace avx2 {
void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights, RowRange rows);
void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights, RowRange rows);
} // namespace avx2

// The reference.
namespace scalar {
void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset, RemapCoord* coords,
                    RemapWeights* weights);
void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset, RemapCoord* coords,
                   RemapWeights* weights);
} // namespace scalar

} // namespace perspective
