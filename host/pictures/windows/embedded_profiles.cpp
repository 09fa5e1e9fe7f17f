// The ICC profile put into the bytes of an encoded PNG or TIFF. The encoders of the
// Windows Imaging Component take none under Wine (SetColorContexts answers E_NOTIMPL),
// so the profile goes in here, the same on every system: as the chunk or the field that
// the native writers give it.
#include "host/pictures/windows/wic.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace prismend::wic {

namespace {

void putBigEndian32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// The 2- and 4-byte numbers of a TIFF, in its byte order.
struct TiffNumbers {
    bool bigEndian;
    uint32_t read(const std::vector<uint8_t>& bytes, size_t at, int size) const
    {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t(bytes[at + size_t(i)]) << 8 * (bigEndian ? size - 1 - i : i);
        return value;
    }
    void put(std::vector<uint8_t>& bytes, size_t at, int size, uint32_t value) const
    {
        for (int i = 0; i < size; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> 8 * (bigEndian ? size - 1 - i : i));
    }
};

} // namespace

bool embedPngProfile(std::vector<uint8_t>& png, const std::vector<uint8_t>& icc)
{
    constexpr size_t afterHeader = 8 + 8 + 13 + 4; // the signature, then the IHDR chunk
    if (png.size() < afterHeader || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    // An iCCP chunk: the profile's name, a zero, the method (0, deflate), the deflated profile.
    const char name[] = "ICC Profile";
    std::vector<uint8_t> chunk = {'i', 'C', 'C', 'P'};
    chunk.insert(chunk.end(), name, name + sizeof name);
    chunk.push_back(0);
    const size_t start = chunk.size();
    uLongf deflated = compressBound(uLong(icc.size()));
    chunk.resize(start + deflated);
    if (compress2(chunk.data() + start, &deflated, icc.data(), uLong(icc.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    chunk.resize(start + deflated);
    const uint32_t crc = uint32_t(crc32(0, chunk.data(), uInt(chunk.size())));
    std::vector<uint8_t> whole;
    putBigEndian32(whole, uint32_t(chunk.size() - 4));
    whole.insert(whole.end(), chunk.begin(), chunk.end());
    putBigEndian32(whole, crc);
    png.insert(png.begin() + afterHeader, whole.begin(), whole.end());
    return true;
}

bool embedTiffProfile(std::vector<uint8_t>& tiff, const std::vector<uint8_t>& icc)
{
    if (tiff.size() < 8 || !(std::memcmp(tiff.data(), "II*\0", 4) == 0 || std::memcmp(tiff.data(), "MM\0*", 4) == 0))
        return false; // a classic TIFF, as the encoder writes
    const TiffNumbers numbers{tiff[0] == 'M'};
    const size_t directory = numbers.read(tiff, 4, 4);
    if (directory + 2 > tiff.size())
        return false;
    const size_t count = numbers.read(tiff, directory, 2), entries = directory + 2;
    if (entries + 12 * count + 4 > tiff.size())
        return false;
    constexpr uint32_t iccTag = 34675, undefinedType = 7;
    for (size_t i = 0; i < count; ++i)
        if (numbers.read(tiff, entries + 12 * i, 2) == iccTag)
            return true; // the encoder wrote one
    // The profile, then the directory with its field among the others in tag order, at
    // the end; the first directory's offset then names the new one, and the old one's
    // bytes are left unused.
    const auto even = [&] {
        if (tiff.size() % 2)
            tiff.push_back(0);
    };
    even();
    const size_t profileAt = tiff.size();
    if (profileAt + icc.size() + 2 + 12 * (count + 1) + 4 + 1 > UINT32_MAX)
        return false;
    tiff.insert(tiff.end(), icc.begin(), icc.end());
    even();
    const size_t newDirectory = tiff.size();
    tiff.resize(newDirectory + 2 + 12 * (count + 1) + 4);
    numbers.put(tiff, newDirectory, 2, uint32_t(count + 1));
    size_t to = newDirectory + 2;
    bool placed = false;
    for (size_t i = 0; i <= count; ++i) {
        const size_t from = entries + 12 * i;
        const uint32_t tag = i < count ? numbers.read(tiff, from, 2) : UINT32_MAX;
        if (!placed && tag > iccTag) {
            numbers.put(tiff, to, 2, iccTag);
            numbers.put(tiff, to + 2, 2, undefinedType);
            numbers.put(tiff, to + 4, 4, uint32_t(icc.size()));
            numbers.put(tiff, to + 8, 4, uint32_t(profileAt));
            to += 12;
            placed = true;
        }
        if (i < count) {
            std::copy_n(tiff.begin() + std::ptrdiff_t(from), 12, tiff.begin() + std::ptrdiff_t(to));
            to += 12;
        }
    }
    numbers.put(tiff, to, 4, numbers.read(tiff, entries + 12 * count, 4)); // the next directory
    numbers.put(tiff, 4, 4, uint32_t(newDirectory));
    return true;
}

} // namespace prismend::wic
