// prismend apply FILTER INPUT... -o OUTPUT: each picture read, made a frame, run through
// a filter object and written, many at once on every core; clips through host/video.
#include "host/files/output_file.h"
#include "host/files/output_paths.h"
#include "host/pictures/memory_limit.h"
#include "host/pictures/output_formats.h"
#include "host/pictures/picture_files.h"
#include "host/pictures/picture_inputs.h"
#include "host/pictures/picture_rules.h"
#include "host/prismend/commands/batch_options.h"
#include "host/prismend/commands/batch_scheduler.h"
#include "host/prismend/commands/commands.h"
#include "host/prismend/commands/filter_setup.h"
#include "host/prismend/commands/progress.h"
#include "host/session/each_input.h"
#include "host/session/errors.h"
#include "host/session/filter_identifiers.h"
#include "host/session/frame_memory.h"
#include "host/session/notices.h"
#include "host/video/clip_batch.h"
#include "platform/path_text.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace fs = std::filesystem;

namespace prismend {

namespace {

class ApplyCommand final : public Command {
public:
    explicit ApplyCommand(CLI::App& app) : line(app.add_subcommand("apply", "Runs a filter on pictures"))
    {
        addFilterOptions(*line, filter);
        line->add_option("INPUT", inputs, "Pictures (PNG, JPEG, TIFF) or clips; several are a sequence")->required();
        line->add_option("-o,--output", output,
                         "The output file (its format from its name: .png, .jpg or .jpeg, .tif or .tiff), - for "
                         "standard output, or a folder (several inputs)")
            ->required();
        addBatchOptions(line, batch);
        video::addClipOptions(*line, clipOptions); // after the batch options, whose --quality and -q it shares
    }

    bool parsed() const override { return line->parsed(); }

    int run(const ModuleOptions& module) override
    {
        // Where everything goes, and in which format, is settled before anything is read.
        // In a folder each result keeps its input's name, and so its format, where the tool
        // writes that format.
        std::vector<fs::path> targets =
            outputPaths(inputs, output, [](const fs::path& target) { return formatNamed(target).has_value(); });
        std::vector<std::string> read = inputs;
        if (!filter.settingsFile.empty())
            read.push_back(filter.settingsFile);
        refuseInputsAsOutputs(targets, read);
        // Clips leave the list here, and every picture's output format is known.
        const video::ClipBatch clips = video::takeClips(inputs, targets, output, clipOptions); // host/video
        std::vector<OutputFormat> formats;
        for (const fs::path& target : targets)
            formats.push_back(outputFormatOf(target));

        if (batch.quiet)
            setNoticeSink([](NoticeKind, const std::string&) {});
        ModuleHost host(module);
        const FilterEntry& entry = host.find(filter.filter);
        auto session = host.open(entry);
        configure(host, entry, *session, filter);

        // Every target is checked before anything is written. An input that cannot be read
        // or is too large is reported in its turn while the others run. In a folder a
        // picture whose format the tool cannot write for its kind becomes a PNG.
        const uint64_t memory = memoryLimit(); // once, before the headers are read on every core
        const KnownFilter* known = knownFilterNamed(entry.identifier);
        std::vector<PictureHeader> headers(inputs.size(), PictureHeader{PixelFormat::Y800, 0, 0});
        std::vector<std::exception_ptr> refusals(inputs.size());
        forEachInput(inputs.size(), hardwareWorkers(), [&](size_t i) {
            try {
                headers[i] = readInputHeader(pathOf(inputs[i]));
                checkRunMemory(pathOf(inputs[i]), headers[i], entry.label, known ? known->tableBytesPerPixel : 0);
            } catch (...) {
                refusals[i] = std::current_exception();
            }
        });
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (refusals[i])
                continue;
            const bool inFolder = targets[i] != pathOf(output);
            if (inFolder && !canWrite(formats[i], headers[i].format)) {
                fs::path asPng = targets[i];
                asPng.replace_extension(".png");
                if (std::find(targets.begin(), targets.end(), asPng) != targets.end())
                    throw UsageError(inputs[i] + " would be written to " + textOf(asPng) +
                                     ", which another input takes");
                targets[i] = asPng;
                formats[i] = OutputFormat::Png;
                refuseInputsAsOutputs({targets[i]}, read);
            }
            checkWritable(targets[i], formats[i], headers[i].format);
        }
        // The inputs run: with --no-clobber those whose output is not there yet, and the
        // refused ones, whose reasons come in input order with the others' messages.
        std::vector<size_t> chosen;
        size_t runnable = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::error_code error;
            const bool exists =
                !OutputFile::isStandardOutput(targets[i]) && fs::exists(fs::symlink_status(targets[i], error));
            if (batch.noClobber && exists && !refusals[i]) {
                if (!batch.quiet)
                    std::cerr << "prismend: " << textOf(targets[i]) << " exists; left as it is (--no-clobber)\n";
            } else {
                chosen.push_back(i);
                runnable += refusals[i] ? 0 : 1;
            }
        }
        for (size_t i : chosen)
            if (!refusals[i])
                OutputFile::check(targets[i]);
        if (runnable > 0)
            prepareOutputFolder(inputs, output);
        // Further filter objects are set up as the first, whose notes were given.
        const auto openAnother = [&] {
            setNoticeSink([](NoticeKind, const std::string&) {});
            std::unique_ptr<FilterSession> another = host.open(entry);
            configure(host, entry, *another, filter);
            if (!batch.quiet)
                setNoticeSink({});
            return another;
        };
        clips.run({*session, known && known->resamplesPlanes, openAnother});

