// An allocation failure while the exponent table is built reaches the caller of
// computeGainMap, and the next call builds the table afresh. The global operator new
// of this test program fails once, for the table's size only.
#include "filters/vignetting/gain_map.h"
#include "framework/correctly_rounded.h"
#include "tests/support/counting_allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vignetting;

TEST(ExponentTable, FailedBuildIsRepeatedByTheNextCall)
{
    std::vector<int32_t> map(4 * 4, -7);
    counting_allocator::failSized(sizeof(ExponentTable), sizeof(ExponentTable));
    EXPECT_THROW(computeGainMap(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 4, 4, map.data()), std::bad_alloc);
    EXPECT_FALSE(counting_allocator::sizedFailurePending()) << "the table was not allocated";
    EXPECT_EQ(map, std::vector<int32_t>(4 * 4, -7)) << "nothing written by the failed build";

    computeGainMap(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 4, 4, map.data());
    EXPECT_EQ(map[2 * 4 + 2], 255) << "centre";
    EXPECT_EQ(map[0], 510) << "corner";
    const ExponentTable& table = exponentTable();
    for (int l = 0; l < 256; ++l)
        for (int k = 0; k < 255; ++k)
            ASSERT_EQ(table[l][k], correctly_rounded::pow(float(l) / 255.0f, float(k + 1) / 100.0f))
                << "row " << l << ", column " << k;
}
