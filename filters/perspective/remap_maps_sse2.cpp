// The map builders four pixels at a time on SSE2, part of every x86-64: the body of
// remap_maps_lanes.h on Sse2Lanes.
#include "filters/perspective/remap_maps.h"

#include "filters/perspective/remap_map_shared.h"
#include "framework/correctly_rounded.h"
#include "framework/lanes_sse2.h"

namespace perspective::sse2 {

using namespace remap_map_detail;
using V = Sse2Lanes;
#define LANES_TARGET LANES_SSE2_TARGET
constexpr auto chunkAtan = static_cast<void (*)(const float*, float*, size_t)>(correctly_rounded::sse2::atan);

#include "filters/perspective/remap_maps_lanes.h"

} // namespace perspective::sse2
