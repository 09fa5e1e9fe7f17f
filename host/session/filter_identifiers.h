// The filters this host knows by identifier, told apart by the kinds of their
// parameters, whatever the language of their names; and, for the memory check of a
// run, the bytes per pixel that each allocates for its tables besides the two frames.
#pragma once

#include "contract/frame_filter.h"

#include <cstdint>
#include <string>

namespace prismend {

struct KnownFilter {
    const char* identifier;     // "PerspectiveDistortion"
    const char* parameterKinds; // of its main parameters in order: 'L' long, 'F' float
    uint64_t tableBytesPerPixel;
};

// The known filter that `filter` is, or null.
const KnownFilter* knownFilterOf(Tarnix::IFrameFilter* filter);

// By identifier (any case), or null.
const KnownFilter* knownFilterNamed(const std::string& identifier);

} // namespace prismend
