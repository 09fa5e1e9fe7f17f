// Frames whose formats disagree with each other: the transform writes nothing
// outside the destination frame.

#include "filters/vignetting/vignetting.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/frames.h"
#include "tests/support/test_filter.h"

#include <gtest/gtest.h>

namespace {

using ombrel::HostFrameBuffer;

// The destination states no bufferSize; its own subtype and size make fewer bytes
// than the source's frame.
TEST(VignettingFrameBounds, DestinationSmallerThanTheSourceIsRefused)
{
    FilterObject<Vignetting> filter;
    HostFrameBuffer source = HostFrameBuffer::make(media::Y800, 41, 70);
    HostFrameBuffer destination = frameWithoutStatedSize(media::Y800, 42, 38);
    const std::vector<uint8_t> before = destination.bytes();
    EXPECT_EQ(filter->TransformFrame(&source, &destination), S_FALSE);
    EXPECT_EQ(destination.bytes(), before);

    // The same destination with the source's size is processed.
    HostFrameBuffer matching = frameWithoutStatedSize(media::Y800, 41, 70);
    EXPECT_EQ(filter->TransformFrame(&source, &matching), S_OK);
}

} // namespace
