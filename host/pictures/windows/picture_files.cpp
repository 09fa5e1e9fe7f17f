// Picture files on Windows, through the Windows Imaging Component: the declared header
// first (declared_headers.cpp), then the decoder; the encoders in writable_formats.cpp.
#include "host/pictures/picture_files.h"

#include "host/pictures/picture_rules.h"
#include "host/pictures/windows/wic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace prismend {

using namespace wic;

namespace {

// openSource fills this, and readPictureHeader and readPicture take what they need from it. The
// frame is declared after the decoder, so it is released first.
struct Source {
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    PictureHeader header{};
    WICPixelFormatGUID wicFormat{}; // what the frame is read as
};

// The frame's format in prismend's terms.
PixelFormat formatOf(const WICPixelFormatGUID& given)
{
    // Grey of 1, 2 or 4 bits has no format of its own here and widens to 8 bits.
    if (IsEqualGUID(given, GUID_WICPixelFormat8bppGray) || IsEqualGUID(given, GUID_WICPixelFormatBlackWhite) ||
        IsEqualGUID(given, GUID_WICPixelFormat2bppGray) || IsEqualGUID(given, GUID_WICPixelFormat4bppGray))
        return PixelFormat::Y800;
    if (IsEqualGUID(given, GUID_WICPixelFormat16bppGray))
        return PixelFormat::Y16;
    // 64-bit RGBA comes down to 8 bits a channel but keeps its alpha.
    if (IsEqualGUID(given, GUID_WICPixelFormat32bppBGRA) || IsEqualGUID(given, GUID_WICPixelFormat32bppRGBA) ||
        IsEqualGUID(given, GUID_WICPixelFormat64bppRGBA))
        return PixelFormat::RGB32;
    // Whatever is not listed above, palette pictures among them, becomes RGB24 and so has no
    // alpha.
    return PixelFormat::RGB24;
}

// The first byte is widened before its shift, since a value of 0x80 or more shifted by 24 would
// overflow an int. The bytes 00 00 01 2C give 300.
uint32_t bigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A PNG whose chunks before its pixel data include ones that no frame needs (text,
// some compressed, colour profiles, palettes of suggestions, Exif), in memory without
// them, for the decoder, which would inflate every text; none when it has none.
bool pngWithoutUnusedChunks(const std::filesystem::path& path, IStream** stream)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), std::fclose);
    unsigned char head[8];
    // Reading all eight bytes of the signature leaves the file at the first chunk, though only the
    // first four are compared.
    if (!file || std::fread(head, 1, 8, file.get()) != 8 || std::memcmp(head, "\x89PNG", 4) != 0)
        return false;
    const auto unused = [](const unsigned char* type) {
        for (const char* name : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf"})
            if (std::memcmp(type, name, 4) == 0)
                return true;
        return false;
    };
    std::vector<std::pair<int64_t, int64_t>> dropped; // offset and size of each, before the pixel data
    // Each turn reads one chunk's length and type, then seeks past its data to the next chunk. The
    // walk ends at the first IDAT, at the end of the file or at a failed seek.
    while (std::fread(head, 1, 8, file.get()) == 8 && std::memcmp(head + 4, "IDAT", 4) != 0) {
        // The stored length counts the data alone; the length, type and checksum fields add 12
        // bytes. An iCCP chunk at offset 33 with 300 bytes of data has size 312, so the next chunk
        // starts at 345. The sum is 64-bit because a length near 4 GiB would wrap in 32.
        const int64_t size = int64_t(bigEndian32(head)) + 12, at = _ftelli64(file.get()) - 8;
        if (unused(head + 4))
            dropped.emplace_back(at, size);
        if (_fseeki64(file.get(), at + size, SEEK_SET) != 0)
            break;
    }
    if (dropped.empty())
        return false;
    Released<IStream> memory;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out())) || _fseeki64(file.get(), 0, SEEK_SET) != 0)
        return false;
    std::vector<char> block(1 << 20);
    int64_t at = 0;
    // `at` follows the file's read position, so each call goes on where the last one or the seek
    // below left it.
    const auto copy = [&](int64_t end) { // the bytes up to `end`, or to the end of the file
        while (end < 0 || at < end) {
            const size_t want = end < 0 ? block.size() : size_t(std::min<int64_t>(end - at, int64_t(block.size())));
            const size_t got = std::fread(block.data(), 1, want, file.get());
            if (got == 0 || FAILED(memory->Write(block.data(), ULONG(got), nullptr)))
                return;
            at += int64_t(got);
        }
    };
    // With one dropped chunk {33, 312}, bytes 0 to 32 are copied, reading resumes at 345, and the
    // last call copies the rest. For two dropped chunks in a row the second copy has nothing to
    // do.
    for (const auto& [offset, size] : dropped) {
        copy(offset);
        at = offset + size;
        _fseeki64(file.get(), at, SEEK_SET);
    }
    copy(-1);
    // Writing left the stream at its end, and the decoder reads from the current position.
    const LARGE_INTEGER start{};
    if (FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    *stream = memory.p;
    // The caller now owns the reference; clearing the pointer keeps Released from giving it back
    // here.
    memory.p = nullptr;
    return true;
}

