// The transform's allocations: a failed resize or table build reaches the caller and the
// next frame repeats the work; frames after the first allocate nothing. The global
// operator new of this program counts allocations and fails once for an armed size.
// Needs a process in which the exponent table has not been built yet.
#include "filters/vignetting/vignetting.h"
#include "tests/support/test_filter.h"
#include "tests/vignetting/vignetting_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

using namespace vignetting;

namespace {
std::atomic<size_t> failingSize{0}; // 0: none armed
std::atomic<int> failingSkips{0};   // allocations of that size let through first
std::atomic<long> allocations{0};
std::atomic<long> liveBlocks{0};

void* allocate(std::size_t size)
{
    ++allocations;
    if (size != 0 && size == failingSize && failingSkips-- == 0) {
        failingSize = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        ++liveBlocks;
        return p;
    }
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept
{
    void* p = std::malloc(size ? size : 1);
    liveBlocks += p != nullptr;
    return p;
}

void release(void* p) noexcept
{
    liveBlocks -= p != nullptr;
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using namespace vignetting_test;

const Format& y800 = formats[0];

// One test: its steps depend on the exponent table being built by the first of them.
TEST(VignettingMemory, FailuresAreRepeatedByTheNextFrameAndLaterFramesAllocateNothing)
{
    FilterObject<Vignetting> object;
    auto small = noiseFrame(y800, 4, 4);
    auto smallOut = blankLike(small);

    // The map is resized, the table behind its build cannot be had.
    failingSkips = 0;
    failingSize = sizeof(ExponentTable);
    EXPECT_THROW(object->transform(&small, &smallOut), std::bad_alloc);
    ASSERT_EQ(failingSize, 0u) << "the table was asked for";
    EXPECT_EQ(object->gainMapWidth(), 4);
    EXPECT_TRUE(object->isGainDirty()) << "the build is still due";
    EXPECT_EQ(object->mapBuilds(), 0);
    EXPECT_EQ(smallOut.bytes(), std::vector<uint8_t>(16, 0xA5)) << "no kernel ran";

    ASSERT_TRUE(object->transform(&small, &smallOut));
    EXPECT_EQ(object->mapBuilds(), 1);
    EXPECT_EQ(smallOut.bytes(), referenceFrame(y800, small.bytes(), 4, 4, referenceMap({}, 4, 4)));

    // The resize to a larger frame fails: the map keeps its size.
    auto large = noiseFrame(y800, 64, 48);
    auto largeOut = blankLike(large);
    failingSkips = 0;
    failingSize = 64 * 48 * sizeof(int32_t);
    EXPECT_THROW(object->transform(&large, &largeOut), std::bad_alloc);
    ASSERT_EQ(failingSize, 0u) << "the map was resized";
    EXPECT_EQ(object->gainMapWidth(), 4);
    EXPECT_EQ(object->gainMapHeight(), 4);
    EXPECT_EQ(object->gains().size(), 16u);
    EXPECT_EQ(largeOut.bytes(), std::vector<uint8_t>(64 * 48, 0xA5)) << "no kernel ran";

    ASSERT_TRUE(object->transform(&large, &largeOut));
    const auto map = referenceMap({}, 64, 48);
    EXPECT_EQ(largeOut.bytes(), referenceFrame(y800, large.bytes(), 64, 48, map));

    // From here on frames allocate nothing: the same size, a rebuild after a write, and
    // sizes that fit the map's memory.
    VARIANT power;
    VariantInit(&power);
    V_VT(&power) = VT_R4;
    V_R4(&power) = 1.7f;
    ASSERT_EQ(object.params().setParameter(WSTR("Power"), &power), 0);
    const long before = allocations;
    ASSERT_TRUE(object->transform(&large, &largeOut));
    ASSERT_TRUE(object->transform(&large, &largeOut));
    ASSERT_TRUE(object->transform(&small, &smallOut));
    ASSERT_TRUE(object->transform(&large, &largeOut));
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(object->mapBuilds(), 5);
}

// A parameter record that cannot be had ends the construction; what was built, and the
// object's memory, is released.
TEST(VignettingMemory, FailedParameterRecordReleasesThePartlyBuiltObject)
{
    for (const int record : {1, 6, 12}) {
        SCOPED_TRACE("record " + std::to_string(record));
        const long before = liveBlocks;
        failingSkips = record - 1;
        failingSize = sizeof(Vignetting::param_info<float>);
        EXPECT_THROW(newFilterObject<Vignetting>(), std::bad_alloc);
        EXPECT_EQ(failingSize, 0u) << "the record was asked for";
        failingSize = 0;
        EXPECT_EQ(liveBlocks, before) << "nothing left behind";
    }
    FilterObject<Vignetting> whole;
    Tarnix::ParameterInfo info;
    EXPECT_TRUE(whole.params().getParameterInfo(11, &info));
}

} // namespace
