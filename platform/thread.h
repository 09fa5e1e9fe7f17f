// Threads, a mutex and a condition variable for the module's own workers, the
// processors they may use, and a reference that keeps the module loaded. On Windows
// they are kernel32's: the C++ runtime's std::thread and std::condition_variable go
// through the statically linked winpthread, which gives every thread that uses them a
// record that is never freed when the module is unloaded. Natively they are the
// standard library's.
#pragma once

#include <mutex>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <condition_variable>
#include <thread>
#endif

namespace platform {

// A started thread, joined by join() or at the latest by the destructor.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Runs body(context) on a new thread; throws std::system_error when the system
    // starts none, std::bad_alloc when memory runs out.
    static Thread start(void (*body)(void* context), void* context);

    bool joinable() const;
    // Waits for the thread to end; nothing when not joinable.
    void join();

private:
#ifdef _WIN32
    HANDLE handle = nullptr;
#else
    std::thread thread;
#endif
};

// Meets the standard's Lockable, for std::lock_guard and std::unique_lock; needs
// nothing released, so one at namespace scope costs nothing at unload.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    friend class ConditionVariable;
#ifdef _WIN32
    SRWLOCK lock_ = SRWLOCK_INIT;
#else
    std::mutex mutex;
#endif
};

class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // The lock must hold its mutex; it holds it again on return, which may be spurious.
    void wait(std::unique_lock<Mutex>& lock);
    template <class Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready)
    {
        while (!ready())
            wait(lock);
    }
    void notify_one();
    void notify_all();

private:
#ifdef _WIN32
    CONDITION_VARIABLE variable = CONDITION_VARIABLE_INIT;
#else
    std::condition_variable variable;
#endif
};

// The processors that threads started from the calling thread may run on: its
// affinity mask natively, the process's affinity mask on Windows; at least 1.
unsigned usableProcessorCount();

// A reference to the loaded library that holds this code, taken by the constructor and
// given back by the destructor, so that the library stays mapped while its owner lives
// even when the host unloads it early. Holds nothing when the code is part of the
// program itself, which is never unloaded.
class ModuleReference {
public:
    ModuleReference();
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;
    ~ModuleReference();

private:
#ifdef _WIN32
    HMODULE module = nullptr;
#else
    void* module = nullptr;
#endif
};

} // namespace platform
