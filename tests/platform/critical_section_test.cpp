// Critical sections: recursive for their owner, exclusive against other threads.
#include "tests/platform/test_text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Probes from a new thread because a try by the owner would succeed and prove nothing. A
// successful probe leaves the section again, so the caller finds it as it was. The join puts the
// write of the result before its read.
bool otherThreadCanEnter(CRITICAL_SECTION& section)
{
    bool entered = false;
    std::thread other([&] {
        entered = TryEnterCriticalSection(&section) != FALSE;
        if (entered)
            LeaveCriticalSection(&section);
    });
    other.join();
    return entered;
}

TEST(CriticalSection, IsRecursiveForItsOwner)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // This successful try counts as a third entry, so three leaves are needed. After the two that
    // follow, one level is still held.
    EXPECT_TRUE(TryEnterCriticalSection(&section)) << "the owner enters again";
    EXPECT_FALSE(otherThreadCanEnter(section));
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherThreadCanEnter(section)) << "held until left as often as entered";
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherThreadCanEnter(section));
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, ExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&section);
                EnterCriticalSection(&section);
                // Read and write are separate steps on a plain long, so two threads inside at once
                // could lose an update and end below 80000.
                const long seen = counter;
                counter = seen + 1;
                // The inner leave must keep the section held, down from two levels to one.
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, NativeLayerIgnoresNull)
{
    if (!testingNativeLayer)
        GTEST_SKIP() << "Windows faults on a null section";
    InitializeCriticalSection(nullptr);
    EnterCriticalSection(nullptr);
    // With no section to own, the try must report failure.
    EXPECT_FALSE(TryEnterCriticalSection(nullptr));
    LeaveCriticalSection(nullptr);
    DeleteCriticalSection(nullptr);
}

} // namespace
