// prismend apply FILTER INPUT... -o OUTPUT: each picture read, made a frame, run
// through one filter object and written.
#include "host/files/output_file.h"
#include "host/files/output_paths.h"
#include "host/pictures/picture_files.h"
#include "host/pictures/picture_rules.h"
#include "host/session/filter_identifiers.h"
#include "host/prismend/commands/commands.h"
#include "host/prismend/commands/filter_setup.h"
#include "host/prismend/commands/progress.h"
#include "host/video/clip_batch.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace prismend {

namespace {

class ApplyCommand final : public Command {
public:
    explicit ApplyCommand(CLI::App& app) : line(app.add_subcommand("apply", "Runs a filter on pictures"))
    {
        addFilterOptions(*line, filter);
        line->add_option("INPUT", inputs, "Pictures (PNG, JPEG, TIFF); several are a sequence")->required();
        line->add_option("-o,--output", output,
                         "The output file (TIFF if named .tif or .tiff, else PNG), - for standard output, or a "
                         "folder (several inputs)")
            ->required();
        video::addClipOptions(*line, clipOptions);
    }

    bool parsed() const override { return line->parsed(); }

    int run(const ModuleOptions& module) override
    {
        // Where everything goes is settled before anything is read.
        std::vector<fs::path> targets = outputPaths(inputs, output);
        std::vector<std::string> read = inputs;
        if (!filter.settingsFile.empty())
            read.push_back(filter.settingsFile);
        refuseInputsAsOutputs(targets, read);

        ModuleHost host(module);
        const FilterEntry& entry = host.find(filter.filter);
        const auto session = host.open(entry);
        configure(*session, filter);

        // Every input and every target is checked before anything is written.
        const video::ClipBatch clips = video::takeClips(inputs, targets, output, clipOptions); // host/video
        const KnownFilter* known = knownFilterNamed(entry.identifier);
        for (const std::string& input : inputs) {
            const PictureHeader header = readPictureHeader(pathOf(input));
            checkRunMemory(pathOf(input), header, entry.label, known ? known->tableBytesPerPixel : 0);
        }
        for (const fs::path& target : targets)
            OutputFile::check(target);
        prepareOutputFolder(inputs, output);
        clips.run(*session);

        Progress progress(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            progress.step(i + 1, textOf(pathOf(inputs[i]).filename()));
            Picture picture = readPicture(pathOf(inputs[i]));
            Frame result = session->transform(std::move(picture));
            writePicture(targets[i], result);
        }
        return 0;
    }

private:
    CLI::App* line;
    FilterOptions filter;
    std::vector<std::string> inputs;
    std::string output;
    video::ClipOptions clipOptions;
};

} // namespace

std::unique_ptr<Command> makeApplyCommand(CLI::App& app) { return std::make_unique<ApplyCommand>(app); }

} // namespace prismend
