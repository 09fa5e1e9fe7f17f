#include "host/pictures/posix/tiff_io.h"

#include "host/session/errors.h"
#include "host/files/output_file.h"
#include "platform/path_text.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include <tiffio.h>

namespace prismend {

namespace {

// The first error libtiff reports for one file; warnings (unknown tags and the like)
// change no pixel and are dropped.
struct TiffMessages {
    std::string error;
};

extern "C" int onTiffError(TIFF*, void* context, const char*, const char* format, va_list arguments)
{
    auto* messages = static_cast<TiffMessages*>(context);
    if (messages->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->error = text;
    }
    return 1;
}

extern "C" int onTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

std::unique_ptr<TIFFOpenOptions, OptionsFree> optionsFor(TiffMessages& messages)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onTiffWarning, &messages);
    return options;
}

constexpr const char* supported = "(8- or 16-bit grey, 8-bit RGB or RGBA)";

class TiffReader {
public:
    explicit TiffReader(const std::filesystem::path& path) : path(path)
    {
        tiff.reset(TIFFOpenExt(path.c_str(), "r", optionsFor(messages).get()));
        if (!tiff)
            fail("not a readable TIFF file");
    }

    PictureHeader header()
    {
        uint32_t width = 0, height = 0;
        uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
        if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
            !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
            fail("the picture's size or colour kind is missing");
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            fail("the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        if (TIFFIsTiled(tiff.get()))
            fail("tiled TIFF is not supported, only strips");
        if (sampleFormat != SAMPLEFORMAT_UINT)
            fail("samples that are not unsigned integers are not supported " + std::string(supported));
        if (samples > 1 && planar != PLANARCONFIG_CONTIG)
            fail("separate colour planes are not supported, only interleaved samples");

        PictureHeader head{PixelFormat::Y800, int32_t(width), int32_t(height)};
        if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) {
            if (bits != 8 && bits != 16)
                fail(std::to_string(bits) + "-bit grey is not supported " + supported);
            head.format = bits == 8 ? PixelFormat::Y800 : PixelFormat::Y16;
        } else if (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)) {
            if (bits != 8)
                fail(std::to_string(bits) + "-bit colour is not supported " + supported);
            head.format = samples == 3 ? PixelFormat::RGB24 : PixelFormat::RGB32;
        } else if (photometric == PHOTOMETRIC_MINISBLACK) {
            fail("grey with alpha is not supported " + std::string(supported));
        } else {
            fail(colourKindName(photometric) + " is not supported " + supported);
        }
        checkDeclaredSize(path, head);
        return head;
    }

    Picture picture()
    {
        const PictureHeader head = header();
        Picture result = makePicture(head.format, head.width, head.height);
        if (TIFFScanlineSize64(tiff.get()) != uint64_t(result.lineBytes()))
            fail("unexpected line length");
        for (int32_t y = 0; y < head.height; ++y) {
            uint8_t* line = result.pixels.data() + size_t(y) * result.lineBytes();
            if (TIFFReadScanline(tiff.get(), line, uint32_t(y)) < 0 || !messages.error.empty())
                fail("cannot read line " + std::to_string(y));
            if (head.format == PixelFormat::RGB24 || head.format == PixelFormat::RGB32)
                swapRedAndBlue(line, result.width, bytesPerPixel(head.format));
        }
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        failToRead(path, messages.error.empty() ? reason : reason + ": " + messages.error);
    }

    static std::string colourKindName(uint16_t photometric)
    {
        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            return "white-is-zero grey";
        case PHOTOMETRIC_PALETTE:
            return "a palette picture";
        case PHOTOMETRIC_SEPARATED:
            return "CMYK";
        case PHOTOMETRIC_YCBCR:
            return "YCbCr";
        default:
            return "colour kind " + std::to_string(photometric);
        }
    }

    static void swapRedAndBlue(uint8_t* line, int32_t width, size_t step)
    {
        for (int32_t x = 0; x < width; ++x, line += step)
            std::swap(line[0], line[2]);
    }

    std::filesystem::path path;
    TiffMessages messages;
    TiffHandle tiff;
};

// libtiff writes through these into the stream of an OutputFile, which keeps the
// file's lifetime: closing the TIFF closes nothing.
extern "C" tmsize_t tiffRead(thandle_t stream, void* buffer, tmsize_t size)
{
    return tmsize_t(std::fread(buffer, 1, size_t(size), static_cast<FILE*>(stream)));
}
extern "C" tmsize_t tiffWrite(thandle_t stream, void* buffer, tmsize_t size)
{
    return tmsize_t(std::fwrite(buffer, 1, size_t(size), static_cast<FILE*>(stream)));
}
extern "C" toff_t tiffSeek(thandle_t stream, toff_t offset, int whence)
{
    FILE* file = static_cast<FILE*>(stream);
    if (fseeko(file, off_t(offset), whence) != 0)
        return toff_t(-1);
    return toff_t(ftello(file));
}
extern "C" int tiffClose(thandle_t) { return 0; }
extern "C" toff_t tiffSize(thandle_t stream)
{
    FILE* file = static_cast<FILE*>(stream);
    struct stat status {};
    if (std::fflush(file) != 0 || fstat(fileno(file), &status) != 0)
        return 0;
    return toff_t(status.st_size);
}
extern "C" int tiffMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiffUnmap(thandle_t, void*, toff_t) {}

} // namespace

PictureHeader readTiffHeader(const std::filesystem::path& path) { return TiffReader(path).header(); }

Picture readTiff(const std::filesystem::path& path) { return TiffReader(path).picture(); }

void writeTiff(const std::filesystem::path& path, const Picture& picture, const PictureMetadata* metadata)
{
    OutputFile output(path);
    TiffMessages messages;
    const auto fail = [&](const std::string& reason) {
        throw UsageError("cannot write " + textOf(path) + ": " + (messages.error.empty() ? reason : messages.error));
    };
    TiffHandle tiff(TIFFClientOpenExt(path.filename().c_str(), "w", output.stream(), tiffRead, tiffWrite, tiffSeek,
                                      tiffClose, tiffSize, tiffMap, tiffUnmap, optionsFor(messages).get()));
    if (!tiff)
        fail("cannot start the TIFF file");

    const size_t samples = bytesPerPixel(picture.format) / (picture.format == PixelFormat::Y16 ? 2 : 1);
    const bool colour = picture.format == PixelFormat::RGB24 || picture.format == PixelFormat::RGB32;
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, picture.format == PixelFormat::Y16 ? 16 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (picture.format == PixelFormat::RGB32) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (metadata && !metadata->icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(metadata->icc.size()), metadata->icc.data());

    std::vector<uint8_t> line(picture.lineBytes());
    const size_t step = bytesPerPixel(picture.format);
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* source = picture.pixels.data() + size_t(y) * picture.lineBytes();
        std::copy(source, source + line.size(), line.begin());
        if (colour)
            for (size_t x = 0; x < line.size(); x += step)
                std::swap(line[x], line[x + 2]); // frames hold B G R
        if (TIFFWriteScanline(t, line.data(), uint32_t(y)) < 0)
            fail("cannot write line " + std::to_string(y));
    }
    if (!TIFFWriteDirectory(t))
        fail("cannot finish the TIFF file");
    tiff.reset();
    if (!messages.error.empty())
        fail(messages.error);
    output.commit();
}

} // namespace prismend
