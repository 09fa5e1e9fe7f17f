// Frames of a clip are allocated and freed once per frame, all of the same few sizes.
// glibc serves blocks that large with fresh mappings, so every frame would fault in its
// pages anew (several times the cost of the filter); kept in the heap, they are reused.
#pragma once

namespace prismend::video {

void keepFrameMemory();

} // namespace prismend::video
