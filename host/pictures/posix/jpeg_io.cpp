/*
 * Decodes JPEG files with libjpeg and turns its errors into the refusals of the picture rules.
 * Errors come back by longjmp, so create, readHeader and readRows each set their own jump target
 * and return false, and their callers throw from ordinary C++ code. The steps run in a fixed
 * order: create, header, format and size checks, then rows into a picture reserved from the
 * checked size.
 */
#include "host/pictures/posix/jpeg_io.h"

#include "host/pictures/picture_rules.h"
#include "host/pictures/jpeg_errors.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

namespace prismend {

namespace {

// Warnings whose pixels the library has made up (grey for missing data): the read fails.
// Other warnings (extra bytes between markers, an unknown JFIF revision) leave the
// pixels as they are and are ignored.
extern "C" void onJpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        // onJpegError also serves as error_exit, which the library requires not to return.
        onJpegError(info);
    default:
        break;
    }
}

extern "C" void onJpegProgress(j_common_ptr info)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    // Scan 32 still passes; reaching scan 33 ends the read.
    if (decompress->input_scan_number <= maxJpegScans)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    // The temporary string is gone before the jump, which would not run its destructor.
    std::snprintf(errors->message, sizeof errors->message, "%s", tooManyJpegScans().c_str());
    std::longjmp(errors->jump, 1);
}

class JpegReader {
public:
    explicit JpegReader(const std::filesystem::path& path)
            : path(path), file(std::fopen(path.c_str(), "rb"), std::fclose)
    {
        if (!file)
            failToRead(path, std::strerror(errno));
        // Set before create(), since creating can itself fail through error_exit.
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = onJpegError;
        errors.manager.emit_message = onJpegMessage;
        progress.progress_monitor = onJpegProgress;
        if (!create())
            failToRead(path, errors.message);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() { jpeg_destroy_decompress(&info); }

    PictureHeader header()
    {
        if (!readHeader())
            failToRead(path, errors.message);
        const PixelFormat format = acceptJpeg(path, info.data_precision, info.num_components);
        return acceptSize(path, format, info.image_width, info.image_height);
    }

    Picture picture()
    {
        const PictureHeader head = header();
        Picture result = reservePicture(head.format, head.width, head.height);
        if (!readRows(head.format == PixelFormat::Y800 ? JCS_GRAYSCALE : JCS_EXT_BGR, result))
            failToRead(path, errors.message);
        return result;
    }

private:
    bool create()
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_create_decompress(&info);
        // Creating clears the structure except for its error manager, so this cannot be set
        // earlier.
        info.progress = &progress;
        jpeg_stdio_src(&info, file.get());
        return true;
    }

    bool readHeader()
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_read_header(&info, TRUE);
        return true;
    }

    bool readRows(J_COLOR_SPACE space, Picture& picture)
    {
        // A jump target is good only until the function that set it returns, so the one from
        // readHeader cannot serve here.
        if (setjmp(errors.jump))
            return false;
        // Reading the header sets a default output colour space, so this comes after it and before
        // the start.
        info.out_color_space = space;
        jpeg_start_decompress(&info);
        // The library writes whole rows through a bare pointer, so a row longer than the picture's
        // line would overrun it.
        if (size_t(info.output_width) * size_t(info.output_components) != picture.lineBytes() ||
            int32_t(info.output_height) != picture.height) {
            std::snprintf(errors.message, sizeof errors.message, "unexpected line length after conversion");
            return false;
        }
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = growTo(picture, size_t(info.output_scanline) + 1);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        return true;
    }

    std::filesystem::path path;
    // Closed only after the destructor body has destroyed the decompressor that reads from it.
    std::unique_ptr<FILE, int (*)(FILE*)> file;
    JpegErrors errors;
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct info{}; // zero until created: destroying it is then a no-op
};

} // namespace

PictureHeader readJpegHeader(const std::filesystem::path& path) { return JpegReader(path).header(); }

Picture readJpeg(const std::filesystem::path& path) { return JpegReader(path).picture(); }

} // namespace prismend
