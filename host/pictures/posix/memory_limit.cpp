/*
 * Gives the smallest of physical memory and the process's soft limits on address space and data,
 * leaving out a value the system does not report.
 */
#include "host/pictures/memory_limit.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace prismend {

uint64_t memoryLimit()
{
    // Stays at this maximum when nothing below gives a bound.
    uint64_t limit = UINT64_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = uint64_t(pages) * uint64_t(pageSize);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit bound{};
        if (getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY)
            limit = std::min<uint64_t>(limit, bound.rlim_cur);
    }
    return limit;
}

} // namespace prismend
