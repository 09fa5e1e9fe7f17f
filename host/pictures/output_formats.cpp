/*
 * Chooses and checks the output format from the target's name. The extension table serves both the
 * lookup and the list in messages, and canWrite narrows both to what this build supports.
 */
#include "host/pictures/output_formats.h"

#include "host/files/output_file.h"
#include "host/pictures/picture_files.h"
#include "host/session/errors.h"
#include "host/session/text.h"
#include "platform/path_text.h"

namespace prismend {

namespace {

struct Extension {
    const char* text;
    OutputFormat format;
};

// The order here is the order in which writableExtensions lists them.
constexpr Extension extensions[] = {
    {".png", OutputFormat::Png},   {".jpg", OutputFormat::Jpeg}, {".jpeg", OutputFormat::Jpeg},
    {".tif", OutputFormat::Tiff},  {".tiff", OutputFormat::Tiff},
};

} // namespace

// A known extension whose format canWrite refuses gives nullopt, just as an unknown one does.
std::optional<OutputFormat> formatNamed(const std::filesystem::path& target)
{
    if (OutputFile::isStandardOutput(target) || !target.has_extension())
        return OutputFormat::Png;
    const std::string extension = textOf(target.extension());
    for (const Extension& known : extensions)
        if (equalsIgnoringAsciiCase(extension, known.text))
            return canWrite(known.format) ? std::optional(known.format) : std::nullopt;
    return std::nullopt;
}

OutputFormat outputFormatOf(const std::filesystem::path& target)
{
    if (const std::optional<OutputFormat> format = formatNamed(target))
        return *format;
    throw UsageError("cannot write " + textOf(target) + ": prismend cannot write " + textOf(target.extension()) +
                     " pictures; it writes " + writableExtensions());
}

// The JPEG case is tested first so that 16-bit grey gets its own reason and advice, not the
// general message below.
void checkWritable(const std::filesystem::path& target, OutputFormat format, PixelFormat input)
{
    if (format == OutputFormat::Jpeg && input == PixelFormat::Y16)
        throw UsageError("cannot write " + textOf(target) +
                         ": JPEG holds 8-bit samples, and this picture is 16-bit grey (write it as .png or .tif)");
    if (!canWrite(format, input))
        throw UsageError("cannot write " + textOf(target) + ": prismend cannot write " + formatName(input) +
                         " pictures as " + textOf(target.extension()) + " (write it as .png)");
}

// Default options mean JPEG quality 90 and default-constructed metadata.
void writePicture(const std::filesystem::path& path, const Picture& picture)
{
    writePicture(path, picture, OutputOptions());
}

// Goes by extension, not format: with PNG and JPEG writable but not TIFF, the text is ".png, .jpg,
// .jpeg". It is empty when nothing can be written.
std::string writableExtensions()
{
    std::string text;
    for (const Extension& known : extensions)
        if (canWrite(known.format))
            text += std::string(text.empty() ? "" : ", ") + known.text;
    return text;
}

} // namespace prismend
