// Host frames for the tests, of the subtype's natural size unless they say otherwise.
#pragma once

#include "host/ombrel/frame_buffer.h"

#include <algorithm>
#include <cstdint>
#include <random>

// Reproducible noise from the seed; 16-bit samples reach 65535, so that saturation shows.
inline ombrel::HostFrameBuffer noiseFrame(const GUID& subtype, int32_t width, int32_t height, uint32_t seed = 7)
{
    auto frame = ombrel::HostFrameBuffer::make(subtype, width, height);
    std::mt19937 random(seed);
    for (uint8_t& byte : frame.bytes())
        byte = uint8_t(random() >> 24);
    return frame;
}

// Bytes that vary along both axes and between channels, the same in every run.
inline ombrel::HostFrameBuffer patternFrame(const GUID& subtype, int32_t width, int32_t height)
{
    auto frame = ombrel::HostFrameBuffer::make(subtype, width, height);
    std::vector<uint8_t>& bytes = frame.bytes();
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + (i / 7) * 11 + 60);
    return frame;
}

// A frame of the same format and stated size, every byte 0xA5.
inline ombrel::HostFrameBuffer blankLike(ombrel::HostFrameBuffer& source)
{
    const Tarnix::FrameFormat& f = *source.format();
    ombrel::HostFrameBuffer frame(f.subtype, f.width, f.height, f.bufferSize);
    std::fill(frame.bytes().begin(), frame.bytes().end(), uint8_t(0xA5));
    return frame;
}

// A frame of the subtype's natural size whose format states no bufferSize.
inline ombrel::HostFrameBuffer frameWithoutStatedSize(const GUID& subtype, int32_t width, int32_t height)
{
    auto frame = ombrel::HostFrameBuffer::make(subtype, width, height);
    frame.mutableFormat().bufferSize = 0;
    return frame;
}

// A frame whose format states `stated` bytes and whose memory holds `held`.
inline ombrel::HostFrameBuffer frameStating(const GUID& subtype, int32_t width, int32_t height, uint64_t stated,
                                            size_t held)
{
    ombrel::HostFrameBuffer frame(subtype, width, height, held);
    frame.mutableFormat().bufferSize = stated;
    return frame;
}
