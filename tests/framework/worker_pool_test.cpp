/*
 * Tests how a frame is cut into bands of rows and how a shared pool of threads runs them. The pool
 * tests count band runs with atomics, since bands run on several threads at once, and cover failed
 * thread starts and two jobs at the same time. The band tests check the arithmetic alone, without
 * threads. The lease tests check that holders share one pool and that its size follows the
 * processors the process may use.
 */
#include "framework/row_bands.h"
#include "framework/worker_lease.h"
#include "framework/worker_pool.h"
#include "platform/process_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::string poolCase(unsigned workers, int bands)
{
    return std::to_string(workers) + " workers, " + std::to_string(bands) + " bands";
}

TEST(WorkerPool, RunsEveryBandExactlyOnce)
{
    // With 0 workers the calling thread does everything, which is why threads() is one more than
    // the number of workers.
    for (unsigned workers : {0u, 1u, 2u, 7u}) {
        WorkerPool pool(workers);
        EXPECT_EQ(pool.threads(), workers + 1);
        for (int bands : {0, 1, 2, 3, 16, 61, 1000}) {
            std::vector<std::atomic<int>> runs(size_t(bands > 0 ? bands : 0));
            auto task = [&](int band) { runs[size_t(band)].fetch_add(1); };
            // Repeated, so that a job follows one whose workers are still leaving.
            for (int round = 0; round < 3; ++round)
                pool.forEachBand(bands, task);
            // Three rounds give 3 runs per band. A lost band would show less and a band handed out
            // twice would show more.
            for (int band = 0; band < bands; ++band)
                ASSERT_EQ(runs[size_t(band)].load(), 3) << poolCase(workers, bands) << ", band " << band;
        }
    }
}

// Thread starts that fail after the first `startsLeft`: the pool keeps those started.
std::atomic<int> startsLeft{0};
platform::Thread startSome(void (*body)(void*), void* pool)
{
    // fetch_sub returns the value before the subtraction. With startsLeft at 1, the first call
    // sees 1 and starts a thread, and the second sees 0 and throws.
    if (startsLeft.fetch_sub(1) <= 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return WorkerPool::startThread(body, pool);
}

TEST(WorkerPool, AThreadThatFailsToStartLeavesThePoolWithThoseStartedBefore)
{
    for (int started : {0, 1, 3}) {
        startsLeft = started;
        // Six workers are asked for but fewer start. The exception must stay inside the
        // constructor, and the pool must still finish all 40 bands, even with the calling thread
        // alone.
        WorkerPool pool(6, startSome);
        EXPECT_EQ(pool.threads(), unsigned(started) + 1) << started << " started";
        std::atomic<int> runs{0};
        auto task = [&](int) { runs.fetch_add(1); };
        pool.forEachBand(40, task);
        EXPECT_EQ(runs.load(), 40) << started << " started";
    }
}

// The first job's bands wait until the second job has returned, so the second
// caller must finish its whole job while the first still holds every worker it got.
TEST(WorkerPool, AJobHandedInWhileAnotherRunsDoesNotWaitForIt)
{
    WorkerPool pool(3);
    std::atomic<bool> secondDone{false};
    std::atomic<bool> firstTimedOut{false};
    std::atomic<int> firstStarted{0};
    auto slowBand = [&](int) {
        firstStarted.fetch_add(1);
        // The limit turns a deadlock into a failed check: if the second job did wait for the
        // first, the bands would give up after 20 seconds and set firstTimedOut.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!secondDone.load()) {
            if (std::chrono::steady_clock::now() > limit) {
                firstTimedOut = true;
                return;
            }
            std::this_thread::yield();
        }
    };
    std::thread first([&] { pool.forEachBand(8, slowBand); });
    // The second job may only be handed in once a band of the first is running, or the two might
    // not overlap.
    while (firstStarted.load() == 0)
        std::this_thread::yield();
    std::atomic<int> secondRuns{0};
    auto quickBand = [&](int) { secondRuns.fetch_add(1); };
    pool.forEachBand(12, quickBand);
    // Set only after the second job has returned. This lets the slow bands go, so it must come
    // before the join.
    secondDone = true;
    first.join();
    EXPECT_EQ(secondRuns.load(), 12);
    EXPECT_FALSE(firstTimedOut.load()) << "the second job waited for the first";
}

