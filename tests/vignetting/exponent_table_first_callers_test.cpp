// Threads that ask for the exponent table at the same moment, before anyone has:
// one builds it, all get the same complete table.
#include "filters/vignetting/gain_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vignetting;

TEST(ExponentTable, ConcurrentFirstCallersShareOneCompleteTable)
{
    constexpr int threads = 8;
    std::atomic<bool> go{false};
    std::vector<const ExponentTable*> seen(threads, nullptr);
    std::vector<float> lastEntry(threads, 0.0f);
    std::vector<std::thread> callers;
    for (int i = 0; i < threads; ++i)
        callers.emplace_back([&, i] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            const ExponentTable& table = exponentTable();
            seen[i] = &table;
            lastEntry[i] = table[255][254]; // written last by the builder
        });
    go.store(true, std::memory_order_release);
    for (std::thread& caller : callers)
        caller.join();

    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(seen[i], &exponentTable()) << "thread " << i;
        EXPECT_EQ(lastEntry[i], 1.0f) << "thread " << i;
    }
}
