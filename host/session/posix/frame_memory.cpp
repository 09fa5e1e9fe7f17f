#include "host/session/frame_memory.h"

#include <malloc.h>

namespace prismend {

void keepFreedFrameMemory()
{
    // glibc maps blocks above the threshold on their own and unmaps them when freed;
    // 32 MiB, the largest threshold it takes, keeps frames up to 4K RGB32 in its heaps,
    // and a high trim threshold keeps the heaps from shrinking between pictures.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

} // namespace prismend
