/*
 * Takes the EXIF, XMP and ICC payloads out of a JPEG's marker segments and packs them into
 * segments again for writing. Reading walks the segments in file order, strips the identifier in
 * front of each payload it keeps, and stops quietly at damage. Writing puts the same identifiers
 * back, so both directions depend on the constants below. A profile can span several numbered
 * chunks, which are joined on reading and cut anew on writing.
 */
#include "host/pictures/picture_metadata.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace prismend {

namespace {

// The lengths are given because the identifiers end in zero bytes, where a view made from the bare
// literal would stop.
constexpr std::string_view exifId{"Exif\0\0", 6};
constexpr std::string_view xmpId{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view iccId{"ICC_PROFILE\0", 12};
constexpr size_t maxPayload = 65533; // a segment's length field counts itself

bool startsWith(const std::vector<uint8_t>& bytes, std::string_view id)
{
    return bytes.size() >= id.size() && std::memcmp(bytes.data(), id.data(), id.size()) == 0;
}

} // namespace

PictureMetadata readPictureMetadata(const std::filesystem::path& path)
{
    PictureMetadata metadata;
    std::ifstream file(path, std::ios::binary);
    const auto next = [&] { return file.get(); }; // EOF once the file ends
    if (next() != 0xFF || next() != 0xD8)
        return metadata;
    std::map<int, std::vector<uint8_t>> iccChunks;
    int iccCount = 0;
    for (;;) {
        int marker = next();
        if (marker != 0xFF)
            break;
        while (marker == 0xFF)
            marker = next(); // fill bytes
        // After a start of scan (0xDA) comes compressed data, which has no lengths to walk by.
        if (marker == EOF || marker == 0xDA || marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        const int high = next(), low = next();
        if (high == EOF || low == EOF || (high << 8 | low) < 2)
            break;
        // The length counts its own two bytes: 0x01 0x02 is 258, so 256 bytes follow. A length
        // under 2 was turned away above, or this would wrap round.
        std::vector<uint8_t> payload(size_t(high << 8 | low) - 2);
        if (!file.read(reinterpret_cast<char*>(payload.data()), std::streamsize(payload.size())))
            break;
        if (marker == 0xE1 && startsWith(payload, exifId) && metadata.exif.empty())
            metadata.exif.assign(payload.begin() + exifId.size(), payload.end());
        else if (marker == 0xE1 && startsWith(payload, xmpId) && metadata.xmp.empty())
            metadata.xmp.assign(payload.begin() + xmpId.size(), payload.end());
        else if (marker == 0xE2 && startsWith(payload, iccId) && payload.size() > iccId.size() + 2) {
            const int sequence = payload[iccId.size()];
            iccCount = payload[iccId.size() + 1];
            // The map keeps chunks in order of number whatever their order in the file; a repeated
            // number replaces the earlier chunk.
            iccChunks[sequence].assign(payload.begin() + iccId.size() + 2, payload.end());
        }
    }
    // The profile only when every chunk from 1 to its count is there.
    if (iccCount > 0 && int(iccChunks.size()) == iccCount && iccChunks.begin()->first == 1 &&
        iccChunks.rbegin()->first == iccCount)
        for (const auto& [sequence, chunk] : iccChunks)
            metadata.icc.insert(metadata.icc.end(), chunk.begin(), chunk.end());
    return metadata;
}

std::vector<JpegMarker> jpegMarkersOf(const PictureMetadata& metadata)
{
    std::vector<JpegMarker> markers;
    const auto add = [&](int code, std::string_view id, const uint8_t* data, size_t size) {
        JpegMarker marker{code, std::vector<uint8_t>(id.begin(), id.end())};
        marker.payload.insert(marker.payload.end(), data, data + size);
        markers.push_back(std::move(marker));
    };
    if (!metadata.exif.empty() && metadata.exif.size() + exifId.size() <= maxPayload)
        add(0xE1, exifId, metadata.exif.data(), metadata.exif.size());
    if (!metadata.xmp.empty() && metadata.xmp.size() + xmpId.size() <= maxPayload)
        add(0xE1, xmpId, metadata.xmp.data(), metadata.xmp.size());
    constexpr size_t iccChunk = maxPayload - iccId.size() - 2;
    // Rounded up: 100000 bytes at 65519 a chunk give 2 chunks, of 65519 and 34481 bytes; an empty
    // profile gives none.
    const size_t chunks = (metadata.icc.size() + iccChunk - 1) / iccChunk;
    // Number and count are one byte each, so a profile needing more than 255 chunks is left out
    // whole.
    if (chunks <= 255)
        for (size_t i = 0; i < chunks; ++i) {
            const size_t at = i * iccChunk, size = std::min(iccChunk, metadata.icc.size() - at);
            std::string id(iccId);
            id += char(i + 1);
            id += char(chunks);
            add(0xE2, id, metadata.icc.data() + at, size);
        }
    return markers;
}

} // namespace prismend
