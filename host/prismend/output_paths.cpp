/*
 * Turns the inputs and the `-o` text into target paths. A single input whose output is no existing
 * folder gets that path unchanged; otherwise each input gives its file name, with the extension
 * .png, inside the folder. outputPaths creates nothing; prepareOutputFolder makes the folder.
 */
#include "host/prismend/output_paths.h"

#include "host/prismend/errors.h"

#include <map>

namespace fs = std::filesystem;

namespace prismend {

std::vector<fs::path> outputPaths(const std::vector<std::string>& inputs, const std::string& output)
{
    std::error_code error;
    const bool folder = inputs.size() > 1 || fs::is_directory(output, error);
    if (!folder)
        return {fs::path(output)};
    if (fs::exists(output, error) && !fs::is_directory(output, error))
        throw UsageError("-o " + output + ": several inputs need a folder, and this is a file");

    std::vector<fs::path> paths;
    std::map<fs::path, std::string> taken;
    for (const std::string& input : inputs) {
        fs::path target = fs::path(output) / fs::path(input).filename();
        target.replace_extension(".png");
        // emplace keeps the earlier entry, so at->second is the first input: a/x.tif and b/x.jpg
        // both give x.png and are refused.
        const auto [at, fresh] = taken.emplace(target, input);
        if (!fresh)
            throw UsageError(input + " and " + at->second + " would both be written to " + target.string());
        paths.push_back(target);
    }
    return paths;
}

void prepareOutputFolder(const std::vector<std::string>& inputs, const std::string& output)
{
    if (inputs.size() < 2)
        return;
    std::error_code error;
    fs::create_directories(output, error);
    if (error)
        throw UsageError("cannot create the folder " + output + ": " + error.message());
}

} // namespace prismend
