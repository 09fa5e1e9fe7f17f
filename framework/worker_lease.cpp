/*
 * Counts the living leases and keeps one pool for them, both under leaseMutex. The pool is created
 * by the first pool() call that finds none and deleted with the last lease.
 */
#include "framework/worker_lease.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

platform::Mutex leaseMutex;
unsigned leases = 0;
WorkerPool* sharedPool = nullptr;

} // namespace

unsigned poolThreadsFor(unsigned hardwareThreads) { return std::clamp(hardwareThreads, 1u, maxPoolThreads); }

WorkerLease::WorkerLease()
{
    std::lock_guard<platform::Mutex> lock(leaseMutex);
    ++leases;
}

WorkerLease::~WorkerLease()
{
    WorkerPool* last = nullptr;
    {
        std::lock_guard<platform::Mutex> lock(leaseMutex);
        if (--leases == 0) {
            last = sharedPool;
            sharedPool = nullptr;
        }
    }
    // sharedPool is already null, so a new lease can start another pool while this one joins.
    delete last; // joins its workers, outside the lock
}

WorkerPool* WorkerLease::pool()
{
    if (shared)
        return shared;
    std::lock_guard<platform::Mutex> lock(leaseMutex);
    if (!sharedPool) {
        // The calling thread is one of the pool's threads.
        const unsigned workers = poolThreadsFor(platform::usableProcessorCount()) - 1;
        sharedPool = new (std::nothrow) WorkerPool(workers);
    }
    // After a failed allocation this stays null, and the next call tries again.
    shared = sharedPool;
    return shared;
}
