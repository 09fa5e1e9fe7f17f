// A fixed set of worker threads that run the bands of a job beside the thread that
// hands it in. Several callers may hand in jobs at once: each caller works on its
// own job's bands itself, so no job waits for another to finish.
#pragma once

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
    struct Job {
        BandTask task;
        void* context;
        int bands;
        int claimed = 0;
        int finished = 0;
        Job* next = nullptr;
    };

    static void work(WorkerPool& pool);
    void unlink(Job& job);
    // Claims the next band of job under the lock, unlinking the job when it has no more.
    int claim(Job& job);

    std::mutex mutex;
    std::condition_variable jobsWaiting;
    std::condition_variable bandsFinished;
    Job* first = nullptr; // jobs with bands not yet claimed, oldest first
    bool stopping = false;
    std::vector<std::thread> workers;
};
