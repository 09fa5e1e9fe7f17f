/*
 * Decides which pictures are taken and words the refusals, so that the formats are answered alike.
 * A pixel format comes from acceptPng, acceptJpeg or acceptTiff; a size goes through acceptSize or
 * checkDeclaredSize, which both lead to checkPictureSize and its memory limit. Kinds are told from
 * the first bytes of a file, while folders, pipes, devices and sockets are turned away by their
 * path. Nothing here keeps state, and a refusal leaves as a UsageError.
 */
#include "host/pictures/picture_rules.h"

#include "host/session/errors.h"
#include "host/pictures/memory_limit.h"
#include "host/session/text.h"
#include "platform/path_text.h"

#include <cstring>
#include <iterator>
#include <string>

namespace prismend {

// Adding 2^20 - 1 before the shift rounds up: 1 byte gives 1 MiB and 1048577 bytes give 2 MiB.
std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

namespace {

} // namespace

void checkPictureSize(const std::filesystem::path& file, PixelFormat format, uint64_t width, uint64_t height)
{
    const std::string tooLarge = "cannot read " + textOf(file) + ": the picture is too large: ";
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const uint64_t pixels = width * height; // each at most 2^32 - 1: no overflow
    if (pixels > 0x7FFFFFFF)
        throw UsageError(tooLarge + size + " is " + std::to_string(pixels) +
                         " pixels, and a frame holds at most 2147483647");
    const uint64_t frameBytes = pixels * bytesPerPixel(format), limit = memoryLimit();
    // A run needs two frames, so one may take half the limit: with 4096 MiB allowed, a frame of
    // 2049 MiB is refused.
    if (frameBytes > limit / 2)
        throw UsageError(tooLarge + size + " " + formatName(format) + " takes " + mebibytes(frameBytes) +
                         " a frame, twice that for a run, and this process may use " + mebibytes(limit));
}

// The path is written as textOf gives it; readAs searches messages for that text to put the name
// of the input in place of its spooled copy.
void failToRead(const std::filesystem::path& path, const std::string& reason)
{
    throw UsageError("cannot read " + textOf(path) + ": " + reason);
}

void refuseFolder(const std::filesystem::path& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        failToRead(path, "it is a folder");
}

// The two letters give the byte order, and '+' is 43, the version number of BigTIFF where classic
// TIFF has 42, '*'. memcmp is used because the patterns hold a zero byte, at which a string
// comparison would stop.
bool isBigTiff(const unsigned char* start, size_t got)
{
    return got >= 4 && (std::memcmp(start, "II+\0", 4) == 0 || std::memcmp(start, "MM\0+", 4) == 0);
}

std::optional<PictureKind> pictureKindFrom(const unsigned char* start, size_t got)
{
    const auto startsWith = [&](const char* magic) { return got >= 4 && std::memcmp(start, magic, 4) == 0; };
    if (startsWith("\x89PNG"))
        return PictureKind::Png;
    // Three bytes are enough here: the fourth is the code of the first segment and differs between
    // files.
    if (got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF)
        return PictureKind::Jpeg;
    if (startsWith("II*\0") || startsWith("MM\0*") || isBigTiff(start, got))
        return PictureKind::Tiff;
    return std::nullopt;
}

PictureKind pictureKindOf(const std::filesystem::path& path, const unsigned char* start, size_t got)
{
    if (const std::optional<PictureKind> kind = pictureKindFrom(start, got))
        return *kind;
    failToRead(path, "not a PNG, JPEG or TIFF file");
}

void checkDeclaredSize(const std::filesystem::path& path, const PictureHeader& header)
{
    // Tested while still signed: a side of -1 turned into uint64_t below would look like an
    // enormous picture.
    if (header.width <= 0 || header.height <= 0)
        failToRead(path,
                   "the picture declares no pixels (" + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + ")");
    checkPictureSize(path, header.format, uint64_t(header.width), uint64_t(header.height));
}

void checkFrameSides(const std::filesystem::path& path, uint64_t width, uint64_t height)
{
    if (width > INT32_MAX || height > INT32_MAX)
        failToRead(path, "the picture declares a size no frame can have");
}

PictureHeader acceptSize(const std::filesystem::path& path, PixelFormat format, uint64_t width, uint64_t height)
{
    // An oversized side goes here first for the fuller message: 3000000000 x 1 is refused with its
    // pixel count.
    if (width > INT32_MAX || height > INT32_MAX)
        checkPictureSize(path, format, width, height);
    // Still needed after the check above: 3000000000 x 0 has no pixels and passes it. From here on
    // both sides fit int32_t, which the casts below rely on.
    checkFrameSides(path, width, height);
    const PictureHeader header{format, int32_t(width), int32_t(height)};
    checkDeclaredSize(path, header);
    return header;
}

std::optional<PixelFormat> acceptPng(const std::filesystem::path& path, int bitDepth, int colourType)
{
    const std::string supported = " is not supported (8- or 16-bit grey, 8-bit RGB, RGBA or palette)";
    switch (colourType) {
    case 0: // grey
        if (bitDepth != 8 && bitDepth != 16)
            failToRead(path, std::to_string(bitDepth) + "-bit grey" + supported);
        return bitDepth == 8 ? PixelFormat::Y800 : PixelFormat::Y16;
    case 2: // RGB
    case 6: // RGBA
        // PNG defines only 8 and 16 bits for these two types, so a depth other than 8 is named as
        // 16.
        if (bitDepth != 8)
            failToRead(path, "16-bit colour" + supported);
        return colourType == 2 ? PixelFormat::RGB24 : PixelFormat::RGB32;
    // The bit depth is not looked at, as palette entries are 8-bit RGB whatever the width of the
    // index.
    case 3: // palette
        return PixelFormat::RGB24;
    case 4:
        failToRead(path, "grey with alpha" + supported);
    default:
        return std::nullopt;
    }
}

PixelFormat acceptJpeg(const std::filesystem::path& path, int precision, int components)
{
    if (precision != 8)
        failToRead(path, std::to_string(precision) + "-bit JPEG is not supported (8-bit grey or colour)");
    if (components != 1 && components != 3)
        failToRead(path, "CMYK and other colour spaces are not supported (8-bit grey or colour)");
    return components == 1 ? PixelFormat::Y800 : PixelFormat::RGB24;
}

// The first test that fails gives the reason. Completeness comes first, since the size and colour
// kind mean nothing when absent; then the layout of the samples; last the photometric kind, with
// its channels and depth, chooses the format.
PixelFormat acceptTiff(const std::filesystem::path& path, const TiffFields& fields, const std::string& libraryError)
{
    const auto fail = [&](const std::string& reason) {
        failToRead(path, libraryError.empty() ? reason : reason + ": " + libraryError);
    };
    const std::string taken = "(8- or 16-bit grey, 8-bit RGB or RGBA)", supported = " is not supported " + taken;
    if (!fields.complete)
        fail("the picture's size or colour kind is missing");
    if (fields.width > 0x7FFFFFFF || fields.height > 0x7FFFFFFF)
        fail("the picture is too large (" + std::to_string(fields.width) + " x " + std::to_string(fields.height) + ")");
    if (fields.tiled)
        fail("tiled TIFF is not supported, only strips");
    if (fields.sampleFormat != 1)
        fail("samples that are not unsigned integers are not supported " + taken);
    // With a single sample per pixel both layouts are the same bytes, so planar is ignored then.
    if (fields.samplesPerPixel > 1 && fields.planar != 1)
        fail("separate colour planes are not supported, only interleaved samples");
    const uint32_t kind = fields.photometric, depth = fields.bitsPerSample, channels = fields.samplesPerPixel;
    if (kind == 1 && channels == 1) {
        if (depth != 8 && depth != 16)
            fail(std::to_string(depth) + "-bit grey" + supported);
        return depth == 8 ? PixelFormat::Y800 : PixelFormat::Y16;
    }
    if (kind == 2 && (channels == 3 || channels == 4)) {
        if (depth != 8)
            fail(std::to_string(depth) + "-bit colour" + supported);
        return channels == 3 ? PixelFormat::RGB24 : PixelFormat::RGB32;
    }
    if (kind == 1)
        fail("grey with alpha" + supported);
    // Indexed by the photometric value. Null entries and values past the end are reported by
    // number: 5 gives "CMYK", while 2 with five channels gives "colour kind 2".
    const char* const names[] = {"white-is-zero grey", nullptr, nullptr, "a palette picture", nullptr, "CMYK", "YCbCr"};
    const char* name = kind < std::size(names) ? names[kind] : nullptr;
    fail((name ? std::string(name) : "colour kind " + std::to_string(kind)) + supported);
    return PixelFormat::Y800; // not reached: fail throws
}

bool namesTiff(const std::filesystem::path& path)
{
    const std::string extension = textOf(path.extension());
    return equalsIgnoringAsciiCase(extension, ".tif") || equalsIgnoringAsciiCase(extension, ".tiff");
}

void checkRunMemory(const std::filesystem::path& file, const PictureHeader& header, const std::string& filter,
                    uint64_t tableBytesPerPixel)
{
    const uint64_t pixels = uint64_t(header.width) * uint64_t(header.height); // checked by checkPictureSize
    const uint64_t frameBytes = pixels * bytesPerPixel(header.format), tableBytes = pixels * tableBytesPerPixel;
    const uint64_t limit = memoryLimit();
    // Two frames and the tables are held together. A 4000 x 3000 picture at 3 bytes a pixel with 8
    // table bytes a pixel needs 2 * 36000000 + 96000000 = 168000000 bytes.
    if (2 * frameBytes + tableBytes > limit)
        throw UsageError("cannot read " + textOf(file) + ": the picture is too large: " + std::to_string(header.width) +
                         " x " + std::to_string(header.height) + " " + formatName(header.format) + " takes " +
                         mebibytes(frameBytes) + " a frame, twice that and " + mebibytes(tableBytes) +
                         " of the tables of " + filter + " for a run, and this process may use " + mebibytes(limit));
}

void refuseUnreadableKinds(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Links are followed. A path that cannot be examined matches none of the kinds below, which
    // leaves the error to whoever opens it.
    const fs::file_type type = fs::status(path, error).type();
    // A pipe or device would be read more than once (the kind, the header, the pixels)
    // or never end.
    if (type == fs::file_type::fifo)
        failToRead(path, "it is a FIFO, not a picture file");
    if (type == fs::file_type::character || type == fs::file_type::block)
        refuseDevice(path);
    if (type == fs::file_type::socket)
        failToRead(path, "it is a socket, not a picture file");
}

void refuseDevice(const std::filesystem::path& path) { failToRead(path, "it is a device, not a picture file"); }

std::string streamTooLong() { return "the stream is longer than any picture this process may hold"; }

std::string tooManyJpegScans()
{
    return "it has more than " + std::to_string(maxJpegScans) +
           " scans, which no encoder writes (a progressive JPEG has about ten)";
}

} // namespace prismend
