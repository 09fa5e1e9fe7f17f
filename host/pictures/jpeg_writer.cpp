/*
 * Encodes a picture as JPEG through libjpeg into an OutputFile. writeJpeg owns the objects with
 * destructors and the error manager; compress makes the libjpeg calls and turns a longjmp into
 * false, which writeJpeg throws as UsageError.
 */
#include "host/pictures/jpeg_writer.h"

#include "host/files/output_file.h"
#include "host/pictures/jpeg_errors.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace prismend {

namespace {

// Replaces libjpeg's own handler, which would print warnings to stderr.
extern "C" void onJpegWriteMessage(j_common_ptr, int) {}

// Keep locals with destructors out of this function: a longjmp to its setjmp would skip them.
bool compress(jpeg_compress_struct& info, JpegErrors& errors, FILE* stream, const Picture& picture,
              int quality, const std::vector<JpegMarker>& markers)
{
    // Must come before the first libjpeg call, since any of them may jump here.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, stream);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    switch (picture.format) {
    case PixelFormat::Y800:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case PixelFormat::RGB24:
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        break;
    default: // RGB32; Y16 is refused before anything is read
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        break;
    }
    // Reads in_color_space, so the switch comes first; it also resets the settings, so quality and
    // the JFIF flag come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // An EXIF file starts with its APP1 marker, which takes the place of JFIF's APP0.
    for (const JpegMarker& marker : markers)
        if (marker.code == JPEG_APP0 + 1)
            info.write_JFIF_header = FALSE;
    // Markers are accepted only between this call and the first scanline.
    jpeg_start_compress(&info, TRUE);
    for (const JpegMarker& marker : markers)
        jpeg_write_marker(&info, marker.code, marker.payload.data(), unsigned(marker.payload.size()));
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, but compression only reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(picture.pixels.data() + size_t(info.next_scanline) * picture.lineBytes());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

void writeJpeg(const std::filesystem::path& path, const Picture& picture, int quality, const PictureMetadata& metadata)
{
    OutputFile output(path);
    const std::vector<JpegMarker> markers = jpegMarkersOf(metadata);
    JpegErrors errors;
    jpeg_compress_struct info{};
    // Fills in every handler, so the two replacements have to follow it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    errors.manager.emit_message = onJpegWriteMessage;
    const bool written = compress(info, errors, output.stream(), picture, quality, markers);
    // Runs after success and failure alike, before the throw could skip it.
    jpeg_destroy_compress(&info);
    if (!written)
        throw UsageError("cannot write " + textOf(path) + ": " + errors.message);
    output.commit();
}

} // namespace prismend
