// The guards of function-local statics for the Windows module, on kernel32's slim
// reader/writer lock and condition variable. The C++ runtime's own guards go through
// the statically linked winpthread, which on its first use by a thread gives that
// thread a record and lazily creates mutexes, none of which is ever freed when the
// module is unloaded: each LoadLibrary/FreeLibrary would leave them on the host's
// heap. These need no allocation and nothing to release.
//
// Guard layout of the Itanium C++ ABI, as the compiler's inline check reads it:
// byte 0 is nonzero once the object is built; byte 1 marks a construction in
// progress, which other threads wait for.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE guardChanged = CONDITION_VARIABLE_INIT;

uint8_t* guardBytes(int64_t* guard) { return reinterpret_cast<uint8_t*>(guard); }

void endConstruction(int64_t* guard, bool built)
{
    uint8_t* bytes = guardBytes(guard);
    AcquireSRWLockExclusive(&guardLock);
    __atomic_store_n(&bytes[1], uint8_t(0), __ATOMIC_RELAXED);
    if (built)
        __atomic_store_n(&bytes[0], uint8_t(1), __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&guardLock);
    WakeAllConditionVariable(&guardChanged);
}

} // namespace

// 1: the caller builds the object and then calls release (or abort if it throws);
// 0: the object is built.
extern "C" int __cxa_guard_acquire(int64_t* guard)
{
    uint8_t* bytes = guardBytes(guard);
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE))
        return 0;
    AcquireSRWLockExclusive(&guardLock);
    while (__atomic_load_n(&bytes[1], __ATOMIC_RELAXED))
        SleepConditionVariableSRW(&guardChanged, &guardLock, INFINITE, 0);
    const bool build = __atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) == 0;
    if (build)
        __atomic_store_n(&bytes[1], uint8_t(1), __ATOMIC_RELAXED);
    ReleaseSRWLockExclusive(&guardLock);
    return build ? 1 : 0;
}

extern "C" void __cxa_guard_release(int64_t* guard) { endConstruction(guard, true); }

extern "C" void __cxa_guard_abort(int64_t* guard) { endConstruction(guard, false); }
