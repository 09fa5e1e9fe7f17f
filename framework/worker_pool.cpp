/*
 * Runs a job's bands on the calling thread and the pool's workers together. run puts a job into a
 * free slot and appends it to the list at `first`; workers take the head of the list, and all
 * participants claim band numbers from one atomic counter. The mutex guards the list, the holder
 * counts and the stop flag, while tasks run outside it.
 */
#include "framework/worker_pool.h"

#include <new>
#include <system_error>

platform::Thread WorkerPool::startThread(void (*body)(void*), void* pool)
{
    return platform::Thread::start(body, pool);
}

WorkerPool::WorkerPool(unsigned count, StartThread start)
{
    // If a thread cannot be started, the pool keeps those it has; with none, run does the bands on
    // the caller.
    try {
        workers.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            workers.push_back(start(work, this));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<platform::Mutex> lock(mutex);
        stopping = true;
    }
    jobsWaiting.notify_all();
    for (platform::Thread& worker : workers)
        worker.join();
}

// Does nothing when a worker has already taken the job off the list.
void WorkerPool::unlink(Job& job)
{
    for (Job** link = &first; *link; link = &(*link)->next)
        if (*link == &job) {
            *link = job.next;
            return;
        }
}

void WorkerPool::runBands(Job& job)
{
    // fetch_add hands each band to one thread. With 3 bands and two threads, 0, 1 and 2 are run,
    // and the later claims 3 and 4 end the loops.
    for (int band; (band = job.claimed.fetch_add(1, std::memory_order_relaxed)) < job.bands;) {
        job.task(job.context, band);
        if (job.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == job.bands) {
            // Under the lock, so that the caller cannot miss it between its check and its wait.
            {
                std::lock_guard<platform::Mutex> lock(mutex);
            }
            bandsFinished.notify_all();
        }
    }
}

void WorkerPool::work(void* context)
{
    WorkerPool& pool = *static_cast<WorkerPool*>(context);
    std::unique_lock<platform::Mutex> lock(pool.mutex);
    for (;;) {
        pool.jobsWaiting.wait(lock, [&] { return pool.stopping || pool.first; });
        // Tested instead of `stopping`, so listed jobs are still worked off before the thread
        // ends.
        if (!pool.first)
            return;
        Job& job = *pool.first;
        // A held slot is not reused, so the job's fields stay valid while this worker runs without
        // the lock.
        ++job.holders;
        lock.unlock();
        pool.runBands(job);
        lock.lock();
        // Every band is claimed: the job takes no more workers.
        if (pool.first == &job)
            pool.first = job.next;
        --job.holders;
    }
}

void WorkerPool::run(int bands, BandTask task, void* context)
{
    if (bands <= 0)
        return;
    Job* job = nullptr;
    if (!workers.empty() && bands > 1) {
        std::lock_guard<platform::Mutex> lock(mutex);
        for (Job& slot : jobs)
            if (slot.holders == 0) {
                job = &slot;
                break;
            }
        if (job) {
            job->task = task;
            job->context = context;
            job->bands = bands;
            job->claimed.store(0, std::memory_order_relaxed);
            job->finished.store(0, std::memory_order_relaxed);
            // The caller's own hold, released at the end of run.
            job->holders = 1;
            job->next = nullptr;
            Job** last = &first;
            while (*last)
                last = &(*last)->next;
            *last = job;
        }
    }
    // Reached with a single band, no workers or no free slot: the caller runs the bands in order.
    if (!job) {
        for (int band = 0; band < bands; ++band)
            task(context, band);
        return;
    }
    jobsWaiting.notify_all();
    runBands(*job);
    std::unique_lock<platform::Mutex> lock(mutex);
    // The acquire load pairs with the release in runBands, making the bands' writes visible to the
    // caller.
    bandsFinished.wait(lock, [&] { return job->finished.load(std::memory_order_acquire) == bands; });
    unlink(*job);
    --job->holders;
}
