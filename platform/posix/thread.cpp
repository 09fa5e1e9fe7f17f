#include "platform/thread.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace platform {

Thread::Thread(Thread&& other) noexcept : thread(std::move(other.thread)) {}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        join();
        thread = std::move(other.thread);
    }
    return *this;
}

Thread::~Thread() { join(); }

Thread Thread::start(void (*body)(void*), void* context)
{
    Thread started;
    started.thread = std::thread(body, context);
    return started;
}

bool Thread::joinable() const { return thread.joinable(); }

void Thread::join()
{
    if (thread.joinable())
        thread.join();
}

unsigned usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    // Fails only where the machine has more processors than the mask holds.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

void Mutex::lock() { mutex.lock(); }

bool Mutex::try_lock() { return mutex.try_lock(); }

void Mutex::unlock() { mutex.unlock(); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock)
{
    // The caller's lock keeps the mutex; this one only lends it to the wait.
    std::unique_lock<std::mutex> held(lock.mutex()->mutex, std::adopt_lock);
    variable.wait(held);
    held.release();
}

void ConditionVariable::notify_one() { variable.notify_one(); }

void ConditionVariable::notify_all() { variable.notify_all(); }

} // namespace platform