void openSource(const std::filesystem::path& path, Source& source)
{
    const std::optional<PictureHeader> declared = declaredHeader(path);
    Released<IStream> filtered;
    const HRESULT opened = pngWithoutUnusedChunks(path, filtered.out())
        ? factory()->CreateDecoderFromStream(filtered.p, nullptr, WICDecodeMetadataCacheOnDemand, source.decoder.out())
        : factory()->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                               source.decoder.out());
    if (FAILED(opened))
        failToRead(path, "the Windows Imaging Component cannot decode it");
    if (FAILED(source.decoder->GetFrame(0, source.frame.out())))
        failToRead(path, "it holds no picture");
    UINT width = 0, height = 0;
    WICPixelFormatGUID given{};
    if (FAILED(source.frame->GetSize(&width, &height)) || FAILED(source.frame->GetPixelFormat(&given)))
        failToRead(path, "its header cannot be read");
    // The sides are checked as unsigned numbers, before the casts to int32_t below.
    checkFrameSides(path, width, height);
    // A declared format wins over the decoder's; formatOf decides only where no header could be
    // parsed.
    source.header = {declared ? declared->format : formatOf(given), int32_t(width), int32_t(height)};
    // readPictureHeader returns the declared size without asking the decoder, so a decoder that
    // disagrees is refused rather than letting the two differ.
    if (declared && (declared->width != source.header.width || declared->height != source.header.height))
        failToRead(path, "its header cannot be read");
    source.wicFormat = wicFormatOf(source.header.format);
    checkDeclaredSize(path, source.header);
}

} // namespace

PictureHeader readPictureHeader(const std::filesystem::path& path)
{
    // A parsed header answers without starting a decoder. Otherwise openSource finds the size and
    // format through the frame.
    if (const std::optional<PictureHeader> declared = declaredHeader(path))
        return *declared;
    Source source;
    openSource(path, source);
    return source.header;
}

Picture readPicture(const std::filesystem::path& path)
{
    Source source;
    openSource(path, source);
    Picture picture = reservePicture(source.header.format, source.header.width, source.header.height);
    // The frame's own format is asked for again, as source.wicFormat holds the one it is to be
    // read as.
    WICPixelFormatGUID given{};
    source.frame->GetPixelFormat(&given);
    // RGB24 from any other format goes through BGRA, which every converter makes
    // (Wine's makes no BGR from palette pictures); the alpha byte is dropped.
    const bool throughBgra = source.header.format == PixelFormat::RGB24 && !IsEqualGUID(given, source.wicFormat);
    const WICPixelFormatGUID wanted = throughBgra ? GUID_WICPixelFormat32bppBGRA : source.wicFormat;
    Released<IWICFormatConverter> converter;
    // A borrowed pointer to the frame or the converter, with no reference of its own; both live
    // until the function returns.
    IWICBitmapSource* pixels = source.frame.p;
    if (!IsEqualGUID(given, wanted)) {
        BOOL possible = FALSE;
        if (FAILED(factory()->CreateFormatConverter(converter.out())) ||
            FAILED(converter->CanConvert(given, wanted, &possible)) || !possible ||
            FAILED(converter->Initialize(source.frame.p, wanted, WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom)))
            failToRead(path, "its pixel format cannot be converted");
        pixels = converter.p;
    }
    // In bands of rows, the picture growing with the rows decoded.
    const size_t width = size_t(picture.width), height = size_t(picture.height);
    const size_t line = throughBgra ? width * 4 : picture.lineBytes();
    // About 4 MiB of rows at a time, but at least one row and at most all of them. A line of 4000
    // bytes gives 1048 rows; a line longer than 4 MiB gives 0, raised to 1. Both sides must be at
    // least 1, for the division and for the clamp's bounds.
    const size_t band = std::clamp<size_t>((size_t(4) << 20) / line, 1, height);
    std::vector<uint8_t> bgra(throughBgra ? line * band : 0);
    for (size_t top = 0; top < height; top += band) {
        const size_t rows = std::min(band, height - top);
        // Taken anew for each band, since the picture grows between them; it is where row `top`
        // begins.
        uint8_t* const lines = growTo(picture, top + rows);
        const WICRect rect{0, INT(top), INT(width), INT(rows)};
        if (FAILED(pixels->CopyPixels(&rect, UINT(line), UINT(line * rows), throughBgra ? bgra.data() : lines)))
            failToRead(path, "its pixels cannot be decoded");
        // `i` counts the band's pixels: at width 1000, pixel 2003 is row 2, column 3, and lands 9
        // bytes into that row. The first three bytes of BGRA are already in BGR order. Without the
        // detour through BGRA the loop does not run.
        for (size_t i = 0; throughBgra && i < rows * width; ++i)
            std::memcpy(lines + (i / width) * picture.lineBytes() + (i % width) * 3, &bgra[i * 4], 3);
    }
    return picture;
}

} // namespace prismend
