// What every picture reader and writer shares, on both builds: the reading error, the
// size check of a header and the TIFF output names.
#include "host/prismend/errors.h"
#include "host/prismend/picture_files.h"
#include "host/prismend/picture_limits.h"
#include "host/prismend/text.h"
#include "host/prismend/path_text.h"

#include <string>

namespace prismend {

void failToRead(const std::filesystem::path& path, const std::string& reason)
{
    throw UsageError("cannot read " + textOf(path) + ": " + reason);
}

void checkDeclaredSize(const std::filesystem::path& path, const PictureHeader& header)
{
    if (header.width <= 0 || header.height <= 0)
        failToRead(path,
                   "the picture declares no pixels (" + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + ")");
    checkPictureSize(path, header.format, uint64_t(header.width), uint64_t(header.height));
}

void refuseUnreadableKinds(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    // A pipe or device would be read more than once (the kind, the header, the pixels)
    // or never end.
    if (type == fs::file_type::fifo)
        failToRead(path, "it is a FIFO, not a picture file");
    if (type == fs::file_type::character || type == fs::file_type::block)
        failToRead(path, "it is a device, not a picture file");
    if (type == fs::file_type::socket)
        failToRead(path, "it is a socket, not a picture file");
}

bool namesTiff(const std::filesystem::path& path)
{
    const std::string extension = textOf(path.extension());
    return equalsIgnoringAsciiCase(extension, ".tif") || equalsIgnoringAsciiCase(extension, ".tiff");
}

} // namespace prismend
