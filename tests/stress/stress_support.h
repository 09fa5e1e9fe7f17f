// Helpers of the stress tests: a start line that lets threads go at one moment,
// bounds on how long a stress runs, and the shapes of their frames.
#pragma once

#include "host/ombrel/frame_buffer.h"
#include "tests/support/frames.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace stress {

// Threads wait at the line until every one of them has arrived, then all go at once.
class StartLine {
public:
    explicit StartLine(int threads) : waiting(threads) {}

    void arriveAndWait()
    {
        waiting.fetch_sub(1, std::memory_order_acq_rel);
        while (waiting.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> waiting;
};

// A run ends at its time limit or after its number of rounds, whichever comes first.
class Bound {
public:
    Bound(std::chrono::milliseconds limit, long rounds) : end(std::chrono::steady_clock::now() + limit), rounds(rounds)
    {}

    bool goOn(long round) const { return round < rounds && std::chrono::steady_clock::now() < end; }

private:
    std::chrono::steady_clock::time_point end;
    long rounds;
};

struct FrameShape {
    GUID subtype;
    int32_t width;
    int32_t height;
};

} // namespace stress
