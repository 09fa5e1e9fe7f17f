/*
 * Checks when a source and destination pair is marked as fit for the kernels. Each case builds a
 * destination, reads the pair and compares the flag, with the source staying the same throughout.
 */
#include "framework/frame_pair.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/frames.h"

#include <gtest/gtest.h>

namespace {

using ombrel::HostFrameBuffer;

// Whether the kernels may run over a 41 x 70 Y800 source and this destination; a
// destination that states no bufferSize holds what its own subtype and size make.
TEST(FramePair, KernelsFitOnlyWhereTheDestinationHoldsTheFrame)
{
    struct Case {
        const char* what;
        GUID subtype;
        int32_t width, height;
        uint64_t stated;
        bool fits;
    };
    // The source needs 41 * 70 = 2870 bytes. Y800 at 42 x 38 makes 1596 and at 41 x 69 makes 2829,
    // both too few, while RGB32 makes 11480. A stated size counts before the computed one, so 2869
    // fails although the dimensions match.
    const Case cases[] = {
        {"same format, size stated", media::Y800, 41, 70, 2870, true},
        {"same format, size not stated", media::Y800, 41, 70, 0, true},
        {"smaller format, size not stated", media::Y800, 42, 38, 0, false},
        {"other subtype of at least the size, not stated", media::RGB32, 41, 70, 0, true},
        {"one line short, not stated", media::Y800, 41, 69, 0, false},
        {"size stated one byte short", media::Y800, 41, 70, 2869, false},
        {"negative width, not stated", media::Y800, -41, 70, 0, false},
        {"unknown subtype, not stated", media::Null, 41, 70, 0, false},
    };
    HostFrameBuffer source = frameStating(media::Y800, 41, 70, 0, 2870);
    for (const Case& c : cases) {
        HostFrameBuffer destination = frameStating(c.subtype, c.width, c.height, c.stated, 16);
        FramePair pair;
        // Reading succeeds even for destinations that do not fit; only the flag tells them apart.
        ASSERT_TRUE(readFramePair(source, destination, pair)) << c.what;
        EXPECT_EQ(pair.kernelsFit, c.fits) << c.what;
    }
}

} // namespace
