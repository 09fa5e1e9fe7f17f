#include "host/prismend/commands/commands.h"
#include "host/prismend/filter_identifiers.h"
#include "host/prismend/filter_setup.h"
#include "host/prismend/output_file.h"
#include "host/prismend/output_paths.h"
#include "host/prismend/path_text.h"
#include "host/prismend/picture_files.h"
#include "host/prismend/picture_limits.h"
#include "host/prismend/progress.h"

namespace fs = std::filesystem;

namespace prismend {

int applyFilter(const ModuleOptions& options, const FilterOptions& filter, const std::vector<std::string>& inputs,
                const std::string& output)
{
    // Where everything goes is settled before anything is read.
    const std::vector<fs::path> targets = outputPaths(inputs, output);
    std::vector<std::string> read = inputs;
    if (!filter.settingsFile.empty())
        read.push_back(filter.settingsFile);
    refuseInputsAsOutputs(targets, read);

    ModuleHost host = loadModule(options);
    const FilterEntry& entry = host.find(filter.filter);
    const auto session = host.open(entry);
    configure(*session, filter);

    // Every input is checked before anything is written.
    const KnownFilter* known = knownFilterNamed(entry.identifier);
    for (const std::string& input : inputs) {
        const PictureHeader header = readPictureHeader(pathOf(input));
        checkRunMemory(pathOf(input), header, entry.label, known ? known->tableBytesPerPixel : 0);
    }
    for (const fs::path& target : targets)
        OutputFile::check(target);
    prepareOutputFolder(inputs, output);

    Progress progress(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        progress.step(i + 1, textOf(pathOf(inputs[i]).filename()));
        writePicture(targets[i], session->transform(readPicture(pathOf(inputs[i]))));
    }
    return 0;
}

} // namespace prismend
