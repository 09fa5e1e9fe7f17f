// Host frames, parameter writes and the expected result of one PerspectiveDistortion
// frame, computed from freshly built maps and the scalar kernels.
#pragma once

#include "filters/perspective/perspective_distortion.h"
#include "filters/perspective/remap_kernels.h"
#include "filters/perspective/remap_maps.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/test_filter.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace perspective_test {

using namespace perspective;

struct Format {
    const char* name;
    GUID subtype;
    uint32_t formatCode;
};

inline const Format formats[] = {
    {"Y800", media::Y800, FORMAT_Y800},
    {"Y16", media::Y16, FORMAT_Y16},
    {"RGB24", media::RGB24, FORMAT_RGB24},
    {"RGB32", media::RGB32, FORMAT_RGB32},
};

struct Settings {
    int32_t strength;
    float xOffset;
    float yOffset;
};

inline std::string describe(const Format& format, int32_t width, int32_t height, const Settings& s)
{
    return std::string(format.name) + " " + std::to_string(width) + "x" + std::to_string(height) +
           " Strength " + std::to_string(s.strength) + " offsets " + std::to_string(s.xOffset) + "/" +
           std::to_string(s.yOffset);
}

inline ombrel::HostFrameBuffer randomFrame(const GUID& subtype, int32_t width, int32_t height, uint32_t seed)
{
    auto frame = ombrel::HostFrameBuffer::make(subtype, width, height);
    std::mt19937 random(seed);
    for (uint8_t& b : frame.bytes())
        b = uint8_t(random());
    return frame;
}

inline ombrel::HostFrameBuffer patternFrame(const GUID& subtype, int32_t width, int32_t height)
{
    auto frame = ombrel::HostFrameBuffer::make(subtype, width, height);
    for (size_t k = 0; k < frame.bytes().size(); ++k)
        frame.bytes()[k] = uint8_t(0x3C ^ k);
    return frame;
}

inline int32_t setLong(Tarnix::IParameterCtrl& params, const WCHAR* name, int32_t value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return params.setParameter(name, &v);
}

inline int32_t setFloat(Tarnix::IParameterCtrl& params, const WCHAR* name, float value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R4;
    V_R4(&v) = value;
    return params.setParameter(name, &v);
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
inline std::vector<uint8_t> expectedFrame(const Format& format, int32_t width, int32_t height, const Settings& s,
                                          std::vector<uint8_t> source, std::vector<uint8_t> before)
{
    if (s.strength == 0)
        return source;
    const FreshMaps maps = freshMaps(width, height, s);
    const int32_t pitch = width * bytesPerPixelOf(format.formatCode);
    const ImageView sourceView{format.formatCode, width, height, pitch, source.data()};
    const ImageView destinationView{format.formatCode, width, height, pitch, before.data()};
    selectRemapKernel(format.formatCode, 0)(sourceView, destinationView, maps.coords.data(), maps.weights.data());
    return before;
}

} // namespace perspective_test
