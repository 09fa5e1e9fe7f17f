// The threads of the running process, as the system counts them, and the processors
// it may run on (for tests).
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <sched.h>
#endif

inline int processThreadCount()
{
    int count = 0;
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    CloseHandle(snapshot);
#else
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
#endif
    return count;
}

// Keeps the process to the first `count` of the processors it may use while it lives
// (natively the calling thread, from which the threads it starts inherit the mask),
// and gives the process its processors back at the end.
class ProcessorRestriction {
public:
    explicit ProcessorRestriction(unsigned count)
    {
#ifdef _WIN32
        DWORD_PTR system = 0;
        if (!GetProcessAffinityMask(GetCurrentProcess(), &original, &system))
            return;
        DWORD_PTR mask = 0;
        for (DWORD_PTR bit = 1, left = count; bit != 0 && left > 0; bit <<= 1)
            if (original & bit) {
                mask |= bit;
                --left;
            }
        applied_ = SetProcessAffinityMask(GetCurrentProcess(), mask) != 0;
#else
        CPU_ZERO(&original);
        if (sched_getaffinity(0, sizeof original, &original) != 0)
            return;
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (unsigned cpu = 0, left = count; cpu < CPU_SETSIZE && left > 0; ++cpu)
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &mask);
                --left;
            }
        applied_ = sched_setaffinity(0, sizeof mask, &mask) == 0;
#endif
    }
    ProcessorRestriction(const ProcessorRestriction&) = delete;
    ProcessorRestriction& operator=(const ProcessorRestriction&) = delete;
    ~ProcessorRestriction()
    {
        if (!applied_)
            return;
#ifdef _WIN32
        SetProcessAffinityMask(GetCurrentProcess(), original);
#else
        sched_setaffinity(0, sizeof original, &original);
#endif
    }

    bool applied() const { return applied_; }

private:
#ifdef _WIN32
    DWORD_PTR original = 0;
#else
    cpu_set_t original;
#endif
    bool applied_ = false;
};
