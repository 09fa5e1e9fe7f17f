// The kind and declared size of a picture file from its own header bytes, taken and
// refused by picture_rules.h as the native readers take and refuse them.
#include "host/pictures/windows/wic.h"

#include "host/pictures/picture_rules.h"

#include <io.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace prismend::wic {

namespace {

uint32_t bigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// From the IHDR chunk, which follows the signature.
std::optional<PictureHeader> pngHeader(const std::filesystem::path& path, const unsigned char* start, size_t got)
{
    if (got < 26 || std::memcmp(start + 12, "IHDR", 4) != 0)
        return std::nullopt; // for the decoder to refuse
    const std::optional<PixelFormat> format = acceptPng(path, start[24], start[25]);
    if (!format)
        return std::nullopt;
    return acceptSize(path, *format, bigEndian32(start + 16), bigEndian32(start + 20));
}

// A file read forward in large blocks: the C library's seeks are slow under Wine, and
// a JPEG may hold a million segments.
class ForwardReader {
public:
    explicit ForwardReader(FILE* file) : file(file), block(1 << 20) {}
    int byte() // -1 at the end
    {
        if (at == got) {
            got = std::fread(block.data(), 1, block.size(), file);
            at = 0;
            if (got == 0)
                return -1;
        }
        return block[at++];
    }
    bool skip(uint64_t count)
    {
        for (; count > 0; --count) // within blocks, a byte at a time is cheap enough
            if (byte() < 0)
                return false;
        return true;
    }

private:
    FILE* file;
    std::vector<unsigned char> block;
    size_t at = 0, got = 0;
};

// From the frame header (SOF), the segments before it skipped; and the number of scans,
// which the rules limit.
std::optional<PictureHeader> jpegHeader(const std::filesystem::path& path, FILE* file)
{
    ForwardReader in(file);
    // The code of the marker at the reader, its fill bytes passed; -1 where none is.
    const auto marker = [&] {
        if (in.byte() != 0xFF)
            return -1;
        int code = in.byte();
        while (code == 0xFF)
            code = in.byte();
        return code;
    };
    std::optional<PictureHeader> header;
    int scans = 0;
    for (int code = marker(); code >= 0 && code != 0xD9;) {
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
            code = marker(); // no segment follows
            continue;
        }
        const int high = in.byte(), low = in.byte();
        const int length = high << 8 | low;
        if (low < 0 || length < 2)
            break;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame && !header) {
            unsigned char sof[6];
            for (unsigned char& b : sof) {
                const int value = in.byte();
                if (value < 0 || length < 8)
                    return std::nullopt; // for the decoder to refuse
                b = (unsigned char)value;
            }
            const PixelFormat format = acceptJpeg(path, sof[0], sof[5]);
            header = acceptSize(path, format, sof[3] << 8 | sof[4], sof[1] << 8 | sof[2]);
            if (!in.skip(uint64_t(length - 8)))
                break;
        } else if (!in.skip(uint64_t(length - 2))) {
            break;
        }
        if (code != 0xDA) {
            code = marker();
            continue;
        }
        if (!header)
            break; // a scan before a frame header: for the decoder to refuse
        if (++scans > maxJpegScans)
            failToRead(path, tooManyJpegScans());
        // The entropy-coded data, up to the next marker: 0xFF followed by neither a
        // stuffed zero nor a restart marker.
        code = -1;
        for (int b = in.byte(); b >= 0; b = in.byte()) {
            if (b != 0xFF)
                continue;
            int next = in.byte();
            while (next == 0xFF)
                next = in.byte();
            if (next != 0 && !(next >= 0xD0 && next <= 0xD7)) {
                code = next; // -1 at the end
                break;
            }
        }
    }
    return header;
}

