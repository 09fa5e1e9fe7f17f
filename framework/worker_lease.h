// The module's one worker pool, shared by the filter instances. Each instance holds
// a lease; the pool starts when a lease first asks for it and is joined when the
// last lease goes, so no worker outlives the last filter instance. Nothing of this
// runs at library load or unload.
#pragma once

#include "framework/worker_pool.h"

class WorkerLease {
public:
    WorkerLease();
    ~WorkerLease();
    WorkerLease(const WorkerLease&) = delete;
    WorkerLease& operator=(const WorkerLease&) = delete;

    // The shared pool, started on first use with one thread per processor the process
    // may use (the caller being one of them, up to maxPoolThreads); null when it cannot be
    // allocated, and the work then stays on the calling thread.
    WorkerPool* pool();

private:
    WorkerPool* shared = nullptr;
};

// The most threads a pool takes, on any machine: a bound beyond the core counts that
// bench/ has shown 4K frames to gain from.
inline constexpr unsigned maxPoolThreads = 16;

// Threads of a pool for this processor: its hardware threads, at least 1, at most
// maxPoolThreads.
unsigned poolThreadsFor(unsigned hardwareThreads);
