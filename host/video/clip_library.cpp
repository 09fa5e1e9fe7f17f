// The entry of the clips' library: its functions as the tool calls them.
#include "host/video/clip_library.h"

#include "host/video/clip_probe.h"
#include "platform/platform.h"

PRISMEND_EXPORT const prismend::video::ClipFunctions* prismendClipFunctions()
{
    using namespace prismend::video;
    static const ClipFunctions functions{
        &isClip,
        &takeClips,
        [](const ClipBatch& batch, const ClipFilterObjects& objects) { batch.run(objects); },
        &framesOfClip,
    };
    return &functions;
}
