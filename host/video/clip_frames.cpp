/*
 * Decodes a clip from its start and, by counting the decoded frames, keeps up to `count` of them,
 * each from the middle of an equal step.
 */
#include "host/video/clip_frames.h"

#include "host/session/errors.h"
#include "host/video/clip_reader.h"
#include "host/video/frame_conversion.h"
#include "platform/path_text.h"

namespace prismend::video {

std::vector<ClipFrame> framesOfClip(const std::filesystem::path& path, int64_t count)
{
    captureLibraryMessages();
    ClipReader reader(path);
    const int64_t total = reader.expectedFrames();
    if (total <= 0)
        throw UsageError("cannot read " + textOf(path) + ": it does not say how many frames it has");
    // No more picks than frames, so no two picks fall on one frame.
    count = std::min(count, total);
    std::vector<ClipFrame> frames;
    FrameConverter converter;
    int64_t number = 0;
    reader.run(
        [&](AVFrame& decoded) {
            // With 100 frames and a count of 4 the picks are 12, 37, 62 and 87 from 0, returned as
            // 13, 38, 63 and 88.
            const int64_t wanted = int64_t(frames.size());
            // The middle of step `wanted` of `count` equal steps.
            if (wanted < count && number == (2 * wanted + 1) * total / (2 * count))
                frames.push_back({number + 1, converter.toFrame(decoded, moduleFormatFor(AVPixelFormat(decoded.format)))});
            ++number;
        },
        [](AVPacket&) {});
    return frames;
}

} // namespace prismend::video
