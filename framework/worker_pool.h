// A fixed set of worker threads that run the bands of a job beside the thread that
// hands it in. Several callers may hand in jobs at once: each caller works on its
// own job's bands itself, so no job waits for another to finish.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // Runs one band; must not throw.
    using BandTask = void (*)(void* context, int band);
    // Starts a thread that runs body(pool); the seam through which tests make starts fail.
    using StartThread = std::thread (*)(void (*body)(WorkerPool&), WorkerPool& pool);

    static std::thread startThread(void (*body)(WorkerPool&), WorkerPool& pool);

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
        run(bands, [](void* context, int band) { (*static_cast<F*>(context))(band); }, &f);
    }

private:
    // Lives on the stack of the run() that hands it in, until every band is finished
    // and no worker holds it.
    struct Job {
        BandTask task;
        void* context;
        int bands;
        std::atomic<int> claimed{0};
        int helpers = 0; // workers between taking the job and leaving it (under the lock)
        Job* next = nullptr;
    };

    static void work(WorkerPool& pool);
    // Runs bands of the job until none is left to claim.
    static void runBands(Job& job);
    void unlink(Job& job);

    std::mutex mutex;
    std::condition_variable jobsWaiting;
    std::condition_variable helpersLeft;
    Job* first = nullptr; // jobs that may have bands to claim, oldest first
    bool stopping = false;
    std::vector<std::thread> workers;
};
