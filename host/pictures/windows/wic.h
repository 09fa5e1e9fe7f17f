// What the Windows picture files share: the Windows Imaging Component's factory and
// pixel formats, the declared header read before decoding, the encoder.
#pragma once

#include "host/pictures/picture.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace prismend::wic {

// A COM interface pointer, released with this object.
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

// The process's one factory, COM started for it; UsageError when the system has none.
IWICImagingFactory* factory();

// The WIC pixel format that holds a frame's bytes as they are.
const GUID& wicFormatOf(PixelFormat format);

// Refuses a folder and what is no PNG, JPEG or TIFF file; the kind and size a PNG, JPEG
// or TIFF declares, refused by picture_rules.h, or nothing where the header cannot be
// parsed here (the decoder then decides). Read before the decoder, which under Wine
// decodes the whole picture when it opens the file.
std::optional<PictureHeader> declaredHeader(const std::filesystem::path& path);

// `picture` encoded as a PNG, or a TIFF when `path` names one, into `out`, with the ICC
// profile `icc` when it is not empty; UsageError "cannot write PATH: ..." on failure.
void encode(const std::filesystem::path& path, const Picture& picture, const std::vector<uint8_t>& icc, FILE* out);

// The profile put into the bytes of an encoded PNG (an iCCP chunk after IHDR) or classic
// TIFF (the ICCProfile field of its first directory); false for bytes that are neither.
bool embedPngProfile(std::vector<uint8_t>& png, const std::vector<uint8_t>& icc);
bool embedTiffProfile(std::vector<uint8_t>& tiff, const std::vector<uint8_t>& icc);

} // namespace prismend::wic
