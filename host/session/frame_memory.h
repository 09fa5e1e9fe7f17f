// Frames of a batch or a clip are allocated and freed one after another, each megabytes large.
// Where the C library would hand every one back to the system (and the next one take
// fresh pages, each faulted in and zeroed), it is told to keep them for reuse.
#pragma once

namespace prismend {

void keepFreedFrameMemory();

} // namespace prismend
