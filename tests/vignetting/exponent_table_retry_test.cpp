// An allocation failure while the exponent table is built reaches the caller of
// computeGainMap, and the next call builds the table afresh. The global operator new
// of this test program fails once, for the table's size only.
#include "filters/vignetting/gain_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

using namespace vignetting;

namespace {
std::atomic<bool> failTableAllocation{false};

void* allocate(std::size_t size)
{
    if (size == sizeof(ExponentTable) && failTableAllocation.exchange(false))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(ExponentTable, FailedBuildIsRepeatedByTheNextCall)
{
    std::vector<int32_t> map(4 * 4, -7);
    failTableAllocation = true;
    EXPECT_THROW(computeGainMap(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 4, 4, map.data()), std::bad_alloc);
    EXPECT_FALSE(failTableAllocation) << "the table was not allocated";
    EXPECT_EQ(map, std::vector<int32_t>(4 * 4, -7)) << "nothing written by the failed build";

    computeGainMap(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 4, 4, map.data());
    EXPECT_EQ(map[2 * 4 + 2], 255) << "centre";
    EXPECT_EQ(map[0], 510) << "corner";
    const ExponentTable& table = exponentTable();
    for (int l = 0; l < 256; ++l)
        for (int k = 0; k < 255; ++k)
            ASSERT_EQ(table[l][k], std::pow(float(l) / 255.0f, float(k + 1) / 100.0f)) << "row " << l << ", column " << k;
}
