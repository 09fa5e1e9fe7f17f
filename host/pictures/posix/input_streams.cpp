// Streams spooled into anonymous files, which the readers open again by their /proc name.
// mayBeStream is exact here: what it names is spooled.
#include "host/pictures/input_streams.h"

#include "host/pictures/picture_inputs.h"
#include "host/pictures/picture_rules.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace prismend {

bool mayBeStream(const std::filesystem::path& input)
{
    if (namesStandardInput(input))
        return true;
    struct stat status {};
    // Pipes and sockets give their bytes once; a device is no picture (picture_rules refuses it).
    return ::stat(input.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// Copies the stream into memory and returns a /proc name for the copy. Its descriptor stays open
// after a success, because the name is only good while it is; opening the name starts at the first
// byte, although the copy's own position is at its end.
std::optional<std::filesystem::path> spoolStream(const std::filesystem::path& input, uint64_t limit)
{
    const int source = namesStandardInput(input) ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        failToRead(input, std::strerror(errno));
    const int copy = ::memfd_create("prismend-input", MFD_CLOEXEC);
    if (copy < 0)
        failToRead(input, std::string("cannot keep the stream: ") + std::strerror(errno));
    uint64_t total = 0;
    // Errors in the loop are kept as text, so that the closing below is reached before failToRead
    // throws.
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
        // Counted before writing, so the copy holds no more than the limit.
        if (total > limit) {
            failure = streamTooLong();
            break;
        }
        // A write may take only part: if 40000 of 65536 bytes went, the next starts at 40000 with
        // 25536 left.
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
        // The break on a failed write leaves only the inner loop.
        if (!failure.empty())
            break;
    }
    // Standard input was not opened here and stays open.
    if (source != STDIN_FILENO)
        ::close(source);
    if (!failure.empty()) {
        ::close(copy);
        failToRead(input, failure);
    }
    return std::filesystem::path("/proc/self/fd/" + std::to_string(copy));
}

} // namespace prismend
