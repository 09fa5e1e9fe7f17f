// The first large frame of a filter starts the module's worker threads. Each
// allocation of that frame fails in turn: where the frame's own tables cannot be
// allocated the call leaves with std::bad_alloc and the next call repeats it, as
// without threads; where the workers cannot be started the frame is made on the
// calling thread. Either way the frames are those of a run without failure, and
// nothing is left after the last Release.
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/tested_filters.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using namespace counting_allocator;

ombrel::HostFrameBuffer sourceFrame()
{
    auto frame = ombrel::HostFrameBuffer::make(media::RGB24, 800, 680);
    for (size_t i = 0; i < frame.bytes().size(); ++i)
        frame.bytes()[i] = uint8_t(i * 29 + i / 1200);
    return frame;
}

// PerspectiveDistortion's Strength 0, a fresh instance's, copies the frame: the maps
// need another. Vignetting's defaults build its table; other filters take values
// within their ranges.
void prepare(const TestedFilter& tested, TestedObject& filter)
{
    if (tested.name() == "PerspectiveDistortion")
        ASSERT_EQ(setLong(filter.params(), WSTR("Strength"), 48), Tarnix::PARAM_OK);
    else if (tested.name() != "Vignetting")
        write(filter.params(), rangeSettings(filter.params(), 0.75f));
}

std::vector<uint8_t> frameOf(TestedObject& filter, bool armedCall, bool& threw)
{
    auto source = sourceFrame();
    auto destination = ombrel::HostFrameBuffer::make(media::RGB24, 800, 680);
    threw = false;
    try {
        const HRESULT result = armedCall ? armed([&] { return filter->TransformFrame(&source, &destination); })
                                         : filter->TransformFrame(&source, &destination);
        EXPECT_EQ(result, S_OK);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    return destination.bytes();
}

void sweep(const TestedFilter& tested)
{
    const std::string name = tested.name();
    std::vector<uint8_t> expected;
    {
        TestedObject filter(tested);
        prepare(tested, filter);
        bool threw;
        expected = frameOf(filter, false, threw);
    }
    for (uint64_t failAt = 1;; ++failAt) {
        const int64_t liveBefore = liveAllocations();
        {
            TestedObject filter(tested);
            prepare(tested, filter);
            reset(failAt);
            bool threw;
            std::vector<uint8_t> frame = frameOf(filter, true, threw);
            if (!failureThrown()) {
                EXPECT_FALSE(threw) << name;
                EXPECT_EQ(frame, expected) << name << ": the frame without failure";
                break;
            }
            if (threw)
                frame = frameOf(filter, false, threw);
            EXPECT_FALSE(threw) << name << ", allocation " << failAt << ": the repeated frame";
            EXPECT_EQ(frame, expected) << name << ", allocation " << failAt;
        }
        reset(0);
        EXPECT_EQ(liveAllocations(), liveBefore) << name << ", allocation " << failAt << ": left after the Release";
        ASSERT_LT(failAt, 10000u) << name;
    }
}

TEST(PoolStartAllocation, EveryAllocationOfTheFirstLargeFrameFailingInTurn)
{
    for (const TestedFilter& filter : testedFilters())
        sweep(filter);
}

} // namespace
