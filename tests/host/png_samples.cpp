#include "tests/host/png_samples.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace {

bool writeRows(png_structp png, png_infop info, FILE* file, const PngSample& sample, png_bytepp rows)
{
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
