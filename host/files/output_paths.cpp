/*
 * Decides which file each input's result goes to and refuses choices that would overwrite an input
 * or another result. outputPaths only works out names; prepareOutputFolder creates the folder and
 * leaves it to outputPaths to refuse a name that reads as a file's. The two refuse functions then
 * compare the targets with the inputs and with one another, by asking the file system and not by
 * spelling alone.
 */
#include "host/files/output_paths.h"

#include "host/session/errors.h"
#include "host/files/output_file.h"
#include "platform/path_text.h"

#include <map>

namespace fs = std::filesystem;

namespace prismend {

namespace {

bool endsWithSlash(const std::string& name) { return !name.empty() && name.back() == '/'; }

fs::path fileOf(const fs::path& target)
{
    std::error_code error;
    const fs::path folder = target.parent_path();
    // A bare name such as a.png has an empty parent and passes; out/a.png is refused when out is
    // missing.
    if (!folder.empty() && !fs::is_directory(folder, error))
        throw UsageError("cannot write " + textOf(target) + ": No such file or directory (there is no folder " +
                         textOf(folder) + ")");
    return target;
}

std::vector<fs::path> intoFolder(const std::vector<std::string>& inputs, const std::string& output,
                                 const std::function<bool(const fs::path&)>& keepsName)
{
    std::vector<fs::path> paths;
    // Keeps the first input for a target, so the message can name both: without keepsName, a/x.jpg
    // and b/x.bmp both become out/x.png.
    std::map<fs::path, std::string> taken;
    for (const std::string& input : inputs) {
        fs::path target = pathOf(output) / (input == "-" ? fs::path("stdin.png") : pathOf(input).filename());
        // An empty keepsName would throw when called, hence the test before it. Only the last
        // extension is replaced: a.b.jpg becomes a.b.png.
        if (!keepsName || !keepsName(target))
            target.replace_extension(".png");
        const auto [at, fresh] = taken.emplace(target, input);
        if (!fresh)
            throw UsageError(input + " and " + at->second + " would both be written to " + textOf(target));
        paths.push_back(target);
    }
    return paths;
}

} // namespace

std::vector<fs::path> outputPaths(const std::vector<std::string>& inputs, const std::string& output,
                                  const std::function<bool(const fs::path&)>& keepsName)
{
    std::error_code error;
    const bool isFolder = fs::is_directory(pathOf(output), error);
    if (inputs.size() == 1) {
        if (OutputFile::isStandardOutput(output))
            return {pathOf(output)};
        if (isFolder || endsWithSlash(output))
            return intoFolder(inputs, output, keepsName);
        return {fileOf(pathOf(output))};
    }
    if (OutputFile::isStandardOutput(output))
        throw UsageError("-o -: several inputs need a folder, not standard output");
    // symlink_status looks at the link itself, so a link to nothing counts as existing and is
    // refused too, while a link to a folder already counts as isFolder.
    if (!isFolder && fs::exists(fs::symlink_status(pathOf(output), error)))
        throw UsageError("-o " + output + ": several inputs need a folder, and this is a file");
    // results.png is refused; results and results.png/ are taken.
    if (!isFolder && !endsWithSlash(output) && pathOf(output).has_extension())
        throw UsageError("-o " + output +
                         ": several inputs need a folder, and this name reads as a file's (end it "
                         "with '/' to make a folder of that name)");
    return intoFolder(inputs, output, keepsName);
}

void prepareOutputFolder(const std::vector<std::string>& inputs, const std::string& output)
{
    if (inputs.size() < 2 && !endsWithSlash(output))
        return;
    std::error_code error;
    // Creates missing parents as well; a folder that exists already is no error.
    fs::create_directories(pathOf(output), error);
    if (error)
        throw UsageError("cannot create the folder " + output + ": " + error.message());
}

void refuseInputsAsOutputs(const std::vector<fs::path>& targets, const std::vector<std::string>& inputs)
{
    for (const fs::path& target : targets) {
        std::error_code missing;
        if (!fs::exists(target, missing))
            continue; // no file yet is any input: one look instead of one per input
        for (const std::string& input : inputs) {
            std::error_code error;
            // Compares the files themselves, so a hard link is found too. An input that cannot be
            // looked up counts as different.
            if (!OutputFile::isStandardOutput(target) && fs::equivalent(target, pathOf(input), error) && !error)
                throw UsageError("cannot write " + textOf(target) + ": it is the input " + input +
                                 ", which is never overwritten");
        }
    }
}

void refuseSameTargetTwice(const std::vector<fs::path>& targets)
{
    const auto same = [](const fs::path& a, const fs::path& b) {
        std::error_code error;
        if (fs::equivalent(a, b, error) && !error)
            return true;
        // equivalent needs files that exist. For others the paths are resolved as far as they
        // exist and normalised, so new/../a.png and a.png match before either is written.
        const fs::path first = fs::weakly_canonical(a, error);
        if (error)
            return false;
        return first == fs::weakly_canonical(b, error) && !error;
    };
    for (size_t i = 0; i < targets.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (!OutputFile::isStandardOutput(targets[i]) && same(targets[i], targets[j]))
                throw UsageError("cannot write " + textOf(targets[i]) + ": it is also the output " +
                                 textOf(targets[j]) + ", which it would replace");
}

} // namespace prismend
