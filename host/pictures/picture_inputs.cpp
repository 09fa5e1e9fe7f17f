#include "host/pictures/picture_inputs.h"

#include "host/pictures/input_streams.h"
#include "host/pictures/memory_limit.h"
#include "host/pictures/picture_files.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

#include <map>
#include <mutex>
#include <string>

namespace prismend {

namespace {

// Streams read so far, each into a file of its own (input_streams.h).
std::mutex spoolsMutex;
std::map<std::filesystem::path, std::filesystem::path> spools;

// The file the readers read for `input`: itself, or the copy of a stream.
std::filesystem::path readable(const std::filesystem::path& input)
{
    if (!mayBeStream(input))
        return input;
    std::lock_guard lock(spoolsMutex);
    const auto known = spools.find(input);
    if (known != spools.end())
        return known->second;
    // A stream longer than the largest picture the process could hold is no picture.
    const std::optional<std::filesystem::path> spool = spoolStream(input, memoryLimit() / 2);
    return spool ? spools.emplace(input, *spool).first->second : input;
}

// Runs `read` on the readable file of `input`, its messages naming `input`.
template <class Read>
auto readAs(const std::filesystem::path& input, Read read)
{
    const std::filesystem::path file = readable(input);
    if (file == input)
        return read(file);
    try {
        return read(file);
    } catch (const UsageError& error) {
        std::string message = error.what();
        const std::string shown = textOf(file), given = namesStandardInput(input) ? "standard input" : textOf(input);
        for (size_t at = message.find(shown); at != std::string::npos; at = message.find(shown, at + given.size()))
            message.replace(at, shown.size(), given);
        throw UsageError(message);
    }
}

} // namespace

PictureHeader readInputHeader(const std::filesystem::path& input)
{
    return readAs(input, [](const std::filesystem::path& file) { return readPictureHeader(file); });
}

Picture readInput(const std::filesystem::path& input)
{
    return readAs(input, [](const std::filesystem::path& file) { return readPicture(file); });
}

PictureMetadata readInputMetadata(const std::filesystem::path& input)
{
    return readAs(input, [](const std::filesystem::path& file) { return readPictureMetadata(file); });
}

} // namespace prismend
