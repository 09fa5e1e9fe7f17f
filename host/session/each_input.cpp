/*
 * Hands out input indices from one locked counter to the calling thread and its helpers, keeps
 * what each step throws, and rethrows only after joining.
 */
#include "host/session/each_input.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace prismend {

void forEachInput(size_t count, unsigned workers, const std::function<void(size_t input)>& step)
{
    // One slot per input, sized before any thread starts, so workers store failures without the
    // lock.
    std::vector<std::exception_ptr> failures(count);
    std::mutex mutex;
    size_t next = 0;
    const auto work = [&] {
        for (;;) {
            size_t input = 0;
            {
                std::lock_guard lock(mutex);
                if (next == count)
                    return;
                input = next++;
            }
            try {
                step(input);
            } catch (...) {
                // An exception leaving a thread's function would end the process; caught here, the
                // worker goes on to the next input.
                failures[input] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        // Starts at 1 because the caller works too: 4 workers for 10 inputs make 3 threads.
        for (unsigned i = 1; i < std::min<size_t>(workers, count); ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // fewer threads than asked: the ones made do the work
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// hardware_concurrency may answer 0 when the number is unknown.
unsigned hardwareWorkers() { return std::max(1u, std::thread::hardware_concurrency()); }

} // namespace prismend