        Progress progress(chosen.size(), batch.quiet);
        if (!chosen.empty())
            progress.step(0, textOf(pathOf(inputs[chosen[0]]).filename()));

        BatchLimits limits;
        limits.workers = hardwareWorkers();
        limits.memoryBudget = memory;
        limits.maxInFlight = 2 * size_t(limits.workers);
        // A filter object per worker: a filter keeps nothing from one frame for the next, so
        // the frames come out the same as through one object, and no worker waits for
        // another's filter.
        std::vector<std::unique_ptr<FilterSession>> sessions;
        sessions.push_back(std::move(session));
        while (runnable > 1 && sessions.size() < std::min<size_t>(limits.workers, runnable))
            sessions.push_back(openAnother());
        limits.filterObjects = sessions.size();

        keepFreedFrameMemory();
        std::vector<PictureMetadata> metadata(inputs.size());
        BatchSteps steps;
        steps.read = [&](size_t n) {
            if (refusals[chosen[n]])
                std::rethrow_exception(refusals[chosen[n]]);
            const fs::path input = pathOf(inputs[chosen[n]]);
            metadata[chosen[n]] = readInputMetadata(input);
            return readInput(input);
        };
        steps.filter = [&](size_t, size_t object, Frame source) {
            return sessions[object]->transform(std::move(source));
        };
        steps.write = [&](size_t n, Frame result) {
            OutputOptions written{batch.jpegQuality, std::move(metadata[chosen[n]])};
            writePicture(targets[chosen[n]], result, written);
        };
        // The source frame, the destination frame and the file's bytes or a codec's buffers.
        steps.bytesInFlight = [&](size_t n) {
            const PictureHeader& head = headers[chosen[n]];
            return 3 * uint64_t(head.width) * uint64_t(head.height) * bytesPerPixel(head.format);
        };
        return runBatch(chosen.size(), steps, limits, [&](size_t n, const BatchOutcome& outcome) {
            if (outcome.failed)
                progress.message("prismend: " + outcome.message + "\n");
            progress.step(n + 1, textOf(pathOf(inputs[chosen[n]]).filename()));
        });
    }

private:
    CLI::App* line;
    FilterOptions filter;
    std::vector<std::string> inputs;
    std::string output;
    BatchOptions batch;
    video::ClipOptions clipOptions;
};

} // namespace

std::unique_ptr<Command> makeApplyCommand(CLI::App& app) { return std::make_unique<ApplyCommand>(app); }

} // namespace prismend
