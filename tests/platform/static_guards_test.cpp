// The Windows module's guards of function-local statics, linked into this program so
// that its statics go through them: one construction however many threads arrive
// first, and a construction that throws is tried again by the next caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> slowConstructions{0};

struct Slow {
    Slow()
    {
        ++slowConstructions;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

const Slow* slowInstance()
{
    static const Slow instance;
    return &instance;
}

TEST(StaticGuards, ConcurrentFirstCallersWaitForTheOneConstruction)
{
    std::atomic<bool> go{false};
    std::vector<const Slow*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = slowInstance();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(slowConstructions.load(), 1);
    for (const Slow* s : seen)
        EXPECT_EQ(s, slowInstance());
}

std::atomic<int> attempts{0};

struct FailsFirst {
    FailsFirst()
    {
        if (++attempts == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // others arrive and wait
            throw std::runtime_error("first construction fails");
        }
    }
};

const FailsFirst* failsFirstInstance()
{
    static const FailsFirst instance;
    return &instance;
}

TEST(StaticGuards, AConstructionThatThrowsIsTriedAgainByTheNextCaller)
{
    std::atomic<int> failures{0};
    std::vector<const FailsFirst*> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                seen[i] = failsFirstInstance();
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(attempts.load(), 2) << "one failed construction, one that succeeded";
    for (const FailsFirst* s : seen) {
        if (s) {
            EXPECT_EQ(s, failsFirstInstance());
        }
    }
}

} // namespace
