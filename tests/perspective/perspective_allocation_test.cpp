// PerspectiveDistortion and the heap: no allocation per frame once the maps are
// built, and a map that cannot be grown leaves the filter ready to try again.
// Its own executable: the counting allocator replaces the global operator new.
#include "tests/perspective/perspective_filter_support.h"
#include "tests/support/counting_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

using namespace perspective;

namespace {

// Blocks above this size are the maps of a large frame.
constexpr size_t largeBlock = 100000;

using namespace perspective_test;
using Object = FilterObject<PerspectiveDistortion>;

TEST(PerspectiveAllocation, NoAllocationPerFrameAfterTheFirst)
{
    const Settings settings[] = {{64, 0.1f, -0.2f}, {-64, 0, 0}, {0, 0, 0}};
    for (const TestFormat& format : formatPerCode)
        for (const Settings& s : settings) {
            const std::string name = describe(format, 33, 17, s);
            Object object;
            apply(object.params(), s);
            auto source = noiseFrame(format.subtype, 33, 17, 1);
            auto destination = patternFrame(format.subtype, 33, 17);
            ASSERT_TRUE(object->transform(&source, &destination)) << name;
            const uint64_t before = counting_allocator::allocations();
            for (int frame = 0; frame < 5; ++frame)
                ASSERT_TRUE(object->transform(&source, &destination)) << name;
            EXPECT_EQ(counting_allocator::allocations() - before, 0u) << name;
        }
}

TEST(PerspectiveAllocation, MapsThatCannotGrowAreRetriedOnTheNextFrame)
{
    const TestFormat& format = y800Format;
    const Settings s{-32, 0, 0};
    Object object;
    apply(object.params(), s);
    auto small = noiseFrame(format.subtype, 16, 16, 2);
    auto smallOut = patternFrame(format.subtype, 16, 16);
    ASSERT_TRUE(object->transform(&small, &smallOut));
    ASSERT_EQ(object->mapBuilds(), 1);

    // 256 x 256 entries of 8 bytes: the weight map fails to grow, or grows and the
    // coordinate map fails.
    auto large = noiseFrame(format.subtype, 256, 256, 3);
    for (const int grown : {0, 1}) {
        const std::string name = std::to_string(grown) + " of the two maps grown";
        auto largeOut = patternFrame(format.subtype, 256, 256);
        const std::vector<uint8_t> before = largeOut.bytes();
        const int builds = object->mapBuilds();
        counting_allocator::failSized(largeBlock + 1, SIZE_MAX, grown);
        bool threw = false;
        try {
            object->transform(&large, &largeOut);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        counting_allocator::cancelSizedFailure();
        EXPECT_TRUE(threw) << name;
        EXPECT_TRUE(object->isMapDirty()) << name;
        EXPECT_EQ(object->remapWidth(), 16) << name;
        EXPECT_EQ(object->remapHeight(), 16) << name;
        EXPECT_EQ(object->mapBuilds(), builds) << name;
        EXPECT_EQ(largeOut.bytes(), before) << name << ": nothing written";

        // The old size still works, rebuilt, and so does the new one afterwards.
        auto smallAgain = patternFrame(format.subtype, 16, 16);
        ASSERT_TRUE(object->transform(&small, &smallAgain)) << name;
        EXPECT_EQ(smallAgain.bytes(),
                  expectedFrame(format, 16, 16, s, small.bytes(), patternFrame(format.subtype, 16, 16).bytes()))
            << name;
        EXPECT_EQ(object->coords().size(), 256u) << name;
        EXPECT_EQ(object->weights().size(), 256u) << name;
    }
    auto largeOut = patternFrame(format.subtype, 256, 256);
    const auto expected = expectedFrame(format, 256, 256, s, large.bytes(), largeOut.bytes());
    ASSERT_TRUE(object->transform(&large, &largeOut));
    EXPECT_EQ(largeOut.bytes(), expected);
    EXPECT_EQ(object->remapWidth(), 256);
}

} // namespace
