// Picture files on Windows, through the Windows Imaging Component.
#include "host/prismend/picture_files.h"

#include "host/prismend/errors.h"
#include "host/prismend/output_file.h"
#include "host/prismend/picture_limits.h"
#include "host/prismend/text.h"
#include "host/prismend/path_text.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace prismend {

namespace {

template <typename T>
struct Released {
    T* p = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released()
    {
        if (p)
            p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

IWICImagingFactory* factory()
{
    static ComScope com;
    static IWICImagingFactory* instance = [] {
        IWICImagingFactory* created = nullptr;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&created));
        return created;
    }();
    if (!instance)
        throw UsageError("the Windows Imaging Component is not available");
    return instance;
}

uint32_t bigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The kind and declared size of a PNG, from its header, taken and refused as the Linux
// tool does; read here, before the decoder, which under Wine decodes the whole picture
// when it opens the file.
std::optional<PictureHeader> pngHeader(const std::filesystem::path& path, const unsigned char* start, size_t got)
{
    if (got < 26 || std::memcmp(start + 12, "IHDR", 4) != 0)
        return std::nullopt; // for the decoder to refuse
    const char* const supported = " is not supported (8- or 16-bit grey, 8-bit RGB, RGBA or palette)";
    const uint32_t width = bigEndian32(start + 16), height = bigEndian32(start + 20);
    const int depth = start[24], colour = start[25];
    PictureHeader header{};
    switch (colour) {
    case 0: // grey
        if (depth != 8 && depth != 16)
            failToRead(path, std::to_string(depth) + "-bit grey" + supported);
        header.format = depth == 8 ? PixelFormat::Y800 : PixelFormat::Y16;
        break;
    case 2: // RGB
    case 6: // RGBA
        if (depth != 8)
            failToRead(path, std::string("16-bit colour") + supported);
        header.format = colour == 2 ? PixelFormat::RGB24 : PixelFormat::RGB32;
        break;
    case 3: // palette
        header.format = PixelFormat::RGB24;
        break;
    case 4:
        failToRead(path, std::string("grey with alpha") + supported);
    default:
        return std::nullopt;
    }
    if (width > INT32_MAX || height > INT32_MAX) {
        checkPictureSize(path, header.format, width, height);
        failToRead(path, "the picture declares a size no frame can have");
    }
    header.width = int32_t(width);
    header.height = int32_t(height);
    checkDeclaredSize(path, header);
    return header;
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

// Each scan of a progressive JPEG passes over the whole picture; encoders write about
// ten, the format allows thousands. The same limit as the Linux tool's.
constexpr int maxJpegScans = 32;

// The kind and declared size of a JPEG, from its frame header (SOF), taken and refused
// as the Linux tool does, and its number of scans; read here, before the decoder, which
// under Wine decodes the whole picture when it opens the file.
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
            const char* const supported = " are not supported (8-bit grey or colour)";
            if (sof[0] != 8)
                failToRead(path, std::to_string(sof[0]) + "-bit JPEG is not supported (8-bit grey or colour)");
            if (sof[5] != 1 && sof[5] != 3)
                failToRead(path, std::string("CMYK and other colour spaces") + supported);
            header = PictureHeader{sof[5] == 1 ? PixelFormat::Y800 : PixelFormat::RGB24, sof[3] << 8 | sof[4],
                                   sof[1] << 8 | sof[2]};
            checkDeclaredSize(path, *header);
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
            failToRead(path,
                       "it has more than " + std::to_string(maxJpegScans) +
                           " scans, which no encoder writes (a progressive JPEG has about ten)");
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

// The kind and declared size of a TIFF, from the fields of its first directory, taken
// and refused as the Linux tool does (the decoder would take tiles, 16-bit colour and
// more, which the Linux tool refuses); a directory it cannot read is the decoder's.
std::optional<PictureHeader> tiffHeader(const std::filesystem::path& path, FILE* file, bool bigEndian)
{
    const auto number = [&](const unsigned char* p, int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t(p[i]) << 8 * (bigEndian ? size - 1 - i : i);
        return value;
    };
    unsigned char bytes[12];
    if (std::fseek(file, 4, SEEK_SET) != 0 || std::fread(bytes, 1, 4, file) != 4 ||
        _fseeki64(file, number(bytes, 4), SEEK_SET) != 0 || std::fread(bytes, 1, 2, file) != 2)
        return std::nullopt;
    std::map<uint32_t, uint32_t> fields; // the first value of each field of a BYTE, SHORT or LONG type
    for (uint32_t entries = number(bytes, 2); entries > 0; --entries) {
        if (std::fread(bytes, 1, 12, file) != 12)
            return std::nullopt;
        const uint32_t type = number(bytes + 2, 2), count = number(bytes + 4, 4);
        const int size = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 0;
        if (size == 0 || count == 0)
            continue;
        unsigned char first[4];
        const int64_t next = _ftelli64(file);
        if (count * uint64_t(size) <= 4)
            std::memcpy(first, bytes + 8, 4);
        else if (_fseeki64(file, number(bytes + 8, 4), SEEK_SET) != 0 ||
                 std::fread(first, 1, size_t(size), file) != size_t(size) || _fseeki64(file, next, SEEK_SET) != 0)
            return std::nullopt;
        fields[number(bytes, 2)] = number(first, size);
    }
    const auto field = [&](uint32_t tag, uint32_t otherwise) {
        const auto found = fields.find(tag);
        return found == fields.end() ? otherwise : found->second;
    };
    enum : uint32_t { width = 256, height = 257, bits = 258, photometric = 262, samples = 277, planar = 284 };
    enum : uint32_t { tileWidth = 322, tileLength = 323, sampleFormat = 339 };
    const std::string taken = "(8- or 16-bit grey, 8-bit RGB or RGBA)", supported = " is not supported " + taken;
    if (!fields.count(width) || !fields.count(height) || !fields.count(photometric))
        failToRead(path, "the picture's size or colour kind is missing");
    if (fields[width] > 0x7FFFFFFF || fields[height] > 0x7FFFFFFF)
        failToRead(path,
                   "the picture is too large (" + std::to_string(fields[width]) + " x " +
                       std::to_string(fields[height]) + ")");
    if (fields.count(tileWidth) || fields.count(tileLength))
        failToRead(path, "tiled TIFF is not supported, only strips");
    if (field(sampleFormat, 1) != 1)
        failToRead(path, "samples that are not unsigned integers are not supported " + taken);
    if (field(samples, 1) > 1 && field(planar, 1) != 1)
        failToRead(path, "separate colour planes are not supported, only interleaved samples");
    PictureHeader header{PixelFormat::Y800, int32_t(fields[width]), int32_t(fields[height])};
    const uint32_t kind = fields[photometric], depth = field(bits, 1), channels = field(samples, 1);
    if (kind == 1 && channels == 1) {
        if (depth != 8 && depth != 16)
            failToRead(path, std::to_string(depth) + "-bit grey" + supported);
        header.format = depth == 8 ? PixelFormat::Y800 : PixelFormat::Y16;
    } else if (kind == 2 && (channels == 3 || channels == 4)) {
        if (depth != 8)
            failToRead(path, std::to_string(depth) + "-bit colour" + supported);
        header.format = channels == 3 ? PixelFormat::RGB24 : PixelFormat::RGB32;
    } else if (kind == 1) {
        failToRead(path, "grey with alpha" + supported);
    } else {
        const char* const names[] = {
            "white-is-zero grey", nullptr, nullptr, "a palette picture", nullptr, "CMYK", "YCbCr"};
        const char* name = kind < std::size(names) ? names[kind] : nullptr;
        failToRead(path, (name ? std::string(name) : "colour kind " + std::to_string(kind)) + supported);
    }
    checkDeclaredSize(path, header);
    return header;
}

// Refuses what is no PNG, JPEG or TIFF file; the header of a PNG, a JPEG or a TIFF.
std::optional<PictureHeader> checkKind(const std::filesystem::path& path)
{
    refuseUnreadableKinds(path);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        failToRead(path, "it is a folder");
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), std::fclose);
    if (!file)
        failToRead(path, std::strerror(errno));
    unsigned char start[26] = {};
    const size_t got = std::fread(start, 1, sizeof start, file.get());
    const auto startsWith = [&](const char* magic) { return got >= 4 && std::memcmp(start, magic, 4) == 0; };
    if (startsWith("\x89PNG"))
        return pngHeader(path, start, got);
    if (got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
        std::fseek(file.get(), 2, SEEK_SET);
        return jpegHeader(path, file.get());
    }
    if (startsWith("II*\0") || startsWith("MM\0*"))
        return tiffHeader(path, file.get(), start[0] == 'M');
    failToRead(path, "not a PNG, JPEG or TIFF file");
}

