// Frames whose formats disagree with each other: the transform writes nothing
// outside the destination frame.

#include "filters/perspective/perspective_distortion.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/frames.h"
#include "tests/support/test_filter.h"
#include "tests/support/variants.h"

#include <gtest/gtest.h>

namespace {

using ombrel::HostFrameBuffer;

void setStrength(Tarnix::IParameterCtrl& parameters, int32_t strength)
{
    ASSERT_EQ(setLong(parameters, WSTR("Strength"), strength), Tarnix::PARAM_OK);
}

// The destination states no bufferSize; its own subtype and size (Y800 of the same
// width and height) make a quarter of the source's RGB32 frame.
TEST(PerspectiveFrameBounds, DestinationSmallerThanTheSourceIsRefused)
{
    FilterObject<PerspectiveDistortion> filter;
    setStrength(filter.params(), -1);
    HostFrameBuffer source = HostFrameBuffer::make(media::RGB32, 42, 42);
    HostFrameBuffer destination = frameWithoutStatedSize(media::Y800, 42, 42);
    const std::vector<uint8_t> before = destination.bytes();
    EXPECT_EQ(filter->TransformFrame(&source, &destination), S_FALSE);
    EXPECT_EQ(destination.bytes(), before);

    HostFrameBuffer matching = frameWithoutStatedSize(media::RGB32, 42, 42);
    EXPECT_EQ(filter->TransformFrame(&source, &matching), S_OK);
}

} // namespace
