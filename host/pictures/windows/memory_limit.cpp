#include "host/pictures/memory_limit.h"

#include <windows.h>

namespace prismend {

uint64_t memoryLimit()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return UINT64_MAX;
    return status.ullTotalPhys < status.ullTotalVirtual ? status.ullTotalPhys : status.ullTotalVirtual;
}

} // namespace prismend
