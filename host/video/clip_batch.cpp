/*
 * Sorts the clips out of the inputs and runs each through the filter into a file of its own.
 * takeClips makes its checks and leaves the caller's lists with the pictures alone; run then
 * handles the clips one after another. Within a clip, items go from the reading thread through
 * decodedPictures to the calling thread, which filters, and through filteredPictures to the
 * writing thread. A stage that fails keeps its exception and finishes or closes its queue, so that
 * the others end too, and a failure is thrown again once both threads are joined.
 */
#include "host/video/clip_batch.h"

#include "host/files/output_file.h"
#include "host/files/output_paths.h"
#include "host/session/each_input.h"
#include "host/session/errors.h"
#include "host/video/clip_probe.h"
#include "host/video/clip_progress.h"
#include "host/video/clip_reader.h"
#include "host/video/av_support.h"
#include "host/video/clip_filter.h"
#include "host/video/clip_writer.h"
#include "host/session/frame_memory.h"
#include "host/video/frame_queue.h"
#include "platform/path_text.h"

#include <exception>
#include <thread>

namespace fs = std::filesystem;

namespace prismend::video {

namespace {

// What one stage hands the next, in file order: a video picture (decoded, then filtered
// and made the encoder's), or a packet of another stream.
struct ClipItem {
    AvFrame picture;
    AvPacket packet;
};

// Pictures decoded ahead of the filter, and filtered ahead of the encoder.
constexpr size_t picturesAhead = 3;

// Thrown out of the callbacks of ClipReader::run when decodedPictures takes no more; it ends the
// reading early and counts as no failure.
struct ReaderStopped {};

void runClip(const ClipFilterObjects& objects, const ClipBatch::Clip& clip, std::optional<int> quality, bool quiet)
{
    ClipReader reader(clip.input);
    OutputFile file(clip.target);
    ClipWriter writer(file, reader, quality);
    // Read before the threads start: a decoder changes its own width and height when the stream
    // does, and the check below needs the first size.
    const int width = reader.decoder()->width, height = reader.decoder()->height;
    ClipProgress progress(textOf(clip.input.filename()), reader.expectedFrames(), !quiet);

    // Three stages, each on a thread of its own, a few pictures apart: reading and
    // decoding; converting, the filter and converting back; encoding and writing. The
    // queues hold the codecs' pictures, the module's frames stay in the filter stage.
    FrameQueue<ClipItem> decodedPictures(picturesAhead), filteredPictures(picturesAhead);
    // Each is set by one stage and read only after the joins, so they need no lock.
    std::exception_ptr readFailure, filterFailure, writeFailure;
    std::thread reading([&] {
        int64_t frames = 0;
        const auto hand = [&](ClipItem item) {
            if (!decodedPictures.push(std::move(item)))
                throw ReaderStopped{};
        };
        try {
            reader.run(
                [&](AVFrame& decoded) {
                    ++frames;
                    // The encoder was opened for the size the stream declares.
                    if (decoded.width != width || decoded.height != height)
                        throw UsageError("cannot read " + textOf(clip.input) + ": its frame size changes, from " +
                                         std::to_string(width) + "x" + std::to_string(height) + " to " +
                                         std::to_string(decoded.width) + "x" + std::to_string(decoded.height) +
                                         " at frame " + std::to_string(frames) +
                                         "; prismend takes clips of one frame size");
                    ClipItem item{allocateFrame(), nullptr};
                    av_frame_move_ref(item.picture.get(), &decoded);
                    hand(std::move(item));
                },
                [&](AVPacket& packet) {
                    ClipItem item{nullptr, allocatePacket()};
                    av_packet_move_ref(item.packet.get(), &packet);
                    hand(std::move(item));
                });
        } catch (const ReaderStopped&) {
        } catch (...) {
            readFailure = std::current_exception();
        }
        // Reached after a stop or a failure too, or the filter stage could wait in pop for good.
        decodedPictures.finish();
    });
    std::thread writing([&] {
        try {
            while (std::optional<ClipItem> item = filteredPictures.pop()) {
                if (item->packet) {
                    writer.copy(*item->packet);
                    continue;
                }
                writer.encode(*item->picture);
                progress.frameDone();
            }
        } catch (...) {
            writeFailure = std::current_exception();
            // Makes the filter stage's push return false, which ends its loop instead of leaving
            // it waiting on a full queue.
            filteredPictures.close();
        }
    });

    try {
        ClipFilter filter(objects);
        while (std::optional<ClipItem> item = decodedPictures.pop()) {
            if (item->picture) {
                AvFrame picture = writer.picture(*item->picture);
                filter.transform(*item->picture, *picture);
                // The encoder's picture takes the place of the decoded one, which is freed here;
                // packets go on unchanged, in their place in the order.
                item->picture = std::move(picture);
            }
            if (!filteredPictures.push(std::move(*item)))
                break;
        }
    } catch (...) {
        filterFailure = std::current_exception();
        filteredPictures.close();
    }
    decodedPictures.close(); // the reader stops when the others have
    filteredPictures.finish();
    reading.join();
    writing.join();
    // One failure is reported, the reader's before the filter's and the filter's before the
    // writer's.
    for (const std::exception_ptr& failure : {readFailure, filterFailure, writeFailure})
        if (failure)
            std::rethrow_exception(failure);
    // Only a clip whose three stages all succeeded gets here; after a throw above, commit is not
    // called.
    writer.finish();
    file.commit();
}

template <typename T> std::optional<T> given(CLI::App* command, const char* name)
{
    const CLI::Option* option = command ? command->get_option_no_throw(name) : nullptr;
    if (!option || option->count() == 0)
        return std::nullopt;
    return option->as<T>();
}

} // namespace

ClipBatch takeClips(std::vector<std::string>& inputs, std::vector<fs::path>& targets, const std::string& output,
                    const ClipOptions& options)
{
    captureLibraryMessages();
    ClipBatch batch;
    // Copied while it still holds the clips: `inputs` loses them below, and the output checks take
    // the whole list.
    batch.allInputs = inputs;
    batch.output = output;
    batch.quality = given<int>(options.command, "--quality");
    batch.quiet = given<bool>(options.command, "--quiet").value_or(false);

    std::error_code error;
    const bool intoFolder = inputs.size() > 1 || fs::is_directory(pathOf(output), error);
    std::vector<std::string> pictures;
    std::vector<fs::path> pictureTargets;
    // char, not bool: vector<bool> packs its flags into shared bytes, which several threads must
    // not write at once.
    std::vector<char> clip(inputs.size()); // told on every core: a probe tries every container
    forEachInput(inputs.size(), hardwareWorkers(), [&](size_t i) { clip[i] = isClip(pathOf(inputs[i])); });
    for (size_t i = 0; i < inputs.size(); ++i) {
        const fs::path input = pathOf(inputs[i]);
        if (!clip[i]) {
            pictures.push_back(inputs[i]);
            pictureTargets.push_back(targets[i]);
            continue;
        }
        const fs::path target = intoFolder ? pathOf(output) / input.filename() : targets[i];
        batch.clips.push_back({input, target});
    }

    std::vector<fs::path> clipTargets;
    for (const ClipBatch::Clip& clip : batch.clips)
        clipTargets.push_back(clip.target);
    refuseInputsAsOutputs(clipTargets, batch.allInputs);
    for (const ClipBatch::Clip& clip : batch.clips) {
        containerFor(clip.target);
        // Opened and closed again, so that an unreadable clip fails here, before any output.
        ClipReader{clip.input};
    }

    // The caller's lists change only now, so a throw above leaves them whole.
    inputs = std::move(pictures);
    targets = std::move(pictureTargets);
    return batch;
}

void ClipBatch::run(const ClipFilterObjects& objects) const
{
    // Without clips, neither the output folder nor the memory setting is touched here.
    if (clips.empty())
        return;
    prepareOutputFolder(allInputs, output);
    keepFreedFrameMemory();
    for (const Clip& clip : clips)
        runClip(objects, clip, quality, quiet);
}

} // namespace prismend::video