struct Source {
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    PictureHeader header{};
    WICPixelFormatGUID wicFormat{}; // what the frame is read as
};

// The frame's format in prismend's terms.
PixelFormat formatOf(const WICPixelFormatGUID& given)
{
    if (IsEqualGUID(given, GUID_WICPixelFormat8bppGray) || IsEqualGUID(given, GUID_WICPixelFormatBlackWhite) ||
        IsEqualGUID(given, GUID_WICPixelFormat2bppGray) || IsEqualGUID(given, GUID_WICPixelFormat4bppGray))
        return PixelFormat::Y800;
    if (IsEqualGUID(given, GUID_WICPixelFormat16bppGray))
        return PixelFormat::Y16;
    if (IsEqualGUID(given, GUID_WICPixelFormat32bppBGRA) || IsEqualGUID(given, GUID_WICPixelFormat32bppRGBA) ||
        IsEqualGUID(given, GUID_WICPixelFormat64bppRGBA))
        return PixelFormat::RGB32;
    return PixelFormat::RGB24;
}

const GUID& wicFormatOf(PixelFormat format);

// A PNG whose chunks before its pixel data include ones that no frame needs (text,
// some compressed, colour profiles, palettes of suggestions, Exif), in memory without
// them, for the decoder, which would inflate every text; none when it has none.
bool pngWithoutUnusedChunks(const std::filesystem::path& path, IStream** stream)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), std::fclose);
    unsigned char head[8];
    if (!file || std::fread(head, 1, 8, file.get()) != 8 || std::memcmp(head, "\x89PNG", 4) != 0)
        return false;
    const auto unused = [](const unsigned char* type) {
        for (const char* name : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf"})
            if (std::memcmp(type, name, 4) == 0)
                return true;
        return false;
    };
    std::vector<std::pair<int64_t, int64_t>> dropped; // offset and size of each, before the pixel data
    while (std::fread(head, 1, 8, file.get()) == 8 && std::memcmp(head + 4, "IDAT", 4) != 0) {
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
    const auto copy = [&](int64_t end) { // the bytes up to `end`, or to the end of the file
        while (end < 0 || at < end) {
            const size_t want = end < 0 ? block.size() : size_t(std::min<int64_t>(end - at, int64_t(block.size())));
            const size_t got = std::fread(block.data(), 1, want, file.get());
            if (got == 0 || FAILED(memory->Write(block.data(), ULONG(got), nullptr)))
                return;
            at += int64_t(got);
        }
    };
    for (const auto& [offset, size] : dropped) {
        copy(offset);
        at = offset + size;
        _fseeki64(file.get(), at, SEEK_SET);
    }
    copy(-1);
    const LARGE_INTEGER start{};
    if (FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    *stream = memory.p;
    memory.p = nullptr;
    return true;
}

void openSource(const std::filesystem::path& path, Source& source)
{
    const std::optional<PictureHeader> declared = checkKind(path);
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
    if (width > INT32_MAX || height > INT32_MAX)
        failToRead(path, "the picture declares a size no frame can have");
    source.header = {declared ? declared->format : formatOf(given), int32_t(width), int32_t(height)};
    if (declared && (declared->width != source.header.width || declared->height != source.header.height))
        failToRead(path, "its header cannot be read");
    source.wicFormat = wicFormatOf(source.header.format);
    checkDeclaredSize(path, source.header);
}

const GUID& wicFormatOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Y800:
        return GUID_WICPixelFormat8bppGray;
    case PixelFormat::Y16:
        return GUID_WICPixelFormat16bppGray;
    case PixelFormat::RGB24:
        return GUID_WICPixelFormat24bppBGR;
    case PixelFormat::RGB32:
        break;
    }
    return GUID_WICPixelFormat32bppBGRA;
}

