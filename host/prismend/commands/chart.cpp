#include "host/pictures/chart.h"
#include "host/prismend/commands/commands.h"
#include "host/session/errors.h"
#include "platform/path_text.h"
#include "host/pictures/picture_files.h"
#include "host/session/text.h"

#include <charconv>

namespace prismend {

int writeChart(const std::string& output, const std::string& size, const std::string& formatText)
{
    int32_t width = 0, height = 0;
    const size_t x = size.find('x');
    const auto parse = [](std::string_view text, int32_t& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    if (x == std::string::npos || !parse(std::string_view(size).substr(0, x), width) ||
        !parse(std::string_view(size).substr(x + 1), height) || width < 16 || height < 16 || width > 16384 ||
        height > 16384)
        throw UsageError("--size " + inQuotes(size) + ": expected WIDTHxHEIGHT, each 16 to 16384");
    const std::optional<PixelFormat> format = parseFormatName(formatText);
    if (!format)
        throw UsageError("--format " + inQuotes(formatText) + ": expected y800, y16, rgb24 or rgb32");
    writePicture(pathOf(output), makeChart(*format, width, height));
    return 0;
}

} // namespace prismend
