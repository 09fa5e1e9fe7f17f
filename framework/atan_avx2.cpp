// atan eight lanes at a time, for processors with AVX2: the body of atan_lanes.h on
// Avx2Lanes.
#include "framework/correctly_rounded.h"

#include "framework/atan_reduction.h"
#include "framework/lanes_avx2.h"

namespace correctly_rounded::avx2 {

using namespace atan_detail;
using V = Avx2Lanes;
#define LANES_TARGET LANES_AVX2_TARGET
constexpr bool skipExactDivision = true;

#include "framework/atan_lanes.h"

} // namespace correctly_rounded::avx2
