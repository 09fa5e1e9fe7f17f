#include "host/pictures/picture_inputs.h"

#include "host/pictures/memory_limit.h"
#include "host/pictures/picture_files.h"
#include "host/pictures/picture_rules.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace prismend {

namespace {

// Streams read so far, each into an anonymous file of its own that lives as long as the
// process; the readers open it again by its /proc name.
std::mutex spoolsMutex;
std::map<std::filesystem::path, std::filesystem::path> spools;

bool isStream(const std::filesystem::path& input)
{
    if (namesStandardInput(input))
        return true;
    struct stat status {};
    // Pipes and sockets give their bytes once; a device is no picture (picture_rules refuses it).
    return ::stat(input.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

std::filesystem::path spool(const std::filesystem::path& input)
{
    const int source = namesStandardInput(input) ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        failToRead(input, std::strerror(errno));
    const int copy = ::memfd_create("prismend-input", MFD_CLOEXEC);
    if (copy < 0)
        failToRead(input, std::string("cannot keep the stream: ") + std::strerror(errno));
    // A stream longer than the largest picture the process could hold is no picture.
    const uint64_t limit = memoryLimit() / 2;
    uint64_t total = 0;
    std::string failure;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failure = std::strerror(errno);
            break;
        }
        if (got == 0)
            break;
        total += uint64_t(got);
        if (total > limit) {
            failure = "the stream is longer than any picture this process may hold";
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const ssize_t put = ::write(copy, buffer + at, size_t(got - at));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                failure = std::string("cannot keep the stream: ") + std::strerror(errno);
                break;
            }
            at += put;
        }
        if (!failure.empty())
            break;
    }
    if (source != STDIN_FILENO)
        ::close(source);
    if (!failure.empty()) {
        ::close(copy);
        failToRead(input, failure);
    }
    return "/proc/self/fd/" + std::to_string(copy);
}

// The file the readers read for `input`: itself, or the copy of a stream.
std::filesystem::path readable(const std::filesystem::path& input)
{
    if (!isStream(input))
        return input;
    std::lock_guard lock(spoolsMutex);
    const auto known = spools.find(input);
    if (known != spools.end())
        return known->second;
    return spools.emplace(input, spool(input)).first->second;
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
