// Picture files on Windows, through the Windows Imaging Component: the declared header
// first (declared_headers.cpp), then the decoder; the encoder in wic_encode.cpp.
#include "host/pictures/picture_files.h"

#include "host/files/output_file.h"
#include "host/pictures/picture_rules.h"
#include "host/pictures/windows/wic.h"

#include <cstring>
#include <vector>

namespace prismend {

using namespace wic;

namespace {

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

void openSource(const std::filesystem::path& path, Source& source)
{
    const std::optional<PictureHeader> declared = declaredHeader(path);
    if (FAILED(factory()->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                    source.decoder.out())))
        failToRead(path, "the Windows Imaging Component cannot decode it");
    if (FAILED(source.decoder->GetFrame(0, source.frame.out())))
        failToRead(path, "it holds no picture");
    UINT width = 0, height = 0;
    WICPixelFormatGUID given{};
    if (FAILED(source.frame->GetSize(&width, &height)) || FAILED(source.frame->GetPixelFormat(&given)))
        failToRead(path, "its header cannot be read");
    checkFrameSides(path, width, height);
    source.header = {declared ? declared->format : formatOf(given), int32_t(width), int32_t(height)};
    if (declared && (declared->width != source.header.width || declared->height != source.header.height))
        failToRead(path, "its header cannot be read");
    source.wicFormat = wicFormatOf(source.header.format);
    checkDeclaredSize(path, source.header);
}

} // namespace

PictureHeader readPictureHeader(const std::filesystem::path& path)
{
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
    Picture picture = makePicture(source.header.format, source.header.width, source.header.height);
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
    const size_t width = size_t(picture.width), height = size_t(picture.height);
    const size_t line = throughBgra ? width * 4 : picture.lineBytes();
    std::vector<uint8_t> bgra(throughBgra ? line * height : 0);
    uint8_t* const target = throughBgra ? bgra.data() : picture.pixels.data();
    if (FAILED(pixels->CopyPixels(nullptr, UINT(line), UINT(line * height), target)))
        failToRead(path, "its pixels cannot be decoded");
    for (size_t i = 0; i < bgra.size() / 4; ++i)
        std::memcpy(picture.pixels.data() + (i / width) * picture.lineBytes() + (i % width) * 3, &bgra[i * 4], 3);
    return picture;
}

void writePicture(const std::filesystem::path& path, const Picture& picture)
{
    OutputFile output(path);
    encode(path, picture, output.stream());
    output.commit();
}

} // namespace prismend
