// The map builders eight pixels at a time, for processors with AVX2: the body of
// remap_maps_lanes.h on Avx2Lanes.
#include "filters/perspective/remap_maps.h"

#include "filters/perspective/remap_map_shared.h"
#include "framework/correctly_rounded.h"
#include "framework/lanes_avx2.h"

namespace perspective::avx2 {

using namespace remap_map_detail;
using V = Avx2Lanes;
#define LANES_TARGET LANES_AVX2_TARGET
constexpr auto chunkAtan = static_cast<void (*)(const float*, float*, size_t)>(correctly_rounded::avx2::atan);

#include "filters/perspective/remap_maps_lanes.h"

} // namespace perspective::avx2
