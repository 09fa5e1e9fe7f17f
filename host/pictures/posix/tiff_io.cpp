/*
 * Reads a TIFF into a picture and writes a picture as a TIFF, both through libtiff. Reading takes
 * the declared fields, has acceptTiff and checkDeclaredSize judge them, then decodes strip by
 * strip straight into the growing picture and swaps red and blue in place. Writing sends a swapped
 * copy of each line through client callbacks into the stream of an OutputFile, which is committed
 * last. Libtiff's errors land in a TiffMessages handed over as the handlers' context, so that
 * object must outlive the TIFF handle that reports into it.
 */
#include "host/pictures/posix/tiff_io.h"

#include "host/session/errors.h"
#include "host/files/output_file.h"
#include "host/pictures/picture_rules.h"
#include "platform/path_text.h"

#include <algorithm>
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
    // Empty until an error arrives; picture() and writeTiff also test it after calls that report
    // success.
    std::string error;
};

extern "C" int onTiffError(TIFF*, void* context, const char*, const char* format, va_list arguments)
{
    auto* messages = static_cast<TiffMessages*>(context);
    if (messages->error.empty()) {
        // Longer messages are cut to 511 characters.
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->error = text;
    }
    // A non-zero return keeps libtiff from passing the message on to its global handler as well.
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

// Libtiff copies the handlers and the context pointer while opening, so the options may be freed
// right after the open call; `messages` itself is only pointed to and must stay in place.
std::unique_ptr<TIFFOpenOptions, OptionsFree> optionsFor(TiffMessages& messages)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onTiffWarning, &messages);
    return options;
}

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
        // Libtiff writes through untyped variadic pointers, so these widths must match the tags:
        // 32 bits for the two dimensions, 16 bits for the rest.
        uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
        TiffFields fields;
        // These three fields have no default in TIFF, so a file lacking one is incomplete; the
        // fields read below fall back to the standard's defaults, such as 1 bit and 1 sample.
        fields.complete = TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) &&
            TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) &&
            TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        if (fields.complete) {
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        }
        fields.width = width, fields.height = height;
        fields.tiled = fields.complete && TIFFIsTiled(tiff.get());
        fields.photometric = photometric, fields.bitsPerSample = bits, fields.samplesPerPixel = samples;
        fields.planar = planar, fields.sampleFormat = sampleFormat;
        // Incomplete fields are passed on too, with libtiff's first message. The result is a plain
        // format, so a refusal can only leave by exception.
        const PixelFormat format = acceptTiff(path, fields, messages.error);
        const PictureHeader head{format, int32_t(width), int32_t(height)};
        checkDeclaredSize(path, head);
        return head;
    }

    Picture picture()
    {
        const PictureHeader head = header();
        Picture result = reservePicture(head.format, head.width, head.height);
        const size_t lineBytes = result.lineBytes(), height = size_t(head.height);
        // Strips are decoded directly into the picture's memory, so both sides must agree on the
        // line length or rows would land shifted.
        if (TIFFScanlineSize64(tiff.get()) != uint64_t(lineBytes))
            fail("unexpected line length");
        // Strip by strip, each decoded in one call whatever its shape, the picture
        // growing with the rows read.
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // An absent field reads as 2^32 - 1, meaning one strip for the whole picture, and is cut
        // to the height; a 0 becomes 1, since the loop below would otherwise never advance. With
        // height 100 and 30 rows per strip, strips start at 0, 30, 60 and 90, and the last has 10
        // rows.
        const size_t stripRows = std::clamp<size_t>(rowsPerStrip, 1, height);
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
        for (size_t first = 0; first < height; first += stripRows) {
            const size_t rows = std::min(stripRows, height - first);
            const uint32_t strip = TIFFComputeStrip(tiff.get(), uint32_t(first), 0);
            // Must come before growTo, which makes room for the rows. An uncompressed strip of 10
            // lines of 300 bytes needs 3000 stored bytes; one that stores 2000 is refused here.
            if (uint64_t(rows * lineBytes) > mostDecodedBytes(compression, TIFFGetStrileByteCount(tiff.get(), strip)))
                fail("the file ends before line " + std::to_string(first));
            uint8_t* lines = growTo(result, first + rows);
            const tmsize_t wanted = tmsize_t(rows * lineBytes);
            // `wanted` bounds what libtiff may write into the new rows. A short count is refused,
            // and so is a full count with a recorded error, because a decoder can report damage
            // and still fill the buffer.
            if (TIFFReadEncodedStrip(tiff.get(), strip, lines, wanted) != wanted || !messages.error.empty())
                fail("cannot read line " + std::to_string(first));
            // Libtiff delivers R G B, frames hold B G R. Grey needs no step here: libtiff has
            // already put 16-bit samples into the host's byte order.
            if (head.format == PixelFormat::RGB24 || head.format == PixelFormat::RGB32)
                for (size_t y = 0; y < rows; ++y)
                    swapRedAndBlue(lines + y * lineBytes, result.width, bytesPerPixel(head.format));
        }
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        failToRead(path, messages.error.empty() ? reason : reason + ": " + messages.error);
    }

    // The most bytes that `stored` bytes of a strip can decode to, so that a file that
    // claims more rows than it holds is refused before they are allocated; unbounded
    // for compressions without a known bound.
    static uint64_t mostDecodedBytes(uint16_t compression, uint64_t stored)
    {
        switch (compression) {
        case COMPRESSION_NONE:
            return stored;
        case COMPRESSION_PACKBITS:
            return stored * 64; // 2 bytes for a run of 128
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            // For example, 10 stored bytes may decode to at most 10 * 1032 + 1024 = 11344 bytes.
            return stored * 1032 + 1024; // deflate's largest ratio
        case COMPRESSION_LZW:
            return stored * 4096; // a code (9 bits or more) stands for at most 4096 bytes
        default:
            // No size exceeds this, so the check in picture() lets the strip through to the
            // decoder.
            return UINT64_MAX;
        }
    }

    // `step` is 3 or 4 bytes; the fourth byte of an RGB32 pixel stays as it is.
    static void swapRedAndBlue(uint8_t* line, int32_t width, size_t step)
    {
        for (int32_t x = 0; x < width; ++x, line += step)
            std::swap(line[0], line[2]);
    }

    std::filesystem::path path;
    TiffMessages messages;
    // Declared after `messages` so that it is destroyed first: closing may still report an error
    // there.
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
    // A short count tells libtiff that the write failed, and the stream's error flag stays set for
    // writeTiff's `fail` to find.
    return tmsize_t(std::fwrite(buffer, 1, size_t(size), static_cast<FILE*>(stream)));
}
extern "C" toff_t tiffSeek(thandle_t stream, toff_t offset, int whence)
{
    FILE* file = static_cast<FILE*>(stream);
    if (fseeko(file, off_t(offset), whence) != 0)
        return toff_t(-1);
    // Libtiff expects the new position, whereas fseeko returns only success or failure.
    return toff_t(ftello(file));
}
extern "C" int tiffClose(thandle_t) { return 0; }
extern "C" toff_t tiffSize(thandle_t stream)
{
    FILE* file = static_cast<FILE*>(stream);
    struct stat status {};
    // fstat sees only what has reached the file, so buffered bytes must be flushed first or the
    // size would come out too small.
    if (std::fflush(file) != 0 || fstat(fileno(file), &status) != 0)
        return 0;
    return toff_t(status.st_size);
}
// Returning 0 says that mapping is not available, so libtiff uses the read callback.
extern "C" int tiffMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiffUnmap(thandle_t, void*, toff_t) {}

} // namespace

