// JPEG and TIFF files of many kinds, written with libjpeg and libtiff directly, for
// the reading tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct JpegSample {
    int components; // 1 grey, 3 colour, 4 CMYK
    uint32_t width, height;
    std::vector<uint8_t> rows; // packed rows, R G B for colour
    bool progressive = false;
    // When not 0, progressive in the most scans a JPEG may have: each coefficient of each
    // component alone, first with this many low bits left out, then refined bit by bit.
    int successiveBits = 0;
};

// At quality 100.
void writeJpegSample(const std::filesystem::path& path, const JpegSample& sample);

struct TiffSample {
    uint16_t photometric; // PHOTOMETRIC_*
    uint16_t bits;
    uint16_t samples;
    uint32_t width, height;
    std::vector<uint8_t> rows; // packed rows in the host's byte order, R G B for colour
    uint16_t compression = 1;  // COMPRESSION_NONE
    bool bigEndian = false;
    uint32_t rowsPerStrip = 1;
    uint32_t tileSize = 0;              // tiled when not 0
    uint16_t sampleFormat = 1;          // SAMPLEFORMAT_UINT
    std::vector<uint16_t> palette = {}; // R, G, B maps of 2^bits entries each, for palette pictures
};

void writeTiffSample(const std::filesystem::path& path, const TiffSample& sample);

// The file's bytes, and `bytes` written as a file.
std::string fileBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
