// What every picture reader and writer shares, on both builds: the reading error, the
// size check of a header and the TIFF output names.
#include "host/session/errors.h"
#include "host/pictures/picture_files.h"
#include "host/pictures/picture_rules.h"
#include "host/session/text.h"
#include "platform/path_text.h"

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

bool namesTiff(const std::filesystem::path& path)
{
    const std::string extension = textOf(path.extension());
    return equalsIgnoringAsciiCase(extension, ".tif") || equalsIgnoringAsciiCase(extension, ".tiff");
}

} // namespace prismend