TEST(RowBands, BandsCoverEveryRowOnceInOrder)
{
    for (int32_t height : {2, 3, 7, 60, 61, 1080, 2160})
        for (unsigned threads : {2u, 3u, 15u, 16u}) {
            // A width of 4000 and a split limit of 1 pixel keep the size rule out of the way, so
            // only the row and thread counts shape the result.
            const int bands = bandCount(threads, 4000, height, 1);
            EXPECT_LE(bands, height) << height << " rows, " << threads << " threads";
            EXPECT_LE(bands, int(threads) * bandsPerThread);
            int32_t next = 0;
            for (int band = 0; band < bands; ++band) {
                const RowRange rows = bandRows(band, bands, height);
                // Each band must begin where the last one ended, which rules out gaps and
                // overlaps; the next check rules out empty bands.
                ASSERT_EQ(rows.begin, next) << height << " rows, band " << band << " of " << bands;
                ASSERT_LT(rows.begin, rows.end) << height << " rows, band " << band << " of " << bands;
                next = rows.end;
            }
            EXPECT_EQ(next, height) << height << " rows, " << threads << " threads";
        }
}

TEST(RowBands, SmallFramesAndOneThreadStayWhole)
{
    // 100 x 100 is 10000 pixels, so a limit of 10001 keeps the frame whole and 10000 splits it
    // into 60 bands, four for each of 15 threads. Five rows give at most 5 bands, and a width of
    // zero or less gives 1 even with a limit of 0.
    struct Case {
        unsigned threads;
        int32_t width, height;
        size_t minSplitPixels;
        int bands;
    } cases[] = {
        {15, 100, 100, 10001, 1}, {15, 100, 100, 10000, 60}, {1, 4000, 4000, 1, 1}, {15, 4000, 1, 1, 1},
        {15, 0, 100, 0, 1},       {15, -5, 100, 0, 1},       {4, 9, 5, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bandCount(c.threads, c.width, c.height, c.minSplitPixels), c.bands)
            << c.threads << " threads, " << c.width << " x " << c.height << ", split from " << c.minSplitPixels;
}

TEST(RowBands, RowsWithinAFrame)
{
    // Both ends are clamped to the frame. A range that lies outside or runs backwards becomes
    // empty instead of negative: {12, 20} of 10 rows gives {10, 10} and {8, 3} gives {3, 3}. A
    // height below zero counts as no rows.
    struct Case {
        RowRange rows;
        int32_t height;
        RowRange within;
    } cases[] = {
        {allRows, 10, {0, 10}}, {{3, 7}, 10, {3, 7}},     {{3, 70}, 10, {3, 10}}, {{-4, 2}, 10, {0, 2}},
        {{8, 3}, 10, {3, 3}},   {{12, 20}, 10, {10, 10}}, {allRows, 0, {0, 0}},   {allRows, -3, {0, 0}},
    };
    for (const Case& c : cases) {
        const RowRange r = rowsWithin(c.rows, c.height);
        EXPECT_TRUE(r.begin == c.within.begin && r.end == c.within.end)
            << "[" << c.rows.begin << ", " << c.rows.end << ") of " << c.height << ": [" << r.begin << ", " << r.end
            << ")";
    }
}

TEST(WorkerLease, ThreadsFollowTheProcessorUpToTheCap)
{
    EXPECT_EQ(poolThreadsFor(0), 1u); // unknown
    EXPECT_EQ(poolThreadsFor(1), 1u);
    EXPECT_EQ(poolThreadsFor(15), 15u);
    // Above the cap, more processors add no more threads.
    EXPECT_EQ(poolThreadsFor(maxPoolThreads + 50), maxPoolThreads);
}

TEST(WorkerLease, LeasesShareOnePoolStartedOnFirstUse)
{
    WorkerLease first;
    WorkerPool* pool;
    {
        WorkerLease second;
        pool = second.pool();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->threads(), poolThreadsFor(platform::usableProcessorCount()));
        EXPECT_EQ(first.pool(), pool);
    }
    // The first lease still holds the pool: it runs.
    std::atomic<int> runs{0};
    auto task = [&](int) { runs.fetch_add(1); };
    first.pool()->forEachBand(30, task);
    EXPECT_EQ(runs.load(), 30);
}

// Under a CPU set narrower than the machine (taskset, a container's cpuset) the pool
// takes one thread per processor of the set, the calling thread being one.
TEST(WorkerLease, ThreadsFollowTheProcessorsTheProcessMayUse)
{
    const unsigned usable = platform::usableProcessorCount();
    ASSERT_GE(usable, 1u);
    for (unsigned count : {1u, 2u, 3u}) {
        if (count > usable)
            break;
        // Declared before the lease, so it is destroyed after it: the pool is given up while the
        // restriction still holds, and the next round starts a pool for its own count.
        const ProcessorRestriction restriction(count);
        ASSERT_TRUE(restriction.applied()) << count << " processors";
        EXPECT_EQ(platform::usableProcessorCount(), count);
        WorkerLease lease;
        WorkerPool* pool = lease.pool();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->threads(), count) << "the pool of a process kept to " << count << " processors";
    }
    // The restrictions ended with their rounds, so the full count must be back for the tests that
    // follow.
    EXPECT_EQ(platform::usableProcessorCount(), usable) << "the processors given back";
}

} // namespace
