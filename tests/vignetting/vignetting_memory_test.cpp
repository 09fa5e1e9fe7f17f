// The transform's allocations: a failed resize or table build reaches the caller and the
// next frame repeats the work; frames after the first allocate nothing. The global
// operator new of this program counts allocations and fails once for an armed size.
// Needs a process in which the exponent table has not been built yet.
#include "filters/vignetting/vignetting.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/test_filter.h"
#include "tests/support/variants.h"
#include "tests/vignetting/vignetting_frames.h"

#include <gtest/gtest.h>

#include <string>

using namespace vignetting;

namespace {

using namespace vignetting_test;

// One test: its steps depend on the exponent table being built by the first of them.
TEST(VignettingMemory, FailuresAreRepeatedByTheNextFrameAndLaterFramesAllocateNothing)
{
    FilterObject<Vignetting> object;
    auto small = noiseFrame(y800Format.subtype, 4, 4);
    auto smallOut = blankLike(small);

    // The map is resized, the table behind its build cannot be had.
    counting_allocator::failSized(sizeof(ExponentTable), sizeof(ExponentTable));
    EXPECT_THROW(object->transform(&small, &smallOut), std::bad_alloc);
    ASSERT_FALSE(counting_allocator::sizedFailurePending()) << "the table was asked for";
    EXPECT_EQ(object->gainMapWidth(), 4);
    EXPECT_TRUE(object->isGainDirty()) << "the build is still due";
    EXPECT_EQ(object->mapBuilds(), 0);
    EXPECT_EQ(smallOut.bytes(), std::vector<uint8_t>(16, 0xA5)) << "no kernel ran";

    ASSERT_TRUE(object->transform(&small, &smallOut));
    EXPECT_EQ(object->mapBuilds(), 1);
    EXPECT_EQ(smallOut.bytes(), referenceFrame(y800Format, small.bytes(), 4, 4, referenceMap({}, 4, 4)));

    // The resize to a larger frame fails: the map keeps its size.
    auto large = noiseFrame(y800Format.subtype, 64, 48);
    auto largeOut = blankLike(large);
    counting_allocator::failSized(64 * 48 * sizeof(int32_t), 64 * 48 * sizeof(int32_t));
    EXPECT_THROW(object->transform(&large, &largeOut), std::bad_alloc);
    ASSERT_FALSE(counting_allocator::sizedFailurePending()) << "the map was resized";
    EXPECT_EQ(object->gainMapWidth(), 4);
    EXPECT_EQ(object->gainMapHeight(), 4);
    EXPECT_EQ(object->gains().size(), 16u);
    EXPECT_EQ(largeOut.bytes(), std::vector<uint8_t>(64 * 48, 0xA5)) << "no kernel ran";

    ASSERT_TRUE(object->transform(&large, &largeOut));
    const auto map = referenceMap({}, 64, 48);
    EXPECT_EQ(largeOut.bytes(), referenceFrame(y800Format, large.bytes(), 64, 48, map));

    // From here on frames allocate nothing: the same size, a rebuild after a write, and
    // sizes that fit the map's memory.
    ASSERT_EQ(setFloat(object.params(), WSTR("Power"), 1.7f), 0);
    const uint64_t before = counting_allocator::allocations();
    ASSERT_TRUE(object->transform(&large, &largeOut));
    ASSERT_TRUE(object->transform(&large, &largeOut));
    ASSERT_TRUE(object->transform(&small, &smallOut));
    ASSERT_TRUE(object->transform(&large, &largeOut));
    EXPECT_EQ(counting_allocator::allocations() - before, 0u);
    EXPECT_EQ(object->mapBuilds(), 5);
}

// A parameter record that cannot be had ends the construction; what was built, and the
// object's memory, is released.
TEST(VignettingMemory, FailedParameterRecordReleasesThePartlyBuiltObject)
{
    for (const int record : {1, 6, 12}) {
        SCOPED_TRACE("record " + std::to_string(record));
        const int64_t before = counting_allocator::liveAllocations();
        counting_allocator::failSized(sizeof(Vignetting::param_info<float>), sizeof(Vignetting::param_info<float>),
                                      record - 1);
        EXPECT_THROW(newFilterObject<Vignetting>(), std::bad_alloc);
        EXPECT_FALSE(counting_allocator::sizedFailurePending()) << "the record was asked for";
        counting_allocator::cancelSizedFailure();
        EXPECT_EQ(counting_allocator::liveAllocations(), before) << "nothing left behind";
    }
    FilterObject<Vignetting> whole;
    Tarnix::ParameterInfo info;
    EXPECT_TRUE(whole.params().getParameterInfo(11, &info));
}

} // namespace
