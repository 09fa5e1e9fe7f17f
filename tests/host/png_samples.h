// PNG files of every kind, written with libpng directly, for the reading tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PngSample {
    int colourType; // PNG_COLOR_TYPE_*
    int bitDepth;
    uint32_t width, height;
    std::vector<uint8_t> rows;    // packed rows as the PNG holds them (16-bit big-endian)
    std::vector<uint8_t> palette; // R G B per entry, for palette pictures
};

void writeSample(const std::filesystem::path& path, const PngSample& sample);

// Appends a chunk (length, type, data, CRC) to the bytes of a PNG file.
void appendChunk(std::string& file, const char* type, const std::string& data);

// A PNG that claims `width` x `height` and holds a few bytes of pixel data: enough for
// the header to read, nothing like the pixels it claims.
std::string claimingPng(uint32_t width, uint32_t height, uint8_t colourType);
