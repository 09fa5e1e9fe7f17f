// What prismend.exe writes through the Windows Imaging Component: PNG and TIFF.
#include "host/pictures/output_formats.h"

#include "host/pictures/picture_files.h"

namespace prismend {

bool canWrite(OutputFormat format) { return format != OutputFormat::Jpeg; }

// The TIFF encoder takes no 16-bit grey.
bool canWrite(OutputFormat format, PixelFormat kind)
{
    return format == OutputFormat::Png || (format == OutputFormat::Tiff && kind != PixelFormat::Y16);
}

void writePicture(const std::filesystem::path& path, const Picture& picture, const OutputOptions&)
{
    outputFormatOf(path);
    writePicture(path, picture);
}

} // namespace prismend
