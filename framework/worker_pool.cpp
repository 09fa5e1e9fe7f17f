#include "framework/worker_pool.h"

#include <new>
#include <system_error>

std::thread WorkerPool::startThread(void (*body)(WorkerPool&), WorkerPool& pool)
{
    return std::thread(body, std::ref(pool));
}

WorkerPool::WorkerPool(unsigned count, StartThread start)
{
    try {
        workers.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            workers.push_back(start(work, *this));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    jobsWaiting.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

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
    for (int band; (band = job.claimed.fetch_add(1, std::memory_order_relaxed)) < job.bands;)
        job.task(job.context, band);
}

void WorkerPool::work(WorkerPool& pool)
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.jobsWaiting.wait(lock, [&] { return pool.stopping || pool.first; });
        if (!pool.first)
            return;
        Job& job = *pool.first;
        ++job.helpers;
        lock.unlock();
        runBands(job);
        lock.lock();
        // Every band is claimed: the job takes no more helpers.
        if (pool.first == &job)
            pool.first = job.next;
        if (--job.helpers == 0)
            pool.helpersLeft.notify_all();
    }
}

void WorkerPool::run(int bands, BandTask task, void* context)
{
    if (bands <= 0)
        return;
    if (workers.empty() || bands == 1) {
        for (int band = 0; band < bands; ++band)
            task(context, band);
        return;
    }
    Job job{task, context, bands};
    {
        std::lock_guard<std::mutex> lock(mutex);
        Job** last = &first;
        while (*last)
            last = &(*last)->next;
        *last = &job;
    }
    jobsWaiting.notify_all();
    runBands(job);
    // The claimed bands are finished once every helper has left the job: a helper
    // leaves only after the band it claimed.
    std::unique_lock<std::mutex> lock(mutex);
    unlink(job);
    helpersLeft.wait(lock, [&] { return job.helpers == 0; });
}
