// What prismend.exe writes through the Windows Imaging Component: PNG and TIFF.
#include "host/pictures/output_formats.h"

#include "host/pictures/picture_files.h"

namespace prismend {

bool canWrite(OutputFormat format) { return format != OutputFormat::Jpeg; }

void writePicture(const std::filesystem::path& path, const Picture& picture, const OutputOptions&)
{
    outputFormatOf(path);
    writePicture(path, picture);
}

} // namespace prismend
