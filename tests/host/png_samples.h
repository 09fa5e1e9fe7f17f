// PNG files of every kind, written with libpng directly, for the reading tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct PngSample {
    int colourType; // PNG_COLOR_TYPE_*
    int bitDepth;
    uint32_t width, height;
    std::vector<uint8_t> rows;    // packed rows as the PNG holds them (16-bit big-endian)
    std::vector<uint8_t> palette; // R G B per entry, for palette pictures
};

void writeSample(const std::filesystem::path& path, const PngSample& sample);