// Encodes `picture` into `memory`; a failure returns what failed.
const char* encodeInto(IStream* memory, const GUID& container, const Picture& picture)
{
    Released<IWICBitmapEncoder> encoder;
    if (FAILED(factory()->CreateEncoder(container, nullptr, encoder.out())) ||
        FAILED(encoder->Initialize(memory, WICBitmapEncoderNoCache)))
        return "has no encoder for it";
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    if (FAILED(encoder->CreateNewFrame(frame.out(), options.out())) || FAILED(frame->Initialize(options.p)) ||
        FAILED(frame->SetSize(UINT(picture.width), UINT(picture.height))))
        return "cannot start a frame";
    WICPixelFormatGUID format = wicFormatOf(picture.format);
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, wicFormatOf(picture.format)))
        return "cannot encode this pixel format";
    const size_t line = picture.lineBytes();
    if (FAILED(frame->WritePixels(UINT(picture.height), UINT(line), UINT(line * size_t(picture.height)),
                                  const_cast<BYTE*>(picture.pixels.data()))) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return "failed to encode";
    return nullptr;
}

// Whether the encoder of `container` takes 16-bit grey in file byte order rather than
// in the format's little-endian one (Wine's PNG encoder does): a one-pixel picture
// encoded and decoded again tells.
bool takesGrey16Swapped(const GUID& container)
{
    Picture probe = makePicture(PixelFormat::Y16, 1, 1);
    probe.pixels = {0x02, 0x01};
    Released<IStream> memory;
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    uint8_t back[2] = {};
    const LARGE_INTEGER start{};
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out())) || encodeInto(memory.p, container, probe) ||
        FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(factory()->CreateDecoderFromStream(memory.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->CopyPixels(nullptr, 2, 2, back)))
        return false;
    return back[0] == 0x01 && back[1] == 0x02;
}

