// The filters this host knows by identifier, told apart by the kinds of their
// parameters, whatever the language of their names; for the memory check of a run, the
// bytes per pixel that each allocates for its tables besides the two frames; and whether
// a clip's YUV planes may each run through it as grey frames.
#pragma once

#include "contract/frame_filter.h"

#include <cstdint>
#include <string>

namespace prismend {

struct KnownFilter {
    const char* identifier;     // "PerspectiveDistortion"
    const char* parameterKinds; // of its main parameters in order: 'L' long, 'F' float
    uint64_t tableBytesPerPixel;
    // Every output sample a weighted sum of source samples of the same channel, at
    // positions that depend on the parameters and the frame's size alone, and 0 where no
    // source position is: each plane of a picture, taken as a grey frame, gives that plane
    // of the filtered picture (with 0 to be read as black).
    bool resamplesPlanes;
};

// The known filter that `filter` is, or null.
const KnownFilter* knownFilterOf(Tarnix::IFrameFilter* filter);

// By identifier (any case), or null.
const KnownFilter* knownFilterNamed(const std::string& identifier);

} // namespace prismend
