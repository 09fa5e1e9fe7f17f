// What prismend.exe writes: PNG and TIFF through the Windows Imaging Component, JPEG
// through libjpeg-turbo (the component's JPEG encoder under Wine takes neither a quality
// nor metadata).
#include "host/pictures/output_formats.h"

#include "host/files/output_file.h"
#include "host/pictures/jpeg_writer.h"
#include "host/pictures/windows/wic.h"

namespace prismend {

bool canWrite(OutputFormat) { return true; }

// The TIFF encoder takes no 16-bit grey, nor does JPEG hold it.
bool canWrite(OutputFormat format, PixelFormat kind) { return format == OutputFormat::Png || kind != PixelFormat::Y16; }

void writePicture(const std::filesystem::path& path, const Picture& picture, const OutputOptions& options)
{
    if (outputFormatOf(path) == OutputFormat::Jpeg) {
        checkWritable(path, OutputFormat::Jpeg, picture.format);
        return writeJpeg(path, picture, options.jpegQuality, options.metadata);
    }
    OutputFile output(path);
    wic::encode(path, picture, options.metadata.icc, output.stream());
    output.commit();
}

} // namespace prismend