void encode(const std::filesystem::path& path, const Picture& given, FILE* out)
{
    const auto fail = [&](const char* what) {
        throw UsageError("cannot write " + textOf(path) + ": the Windows Imaging Component " + what);
    };
    const bool tiff = namesTiff(path);
    const GUID& container = tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatPng;
    static const bool pngSwapped = takesGrey16Swapped(GUID_ContainerFormatPng);
    static const bool tiffSwapped = takesGrey16Swapped(GUID_ContainerFormatTiff);
    Picture swapped;
    if (given.format == PixelFormat::Y16 && (tiff ? tiffSwapped : pngSwapped)) {
        swapped = given;
        for (size_t i = 0; i + 1 < swapped.pixels.size(); i += 2)
            std::swap(swapped.pixels[i], swapped.pixels[i + 1]);
    }
    const Picture& picture = swapped.pixels.empty() ? given : swapped;
    Released<IStream> memory;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out())))
        fail("has no memory stream");
    if (const char* failure = encodeInto(memory.p, container, picture))
        fail(failure);
    HGLOBAL global = nullptr;
    if (FAILED(GetHGlobalFromStream(memory.p, &global)))
        fail("lost its stream");
    STATSTG status{};
    memory->Stat(&status, STATFLAG_NONAME);
    const size_t size = size_t(status.cbSize.QuadPart);
    const void* bytes = GlobalLock(global);
    const size_t written = bytes ? std::fwrite(bytes, 1, size, out) : 0;
    GlobalUnlock(global);
    if (written != size)
        throw UsageError("cannot write " + textOf(path) + ": " + writeFailureMessage());
}

} // namespace

PictureHeader readPictureHeader(const std::filesystem::path& path)
{
    if (const std::optional<PictureHeader> declared = checkKind(path))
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
    WICPixelFormatGUID given{};
    source.frame->GetPixelFormat(&given);
    // RGB24 from any other format goes through BGRA, which every converter makes
    // (Wine's makes no BGR from palette pictures); the alpha byte is dropped.
    const bool throughBgra = source.header.format == PixelFormat::RGB24 && !IsEqualGUID(given, source.wicFormat);
    const WICPixelFormatGUID wanted = throughBgra ? GUID_WICPixelFormat32bppBGRA : source.wicFormat;
    Released<IWICFormatConverter> converter;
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
    const size_t band = std::clamp<size_t>((size_t(4) << 20) / line, 1, height);
    std::vector<uint8_t> bgra(throughBgra ? line * band : 0);
    for (size_t top = 0; top < height; top += band) {
        const size_t rows = std::min(band, height - top);
        uint8_t* const lines = growTo(picture, top + rows);
        const WICRect rect{0, INT(top), INT(width), INT(rows)};
        if (FAILED(pixels->CopyPixels(&rect, UINT(line), UINT(line * rows), throughBgra ? bgra.data() : lines)))
            failToRead(path, "its pixels cannot be decoded");
        for (size_t i = 0; throughBgra && i < rows * width; ++i)
            std::memcpy(lines + (i / width) * picture.lineBytes() + (i % width) * 3, &bgra[i * 4], 3);
    }
    return picture;
}

void writePicture(const std::filesystem::path& path, const Picture& picture)
{
    OutputFile output(path);
    encode(path, picture, output.stream());
    output.commit();
}

} // namespace prismend
