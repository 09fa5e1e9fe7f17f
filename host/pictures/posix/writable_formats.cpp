// What the native tool writes: PNG (libpng), JPEG (libjpeg-turbo), TIFF (libtiff).
#include "host/pictures/output_formats.h"

#include "host/pictures/jpeg_writer.h"
#include "host/pictures/posix/png_io.h"
#include "host/pictures/posix/tiff_io.h"

namespace prismend {

bool canWrite(OutputFormat) { return true; }

// JPEG with Y16 is the one pair refused; PNG and TIFF both store 16-bit grey.
bool canWrite(OutputFormat format, PixelFormat kind) { return format != OutputFormat::Jpeg || kind != PixelFormat::Y16; }

void writePicture(const std::filesystem::path& path, const Picture& picture, const OutputOptions& options)
{
    // The format follows from the path alone, not from the options.
    switch (outputFormatOf(path)) {
    case OutputFormat::Png:
        return writePng(path, picture, &options.metadata);
    case OutputFormat::Jpeg:
        // Only JPEG has a pixel format it cannot take, so only this case checks before writing.
        checkWritable(path, OutputFormat::Jpeg, picture.format);
        return writeJpeg(path, picture, options.jpegQuality, options.metadata);
    case OutputFormat::Tiff:
        return writeTiff(path, picture, &options.metadata);
    }
}

} // namespace prismend
