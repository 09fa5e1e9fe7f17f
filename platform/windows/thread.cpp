/*
 * Builds the threads, locks and waits on kernel32 objects. Thread::start() hands body and context
 * to the new thread in a heap record that the thread frees, and join() closes the handle for the
 * destructor and move assignment too.
 */
#include "platform/thread.h"

#include <bit>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

namespace platform {

namespace {

struct Start {
    void (*body)(void*);
    void* context;
};

DWORD WINAPI threadEntry(LPVOID parameter)
{
    // Copied and freed before the body runs, so the record is gone even if the body never returns.
    const Start start = *static_cast<Start*>(parameter);
    delete static_cast<Start*>(parameter);
    start.body(start.context);
    return 0;
}

} // namespace

Thread::Thread(Thread&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        // Waits for the thread held so far, whose handle would otherwise be lost.
        join();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

Thread::~Thread() { join(); }

Thread Thread::start(void (*body)(void*), void* context)
{
    Start* start = new Start{body, context};
    Thread thread;
    thread.handle = CreateThread(nullptr, 0, threadEntry, start, 0, nullptr);
    if (!thread.handle) {
        // Read before the delete, which could change it.
        const DWORD error = GetLastError();
        delete start;
        throw std::system_error(int(error), std::system_category(), "CreateThread");
    }
    return thread;
}

bool Thread::joinable() const { return handle != nullptr; }

void Thread::join()
{
    if (!handle)
        return;
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    handle = nullptr;
}

unsigned usableProcessorCount()
{
    DWORD_PTR process = 0, system = 0;
    // Counts the set bits: a mask of 0x0B gives 3.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::popcount(uint64_t(process)));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? unsigned(info.dwNumberOfProcessors) : 1u;
}

void Mutex::lock() { AcquireSRWLockExclusive(&lock_); }

bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }

void Mutex::unlock() { ReleaseSRWLockExclusive(&lock_); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock)
{
    // Gives up the mutex while asleep and holds it again on return, so `lock` remains its owner.
    SleepConditionVariableSRW(&variable, &lock.mutex()->lock_, INFINITE, 0);
}

void ConditionVariable::notify_one() { WakeConditionVariable(&variable); }

void ConditionVariable::notify_all() { WakeAllConditionVariable(&variable); }

} // namespace platform
