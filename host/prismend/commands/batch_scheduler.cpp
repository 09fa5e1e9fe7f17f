/*
 * Worker threads share one mutex-guarded state and repeatedly take a task, run it unlocked, then
 * store its result and wake the others. An input's frame travels from its Item to the worker and
 * back, while readyToFilter and toWrite hold the inputs due for a next step. A failed step sends
 * its input straight to finish, which releases its memory share and reports outcomes in input
 * order. The workers leave once every input is reported.
 */
#include "host/prismend/commands/batch_scheduler.h"

#include "host/session/errors.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace prismend {

namespace {

// Only finished is tested when choosing work; the queues decide the rest. A failure jumps there
// from reading, filtering or writing.
enum class Stage { waiting, reading, read, filtering, filtered, writing, finished };

// bytes keeps the amount charged at admission, so that finish subtracts exactly the same. The
// outcome waits here until all earlier inputs are done.
struct Item {
    Stage stage = Stage::waiting;
    Frame frame;
    uint64_t bytes = 0;
    BatchOutcome outcome;
};

// The outcome of a step that threw, with the status main() gives the same failure.
BatchOutcome failure(std::exception_ptr thrown)
{
    // std::bad_alloc must be caught before std::exception, its base, or it would be reported as a
    // module failure.
    try {
        std::rethrow_exception(thrown);
    } catch (const UsageError& error) {
        return {true, error.what(), 2};
    } catch (const ModuleError& error) {
        return {true, error.what(), 1};
    } catch (const std::bad_alloc&) {
        return {true, "out of memory", 1};
    } catch (const std::exception& error) {
        return {true, std::string("the module failed: ") + error.what(), 1};
    }
}

class Scheduler {
public:
    Scheduler(size_t count, const BatchSteps& steps, const BatchLimits& limits, const BatchReport& report)
            : items(count), steps(steps), limits(limits), report(report)
    {
        // Pushed in descending order so that object 0 is on top: three objects give 2, 1, 0, and
        // take pops 0 first.
        for (size_t object = std::max<size_t>(limits.filterObjects, 1); object-- > 0;)
            freeFilters.push_back(object);
    }

    int run()
    {
        // The calling thread counts as a worker: 8 workers and 3 inputs make 3 threads, two of
        // them started here. With no inputs it is 1, and work returns at once.
        const unsigned threads = unsigned(std::clamp<size_t>(limits.workers, 1, std::max<size_t>(items.size(), 1)));
        std::vector<std::thread> workers;
        try {
            for (unsigned i = 1; i < threads; ++i)
                workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // fewer threads than asked (a tight memory limit): the ones made do the work
        }
        work();
        for (std::thread& worker : workers)
            worker.join();
        return status;
    }

private:
    enum class Task { none, read, filter, write };

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            size_t input = 0, object = 0;
            const Task task = take(input, object);
            if (task == Task::none) {
                if (reported == items.size())
                    return;
                wake.wait(lock);
                continue;
            }
            Item& item = items[input];
            // Moved out under the lock; from here until the lock is retaken, this worker alone
            // owns the frame. The item reference stays valid because items is never resized.
            Frame frame = std::move(item.frame);
            lock.unlock();
            BatchOutcome outcome;
            try {
                switch (task) {
                case Task::read:
                    frame = steps.read(input);
                    break;
                case Task::filter:
                    frame = steps.filter(input, object, std::move(frame));
                    break;
                case Task::write:
                    steps.write(input, std::move(frame));
                    frame = Frame();
                    break;
                case Task::none:
                    break;
                }
            } catch (...) {
                outcome = failure(std::current_exception());
                // Dropped before finish gives the bytes back to the budget, so a newly admitted
                // input does not overlap with this frame.
                frame = Frame();
            }
            lock.lock();
            // Returned after a failed filter step too; otherwise the pool would shrink and the
            // remaining inputs could wait forever.
            if (task == Task::filter)
                freeFilters.push_back(object);
            if (outcome.failed || task == Task::write) {
                item.outcome = std::move(outcome);
                finish(input);
            } else {
                item.frame = std::move(frame);
                item.stage = task == Task::read ? Stage::read : Stage::filtered;
                if (task == Task::read)
                    readyToFilter.insert(input);
                if (task == Task::filter)
                    toWrite.push_back(input);
            }
            // Everyone is woken, since one step can open several tasks, and the last report must
            // let all the sleepers leave.
            wake.notify_all();
        }
    }

    // The next task by priority: the filter (the stage that spreads over the workers
    // least), then a write (which frees memory), then admitting the next input.
    Task take(size_t& input, size_t& object)
    {
        // Inputs that failed to read never reach the filter; without this skip a single object
        // would wait for them endlessly.
        while (nextFilter < items.size() && items[nextFilter].stage == Stage::finished)
            ++nextFilter;
        // One object takes the pictures in input order, as a stream; several take whichever
        // is read first, so that no slow read holds the others up.
        const bool inOrder = limits.filterObjects <= 1;
        if (!freeFilters.empty() && !readyToFilter.empty() && (!inOrder || *readyToFilter.begin() == nextFilter)) {
            object = freeFilters.back();
            freeFilters.pop_back();
            input = *readyToFilter.begin();
            readyToFilter.erase(readyToFilter.begin());
            if (inOrder)
                ++nextFilter;
            items[input].stage = Stage::filtering;
            return Task::filter;
        }
        if (!toWrite.empty()) {
            input = toWrite.front();
            toWrite.pop_front();
            items[input].stage = Stage::writing;
            return Task::write;
        }
        if (nextRead < items.size()) {
            const uint64_t bytes = steps.bytesInFlight(nextRead);
            // With a budget of 100 and 60 used, an input of 50 waits, as 110 is too much. With
            // nothing in flight even one of 500 enters, so a huge picture cannot stall the batch.
            if (inFlight == 0 || (inFlight < limits.maxInFlight && used + bytes <= limits.memoryBudget)) {
                input = nextRead++;
                items[input].stage = Stage::reading;
                items[input].bytes = bytes;
                used += bytes;
                ++inFlight;
                return Task::read;
            }
        }
        return Task::none;
    }

    void finish(size_t input)
    {
        Item& item = items[input];
        item.stage = Stage::finished;
        used -= item.bytes;
        --inFlight;
        // If inputs 1 and 2 finish before 0, nothing is reported until 0 does, then all three are
        // in one pass. The report runs with the mutex held, so a slow one delays every worker.
        while (reported < items.size() && items[reported].stage == Stage::finished) {
            const BatchOutcome& outcome = items[reported].outcome;
            status = std::max(status, outcome.status);
            report(reported, outcome);
            items[reported].outcome = BatchOutcome();
            ++reported;
        }
    }

    std::vector<Item> items;
    const BatchSteps& steps;
    const BatchLimits& limits;
    const BatchReport& report;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<size_t> toWrite;
    std::vector<size_t> freeFilters;
    std::set<size_t> readyToFilter; // read, waiting for a filter object
    // The first input not yet admitted, the next one due at a single filter object, the count
    // reported, and the count admitted but unfinished.
    size_t nextRead = 0, nextFilter = 0, reported = 0, inFlight = 0;
    uint64_t used = 0;
    int status = 0;
};

} // namespace

int runBatch(size_t count, const BatchSteps& steps, const BatchLimits& limits, const BatchReport& report)
{
    return Scheduler(count, steps, limits, report).run();
}

} // namespace prismend
