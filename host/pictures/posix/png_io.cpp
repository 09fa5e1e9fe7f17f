#include "host/pictures/posix/png_io.h"

#include "host/session/errors.h"
#include "host/pictures/picture_rules.h"
#include "host/files/output_file.h"
#include "platform/path_text.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace prismend {

namespace {

// libpng reports errors by longjmp back to the setjmp of the calling function; the
// message is kept here. No C++ object lives in the frames that longjmp crosses.
struct PngErrorContext {
    char message[256] = {};
};

extern "C" void onPngError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void onPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

class PngReader {
public:
    explicit PngReader(const std::filesystem::path& path) : path(path)
    {
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file)
            fail(std::strerror(errno));
        refuseFolder(path);
        png_byte signature[8] = {};
        const size_t got = std::fread(signature, 1, sizeof signature, file.get());
        if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
            fail("not a PNG file");
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw std::bad_alloc();
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }

    PictureHeader header()
    {
        if (!readInfo())
            fail(errors.message);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const int depth = png_get_bit_depth(png, info);
        const int colour = png_get_color_type(png, info);
        // libpng has refused colour types that PNG does not define.
        const std::optional<PixelFormat> format = acceptPng(path, depth, colour);
        if (!format)
            fail("not a PNG file");
        return acceptSize(path, *format, width, height);
    }

    Picture picture()
    {
        const PictureHeader head = header();
        Picture result = reservePicture(head.format, head.width, head.height);
        // Interlaced pictures, whose every pass visits the whole picture, are taken at
        // once; the others grow row by row.
        std::vector<png_bytep> rows;
        if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
            growTo(result, size_t(head.height));
            for (size_t y = 0; y < size_t(head.height); ++y)
                rows.push_back(result.pixels.data() + y * result.lineBytes());
        }
        if (!readRows(png_get_color_type(png, info), result, rows.empty() ? nullptr : rows.data()))
            fail(errors.message);
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw UsageError("cannot read " + textOf(path) + ": " + reason);
    }

    bool readInfo()
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_init_io(png, file.get());
        png_set_sig_bytes(png, 8);
        // The frame limits are checkPictureSize's, which names them; libpng's own
        // bound the ancillary chunks it keeps in memory.
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_set_chunk_cache_max(png, 1000);
        png_set_chunk_malloc_max(png, 8 << 20);
        // Chunks that no frame needs, some compressed: skipped, never inflated.
        static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, int(sizeof unused / 5));
        png_read_info(png, info);
        return true;
    }

    // Into `rows` when given, else row by row into the growing picture.
    bool readRows(int colour, Picture& picture, png_bytepp rows)
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            png_set_palette_to_rgb(png);
            png_set_strip_alpha(png); // a transparent palette entry becomes its colour
        }
        if (colour != PNG_COLOR_TYPE_GRAY)
            png_set_bgr(png);
        png_set_swap(png); // 16-bit samples little-endian, as Y16 frames hold them
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != picture.lineBytes())
            png_error(png, "unexpected line length after conversion");
        if (rows)
            png_read_image(png, rows);
        else
            for (size_t y = 0; y < size_t(picture.height); ++y)
                png_read_row(png, growTo(picture, y + 1), nullptr);
        png_read_end(png, nullptr);
        return true;
    }

    std::filesystem::path path;
    FileHandle file;
    PngErrorContext errors;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool writeRows(png_structp png, png_infop info, FILE* stream, const Picture& picture, png_bytepp rows,
               const PictureMetadata* metadata)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, stream);
    int colour = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    switch (picture.format) {
    case PixelFormat::Y800:
        break;
    case PixelFormat::Y16:
        depth = 16;
        break;
    case PixelFormat::RGB24:
        colour = PNG_COLOR_TYPE_RGB;
        break;
    case PixelFormat::RGB32:
        colour = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (metadata && !metadata->icc.empty()) {
        png_set_benign_errors(png, 1); // a profile libpng finds wrong is left out, not fatal
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, metadata->icc.data(),
                     png_uint_32(metadata->icc.size()));
    }
    // OpenCV's defaults (fast deflate, run-length matches) with the Up filter on every
    // line: a fraction of libpng's time for files about FFmpeg's size or smaller.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    if (colour != PNG_COLOR_TYPE_GRAY)
        png_set_bgr(png);
    png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

PictureHeader readPngHeader(const std::filesystem::path& path) { return PngReader(path).header(); }

Picture readPng(const std::filesystem::path& path) { return PngReader(path).picture(); }

void writePng(const std::filesystem::path& path, const Picture& picture, const PictureMetadata* metadata)
{
    OutputFile output(path);
    std::vector<png_bytep> rows(size_t(picture.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * picture.lineBytes());

    PngErrorContext errors;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    const bool written = writeRows(png, info, output.stream(), picture, rows.data(), metadata);
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw UsageError("cannot write " + textOf(path) + ": " + errors.message);
    output.commit();
}

} // namespace prismend
