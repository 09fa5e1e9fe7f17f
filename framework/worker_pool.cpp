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

int WorkerPool::claim(Job& job)
{
    const int band = job.claimed++;
    if (job.claimed == job.bands)
        unlink(job);
    return band;
}

void WorkerPool::work(WorkerPool& pool)
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.jobsWaiting.wait(lock, [&] { return pool.stopping || pool.first; });
        if (!pool.first)
            return;
        Job& job = *pool.first;
        const int band = pool.claim(job);
        lock.unlock();
        job.task(job.context, band);
        lock.lock();
        // The job lives on its caller's stack until the caller sees this count.
        if (++job.finished == job.bands)
            pool.bandsFinished.notify_all();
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
    std::unique_lock<std::mutex> lock(mutex);
    Job** last = &first;
    while (*last)
        last = &(*last)->next;
    *last = &job;
    jobsWaiting.notify_all();
    while (job.claimed < job.bands) {
        const int band = claim(job);
        lock.unlock();
        task(context, band);
        lock.lock();
        ++job.finished;
    }
    bandsFinished.wait(lock, [&] { return job.finished == job.bands; });
}
