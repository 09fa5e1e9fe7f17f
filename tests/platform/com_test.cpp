// The small COM pieces: the task allocator and IID_IUnknown.
#include "tests/platform/test_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writing the block through its last byte shows that all 64 bytes are usable; freeing null must
// simply return.
TEST(CoTaskMem, AllocatesWritableMemoryAndFreesNull)
{
    auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(64));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, 64);
    EXPECT_EQ(block[63], 0xA5);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

TEST(Guids, IUnknownHasItsWellKnownValue)
{
    // The last eight bytes form an array, so their order ignores endianness.
    const IID expected = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    EXPECT_TRUE(IsEqualGUID(IID_IUnknown, expected));
}

} // namespace
