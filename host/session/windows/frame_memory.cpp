#include "host/session/frame_memory.h"

namespace prismend {

void keepFreedFrameMemory() {} // the Windows heap keeps freed blocks for reuse by itself

} // namespace prismend