// From the fields of the first directory, of a classic TIFF or a BigTIFF (8-byte
// offsets and counts). The decoder would take tiles, 16-bit colour and more, which the
// rules refuse; a directory that cannot be read here is the decoder's.
std::optional<PictureHeader> tiffHeader(const std::filesystem::path& path, FILE* file, const unsigned char* start,
                                        bool bigTiff)
{
    const bool bigEndian = start[0] == 'M';
    const auto number = [&](const unsigned char* p, int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint64_t(p[i]) << 8 * (bigEndian ? size - 1 - i : i);
        return value;
    };
    // Classic: a 4-byte directory offset, 2-byte entry count, 12-byte entries with a
    // 4-byte count and value. BigTIFF: 8, 8, 20 and 8.
    const int offsetSize = bigTiff ? 8 : 4, countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
    unsigned char bytes[20];
    if (std::fseek(file, bigTiff ? 8 : 4, SEEK_SET) != 0 ||
        std::fread(bytes, 1, size_t(offsetSize), file) != size_t(offsetSize) ||
        _fseeki64(file, int64_t(number(bytes, offsetSize)), SEEK_SET) != 0 ||
        std::fread(bytes, 1, size_t(countSize), file) != size_t(countSize))
        return std::nullopt;
    std::map<uint32_t, uint64_t> fields; // the first value of each field of a BYTE, SHORT, LONG or LONG8 type
    for (uint64_t entries = number(bytes, countSize); entries > 0; --entries) {
        if (std::fread(bytes, 1, size_t(entrySize), file) != size_t(entrySize))
            return std::nullopt;
        const uint64_t type = number(bytes + 2, 2), count = number(bytes + 4, offsetSize);
        const int size = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (size == 0 || count == 0)
            continue;
        const unsigned char* value = bytes + 4 + offsetSize;
        unsigned char first[8];
        const int64_t next = _ftelli64(file);
        if (count * uint64_t(size) <= uint64_t(offsetSize))
            std::memcpy(first, value, size_t(size));
        else if (_fseeki64(file, int64_t(number(value, offsetSize)), SEEK_SET) != 0 ||
                 std::fread(first, 1, size_t(size), file) != size_t(size) || _fseeki64(file, next, SEEK_SET) != 0)
            return std::nullopt;
        fields[uint32_t(number(bytes, 2))] = number(first, size);
    }
    const auto field = [&](uint32_t tag, uint64_t otherwise) {
        const auto found = fields.find(tag);
        return found == fields.end() ? otherwise : found->second;
    };
    enum : uint32_t { width = 256, height = 257, bits = 258, photometric = 262, samples = 277, planar = 284 };
    enum : uint32_t { tileWidth = 322, tileLength = 323, sampleFormat = 339 };
    TiffFields declared;
    declared.complete = fields.count(width) && fields.count(height) && fields.count(photometric);
    declared.width = field(width, 0), declared.height = field(height, 0);
    declared.tiled = fields.count(tileWidth) || fields.count(tileLength);
    declared.photometric = uint32_t(field(photometric, 0));
    declared.bitsPerSample = uint32_t(field(bits, 1)), declared.samplesPerPixel = uint32_t(field(samples, 1));
    declared.planar = uint32_t(field(planar, 1)), declared.sampleFormat = uint32_t(field(sampleFormat, 1));
    const PixelFormat format = acceptTiff(path, declared);
    const PictureHeader header{format, int32_t(declared.width), int32_t(declared.height)};
    checkDeclaredSize(path, header);
    return header;
}

} // namespace

std::optional<PictureHeader> declaredHeader(const std::filesystem::path& path)
{
    refuseFolder(path);
    refuseUnreadableKinds(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), std::fclose);
    if (!file)
        failToRead(path, std::strerror(errno));
    // A device (NUL, CON; /dev/zero under Wine) has no attributes to tell it by before.
    if (GetFileType(HANDLE(_get_osfhandle(_fileno(file.get())))) == FILE_TYPE_CHAR)
        refuseDevice(path);
    unsigned char start[26] = {};
    const size_t got = std::fread(start, 1, sizeof start, file.get());
    switch (pictureKindOf(path, start, got)) {
    case PictureKind::Png:
        return pngHeader(path, start, got);
    case PictureKind::Jpeg:
        std::fseek(file.get(), 2, SEEK_SET);
        return jpegHeader(path, file.get());
    case PictureKind::Tiff:
        return tiffHeader(path, file.get(), start, isBigTiff(start, got));
    }
    return std::nullopt;
}

} // namespace prismend::wic
