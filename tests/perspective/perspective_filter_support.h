// Host frames, parameter writes and the expected result of one PerspectiveDistortion
// frame, computed from freshly built maps and the scalar kernels.
#pragma once

#include "filters/perspective/perspective_distortion.h"
#include "filters/perspective/remap_kernels.h"
#include "filters/perspective/remap_maps.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/formats.h"
#include "tests/support/frames.h"
#include "tests/support/test_filter.h"
#include "tests/support/variants.h"

#include <cstdint>
#include <string>
#include <vector>

namespace perspective_test {

using namespace perspective;

struct Settings {
    int32_t strength;
    float xOffset;
    float yOffset;
};

inline std::string describe(const TestFormat& format, int32_t width, int32_t height, const Settings& s)
{
    return std::string(format.name) + " " + std::to_string(width) + "x" + std::to_string(height) + " Strength " +
        std::to_string(s.strength) + " offsets " + std::to_string(s.xOffset) + "/" + std::to_string(s.yOffset);
}

inline void apply(Tarnix::IParameterCtrl& params, const Settings& s)
{
    setLong(params, WSTR("Strength"), s.strength);
    setFloat(params, WSTR("XOffset"), s.xOffset);
    setFloat(params, WSTR("YOffset"), s.yOffset);
}

struct FreshMaps {
    std::vector<RemapCoord> coords;
    std::vector<RemapWeights> weights;
};

// The maps that a strength other than 0 asks for, built from scratch.
inline FreshMaps freshMaps(int32_t width, int32_t height, const Settings& s)
{
    FreshMaps maps{std::vector<RemapCoord>(remapEntryCount(width, height)),
                   std::vector<RemapWeights>(remapEntryCount(width, height))};
    if (s.strength > 0)
        buildArctanMap(width, height, arctanFactor(s.strength), s.xOffset, s.yOffset, maps.coords.data(),
                       maps.weights.data());
    else
        buildCubicMap(width, height, cubicFactor(s.strength), s.xOffset, s.yOffset, maps.coords.data(),
                      maps.weights.data());
    return maps;
}

// The destination bytes of one frame: a copy at Strength 0, otherwise the scalar
// kernel of the format over fresh maps, on a destination that held `before`.
inline std::vector<uint8_t> expectedFrame(const TestFormat& format, int32_t width, int32_t height, const Settings& s,
                                          std::vector<uint8_t> source, std::vector<uint8_t> before)
{
    if (s.strength == 0)
        return source;
    const FreshMaps maps = freshMaps(width, height, s);
    const int32_t pitch = width * bytesPerPixelOf(format.code);
    const ImageView sourceView{format.code, width, height, pitch, source.data()};
    const ImageView destinationView{format.code, width, height, pitch, before.data()};
    selectRemapKernel(format.code, 0)(sourceView, destinationView, maps.coords.data(), maps.weights.data(), allRows);
    return before;
}

} // namespace perspective_test
