#include "host/video/frame_memory.h"

#include <malloc.h>

namespace prismend::video {

void keepFrameMemory()
{
    // The largest threshold glibc takes (a 3840x2160 RGB24 frame fits), and freed memory
    // kept rather than returned to the system between frames.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

} // namespace prismend::video