PictureHeader readTiffHeader(const std::filesystem::path& path) { return TiffReader(path).header(); }

Picture readTiff(const std::filesystem::path& path) { return TiffReader(path).picture(); }

void writeTiff(const std::filesystem::path& path, const Picture& picture, const PictureMetadata* metadata)
{
    // The order of declaration matters: when an exception leaves this function, the TIFF handle
    // closes first, while its messages and stream still exist, and the output goes last,
    // uncommitted.
    OutputFile output(path);
    TiffMessages messages;
    const auto fail = [&](const std::string& reason) {
        // A failed write (a full disk) is the stream's, whatever libtiff makes of it.
        if (std::ferror(output.stream()))
            throw UsageError("cannot write " + textOf(path) + ": " + writeFailureMessage());
        // Libtiff's message replaces `reason` here, while TiffReader::fail joins the two.
        throw UsageError("cannot write " + textOf(path) + ": " + (messages.error.empty() ? reason : messages.error));
    };
    // The file name only labels libtiff's messages; all data goes through the callbacks to the
    // stream.
    TiffHandle tiff(TIFFClientOpenExt(path.filename().c_str(), "w", output.stream(), tiffRead, tiffWrite, tiffSeek,
                                      tiffClose, tiffSize, tiffMap, tiffUnmap, optionsFor(messages).get()));
    if (!tiff)
        fail("cannot start the TIFF file");

    // Gives 1 for Y800, 2 / 2 = 1 for Y16, 3 for RGB24 and 4 for RGB32.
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
    // The predictor tag belongs to the deflate codec, so it can be set only after the compression.
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (picture.format == PixelFormat::RGB32) {
        // RGB accounts for three samples, so the fourth must be declared; this kind means colours
        // not multiplied by alpha.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // The default is worked out from the line size, so width, bits and samples must be set before
    // this.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (metadata && !metadata->icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(metadata->icc.size()), metadata->icc.data());

    // Lines are written from a copy because the picture is const and horizontal differencing may
    // alter the buffer it is given.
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
    // Closing can still write and fail but returns nothing, so errors show only in `messages`, and
    // the commit must wait until they have been checked.
    tiff.reset();
    if (!messages.error.empty())
        fail(messages.error);
    output.commit();
}

} // namespace prismend
