// atan four lanes at a time on SSE2, part of every x86-64: the body of atan_lanes.h
// on Sse2Lanes.
#include "framework/correctly_rounded.h"

#include "framework/atan_reduction.h"
#include "framework/lanes_sse2.h"

namespace correctly_rounded::sse2 {

using namespace atan_detail;
using V = Sse2Lanes;
#define LANES_TARGET LANES_SSE2_TARGET
constexpr bool skipExactDivision = false;

#include "framework/atan_lanes.h"

} // namespace correctly_rounded::sse2
