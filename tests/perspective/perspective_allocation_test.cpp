// PerspectiveDistortion and the heap: no allocation per frame once the maps are
// built, and a map that cannot be grown leaves the filter ready to try again.
// This executable replaces the global operator new to count and to fail.
#include "tests/perspective/perspective_filter_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

using namespace perspective;

namespace {

constexpr size_t largeBlock = 100000;
thread_local long allocations = 0;
thread_local int largeBlocksLeft = -1; // blocks above largeBlock that still succeed; -1: all

void* allocate(size_t size)
{
    ++allocations;
    if (size > largeBlock && largeBlocksLeft >= 0 && largeBlocksLeft-- == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace perspective_test;
using Object = FilterObject<PerspectiveDistortion>;

TEST(PerspectiveAllocation, NoAllocationPerFrameAfterTheFirst)
{
    const Settings settings[] = {{64, 0.1f, -0.2f}, {-64, 0, 0}, {0, 0, 0}};
    for (const Format& format : formats)
        for (const Settings& s : settings) {
            const std::string name = describe(format, 33, 17, s);
            Object object;
            apply(object.params(), s);
            auto source = randomFrame(format.subtype, 33, 17, 1);
            auto destination = patternFrame(format.subtype, 33, 17);
            ASSERT_TRUE(object->transform(&source, &destination)) << name;
            allocations = 0;
            for (int frame = 0; frame < 5; ++frame)
                ASSERT_TRUE(object->transform(&source, &destination)) << name;
            EXPECT_EQ(allocations, 0) << name;
        }
}

TEST(PerspectiveAllocation, MapsThatCannotGrowAreRetriedOnTheNextFrame)
{
    const Format& format = formats[0];
    const Settings s{-32, 0, 0};
    Object object;
    apply(object.params(), s);
    auto small = randomFrame(format.subtype, 16, 16, 2);
    auto smallOut = patternFrame(format.subtype, 16, 16);
    ASSERT_TRUE(object->transform(&small, &smallOut));
    ASSERT_EQ(object->mapBuilds(), 1);

    // 256 x 256 entries of 8 bytes: the weight map fails to grow, or grows and the
    // coordinate map fails.
    auto large = randomFrame(format.subtype, 256, 256, 3);
    for (const int grown : {0, 1}) {
        const std::string name = std::to_string(grown) + " of the two maps grown";
        auto largeOut = patternFrame(format.subtype, 256, 256);
        const std::vector<uint8_t> before = largeOut.bytes();
        const int builds = object->mapBuilds();
        largeBlocksLeft = grown;
        bool threw = false;
        try {
            object->transform(&large, &largeOut);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        largeBlocksLeft = -1;
        EXPECT_TRUE(threw) << name;
        EXPECT_TRUE(object->isMapDirty()) << name;
        EXPECT_EQ(object->remapWidth(), 16) << name;
        EXPECT_EQ(object->remapHeight(), 16) << name;
        EXPECT_EQ(object->mapBuilds(), builds) << name;
        EXPECT_EQ(largeOut.bytes(), before) << name << ": nothing written";

        // The old size still works, rebuilt, and so does the new one afterwards.
        auto smallAgain = patternFrame(format.subtype, 16, 16);
        ASSERT_TRUE(object->transform(&small, &smallAgain)) << name;
        EXPECT_EQ(smallAgain.bytes(), expectedFrame(format, 16, 16, s, small.bytes(), patternFrame(format.subtype, 16, 16).bytes()))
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
