// Picture files of any content through prismend's readers: a clear refusal or a
// picture of the size its header declares, never a crash or memory outside a buffer.
#include "host/session/errors.h"
#include "host/pictures/picture_files.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One file for the whole run, rewritten for every input.
const std::string& inputPath()
{
    static const std::string path = "/tmp/picture_file_fuzz_" + std::to_string(getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        // Declared sizes the readers take but the run's memory limit would not.
        const prismend::PictureHeader header = prismend::readPictureHeader(inputPath());
        if (int64_t(header.width) * header.height > 4'000'000)
            return 0;
        const prismend::Picture picture = prismend::readPicture(inputPath());
        if (picture.width != header.width || picture.height != header.height || picture.format != header.format ||
            picture.pixels.size() != picture.lineBytes() * size_t(picture.height))
            std::abort();
    } catch (const prismend::UsageError&) {}
    return 0;
}
