// What a picture file holds beside its pixels and is carried to the output where its
// format holds it: the EXIF and XMP packets and the ICC profile. The EXIF orientation
// travels with the EXIF packet and is never applied to the pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace prismend {

struct PictureMetadata {
    std::vector<uint8_t> exif; // the APP1 payload after "Exif\0\0": a TIFF header and its directories
    std::vector<uint8_t> xmp;  // the XMP packet
    std::vector<uint8_t> icc;  // the whole profile
};

// The metadata of a JPEG file, from its markers before the first scan; none for other
// kinds, and none (not a failure) where the markers are damaged: the reader of the
// pixels judges the file.
PictureMetadata readPictureMetadata(const std::filesystem::path& path);

// JPEG markers carrying `metadata`, each payload split as the formats require
// (ICC in numbered APP2 chunks): {marker code, payload} in writing order.
struct JpegMarker {
    int code;
    std::vector<uint8_t> payload;
};
std::vector<JpegMarker> jpegMarkersOf(const PictureMetadata& metadata);

} // namespace prismend
