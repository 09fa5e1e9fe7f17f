// A fixed set of worker threads that run the bands of a job beside the thread that
// hands it in. Several callers may hand in jobs at once: each caller works on its
// own job's bands itself, so no job waits for another to finish. The pool holds a
// reference to the module for as long as its workers run the module's code.
#pragma once

#include "platform/thread.h"

#include <atomic>
#include <vector>

class WorkerPool {
public:
    // Runs one band; must not throw.
    using BandTask = void (*)(void* context, int band);
    // Starts a thread that runs body(pool), pool being the WorkerPool; the seam
    // through which tests make starts fail.
    using StartThread = platform::Thread (*)(void (*body)(void* pool), void* pool);

    static platform::Thread startThread(void (*body)(void* pool), void* pool);

    // Up to `workers` threads: one whose start fails (std::system_error, std::bad_alloc)
    // leaves the pool with those started before it, possibly none.
    explicit WorkerPool(unsigned workers, StartThread start = startThread);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Joins the workers; no job may be running.
    ~WorkerPool();

    // The workers and the calling thread.
    unsigned threads() const { return unsigned(workers.size()) + 1; }

    // task(context, band) for every band in 0 ... bands - 1, each exactly once, on the
    // workers and the calling thread; returns when all have finished. Allocates nothing.
    void run(int bands, BandTask task, void* context);

    template <class F>
    void forEachBand(int bands, F& f)
    {
        run(
            bands, [](void* context, int band) { (*static_cast<F*>(context))(band); }, &f);
    }

private:
    // A job's state lives in the pool, not with its caller: a worker that wakes late
    // still holds the slot while it finds no band left, and the caller need not wait
    // for it.
    struct Job {
        BandTask task = nullptr;
        void* context = nullptr;
        int bands = 0;
        std::atomic<int> claimed{0};
        std::atomic<int> finished{0};
        int holders = 0;     // the caller and the workers that took the job (under the lock)
        Job* next = nullptr; // in the list of jobs with bands to claim
    };
    // More jobs at once than this run on their callers' threads alone.
    static constexpr int jobSlots = 16;

    static void work(void* pool);
    // Runs bands of the job until none is left to claim.
    void runBands(Job& job);
    void unlink(Job& job);

    // First of the members, so that it is given back last: the module stays loaded
    // until every worker has been joined, even when the host unloads it early.
    platform::ModuleReference module;
    platform::Mutex mutex;
    platform::ConditionVariable jobsWaiting;
    platform::ConditionVariable bandsFinished;
    Job jobs[jobSlots];
    Job* first = nullptr; // jobs that may have bands to claim, oldest first
    bool stopping = false;
    std::vector<platform::Thread> workers;
};
