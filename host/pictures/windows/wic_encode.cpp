/*
 * Encodes a picture as PNG or TIFF in memory, adds the colour profile to the finished bytes and
 * only then writes them to the caller's file, so a failed encoding writes nothing there. encode
 * chooses the container from the path and swaps the bytes of 16-bit grey where a probe showed that
 * the encoder needs it. encodeInto drives the component and returns a text on failure, which
 * encode turns into a UsageError.
 */
#include "host/pictures/windows/wic.h"

#include "host/files/output_file.h"
#include "host/pictures/picture_rules.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace prismend::wic {

namespace {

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
    // SetPixelFormat may replace the format with the nearest one the encoder takes. Comparing it
    // afterwards keeps the pixels from being written in a layout they do not have.
    WICPixelFormatGUID format = wicFormatOf(picture.format);
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, wicFormatOf(picture.format)))
        return "cannot encode this pixel format";
    const size_t line = picture.lineBytes();
    // WritePixels wants a non-const pointer though it only reads. The frame has to be committed
    // before its encoder.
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
    // In little-endian order this is 0x0102. The two bytes differ, so a swap shows.
    probe.pixels = {0x02, 0x01};
    Released<IStream> memory;
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    uint8_t back[2] = {};
    const LARGE_INTEGER start{};
    // encodeInto returns null on success, so its text counts as a failure here. If any step fails,
    // the encoder is taken not to swap.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out())) || encodeInto(memory.p, container, probe) ||
        FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(factory()->CreateDecoderFromStream(memory.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->CopyPixels(nullptr, 2, 2, back)))
        return false;
    return back[0] == 0x01 && back[1] == 0x02;
}

} // namespace

void encode(const std::filesystem::path& path, const Picture& given, const std::vector<uint8_t>& icc, FILE* out)
{
    const auto fail = [&](const char* what) {
        throw UsageError("cannot write " + textOf(path) + ": the Windows Imaging Component " + what);
    };
    const bool tiff = namesTiff(path);
    const GUID& container = tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatPng;
    // Both probes run once, on the first call, whichever container that call writes.
    static const bool pngSwapped = takesGrey16Swapped(GUID_ContainerFormatPng);
    static const bool tiffSwapped = takesGrey16Swapped(GUID_ContainerFormatTiff);
    Picture swapped;
    if (given.format == PixelFormat::Y16 && (tiff ? tiffSwapped : pngSwapped)) {
        swapped = given;
        for (size_t i = 0; i + 1 < swapped.pixels.size(); i += 2)
            std::swap(swapped.pixels[i], swapped.pixels[i + 1]);
    }
    // `swapped` stays empty unless the bytes had to be exchanged, so other pictures are encoded
    // without a copy.
    const Picture& picture = swapped.pixels.empty() ? given : swapped;
    Released<IStream> memory;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out())))
        fail("has no memory stream");
    if (const char* failure = encodeInto(memory.p, container, picture))
        fail(failure);
    // The handle still belongs to the stream, which frees it on release, so it is not freed here.
    HGLOBAL global = nullptr;
    if (FAILED(GetHGlobalFromStream(memory.p, &global)))
        fail("lost its stream");
    // The size comes from the stream, as the memory block behind it can be larger than what was
    // written.
    STATSTG status{};
    memory->Stat(&status, STATFLAG_NONAME);
    const size_t size = size_t(status.cbSize.QuadPart);
    const auto* locked = static_cast<const uint8_t*>(GlobalLock(global));
    if (!locked)
        fail("lost its stream");
    // Copied out because embedding a profile inserts bytes and may grow the data.
    std::vector<uint8_t> bytes(locked, locked + size);
    GlobalUnlock(global);
    if (!icc.empty() && !(tiff ? embedTiffProfile(bytes, icc) : embedPngProfile(bytes, icc)))
        fail("wrote a file that takes no colour profile");
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        throw UsageError("cannot write " + textOf(path) + ": " + writeFailureMessage());
}

} // namespace prismend::wic
