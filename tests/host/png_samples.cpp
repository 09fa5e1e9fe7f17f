/*
 * Produces PNG bytes for tests in two ways. writeSample goes through libpng, so it gives files
 * that libpng agrees to write, while claimingPng joins chunks by hand with appendChunk and can
 * declare a size its pixel data does not match. In writeSample a libpng error inside writeRows
 * comes back as false, so the structures are destroyed and the file is closed before the exception
 * is thrown.
 */
#include "tests/host/png_samples.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace {

bool writeRows(png_structp png, png_infop info, FILE* file, const PngSample& sample, png_bytepp rows)
{
    // libpng reports an error by jumping back here, where setjmp then returns non-zero; without
    // this it would end the program.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, sample.width, sample.height, sample.bitDepth, sample.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (size_t i = 0; i + 2 < sample.palette.size(); i += 3)
        colours.push_back({sample.palette[i], sample.palette[i + 1], sample.palette[i + 2]});
    if (!colours.empty())
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

void writeSample(const std::filesystem::path& path, const PngSample& sample)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The line length is derived, not given: `height` must not be zero and `rows` must hold that
    // many lines of equal length.
    const size_t stride = sample.rows.size() / sample.height;
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < sample.height; ++y)
        rows.push_back(const_cast<png_bytep>(sample.rows.data() + y * stride));
    const bool written = writeRows(png, info, file, sample, rows.data());
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    if (!written)
        throw std::runtime_error("cannot write " + path.string());
}

void appendChunk(std::string& file, const char* type, const std::string& data)
{
    const auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(char(v >> shift));
    };
    // The length counts the data alone, while the CRC below covers type and data.
    be32(uint32_t(data.size()));
    const std::string body = type + data;
    file += body;
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string claimingPng(uint32_t width, uint32_t height, uint8_t colourType)
{
    std::string header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(char(v >> shift));
    // Bit depth, colour type, then compression, filter and interlace methods; with the two sizes
    // this makes the 13 bytes of an IHDR.
    header += std::string{8, char(colourType), 0, 0, 0};
    const Bytef row[8] = {};
    Bytef packed[64];
    uLongf packedSize = sizeof packed;
    compress(packed, &packedSize, row, sizeof row);

    std::string file = "\x89PNG\r\n\x1a\n";
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", std::string(reinterpret_cast<const char*>(packed), packedSize));
    return file;
}
