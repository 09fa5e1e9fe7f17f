#include "host/pictures/memory_limit.h"

#include <windows.h>

namespace prismend {

// Asked once: Wine's GlobalMemoryStatusEx can answer zeros to threads that ask at once.
uint64_t memoryLimit()
{
    static const uint64_t limit = [] {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status))
            return UINT64_MAX;
        return status.ullTotalPhys < status.ullTotalVirtual ? status.ullTotalPhys : status.ullTotalVirtual;
    }();
    return limit;
}

} // namespace prismend
