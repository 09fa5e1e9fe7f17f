/*
 * Turns sample descriptions into JPEG and TIFF files by driving libjpeg and libtiff directly, and
 * moves whole files in and out of strings. Both writers keep the order their library needs: open,
 * set the fields, write the pixel data, then finish and close. The packed rows must hold the
 * height times the line length that follows from the other fields.
 */
#include "tests/host/camera_samples.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>
#include <tiffio.h>

void writeJpegSample(const std::filesystem::path& path, const JpegSample& sample)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors); // the samples are valid: errors end the test program
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = sample.width;
    info.image_height = sample.height;
    info.input_components = sample.components;
    info.in_color_space = sample.components == 1 ? JCS_GRAYSCALE : sample.components == 3 ? JCS_RGB : JCS_CMYK;
    // Derives its settings from the input colour space, so that must be set before; quality and
    // scans come after, or the defaults would replace them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (sample.progressive)
        jpeg_simple_progression(&info);
    // libjpeg keeps just a pointer to this script, so it must live until compression finishes.
    // Three components with 2 successive bits make 3 * 64 * 3 = 576 scans.
    std::vector<jpeg_scan_info> scans;
    for (int c = 0; c < (sample.successiveBits ? sample.components : 0); ++c)
        for (int band = 0; band < 64; ++band)
            for (int step = 0; step <= sample.successiveBits; ++step) {
                // With 2 successive bits, the (Ah, Al) pairs run (0, 2), (2, 1), (1, 0).
                const int al = sample.successiveBits - step; // Ah is the Al of the scan before
                scans.push_back({1, {c}, band, band, step == 0 ? 0 : al + 1, al});
            }
    if (!scans.empty()) {
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    const size_t lineBytes = size_t(sample.width) * size_t(sample.components);
    while (info.next_scanline < info.image_height) {
        // The cast is there because libjpeg's row pointers are not const; writing the row also
        // advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPLE*>(sample.rows.data() + info.next_scanline * lineBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what is still buffered, so it must come before fclose.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void writeTiffSample(const std::filesystem::path& path, const TiffSample& sample)
{
    TIFF* tiff = TIFFOpen(path.c_str(), sample.bigEndian ? "wb" : "wl");
    if (!tiff)
        throw std::runtime_error("cannot create " + path.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, sample.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, sample.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, sample.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, sample.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, sample.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, sample.compression);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sample.sampleFormat);
    if (sample.samples == 4 && sample.photometric == PHOTOMETRIC_RGB) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (!sample.palette.empty()) {
        // The maps lie one after another: with 256 entries each, green starts at 256 and blue at
        // 512.
        const size_t entries = sample.palette.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, sample.palette.data(), sample.palette.data() + entries,
                     sample.palette.data() + 2 * entries);
    }
    // Rounds up to whole bytes: 10 one-bit pixels take 2.
    const size_t lineBytes = (size_t(sample.width) * sample.samples * sample.bits + 7) / 8;
    if (sample.tileSize) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, sample.tileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, sample.tileSize);
        // Tiled pictures are all zeros, and tiles at the right and lower edges are written whole.
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)), 0);
        for (uint32_t y = 0; y < sample.height; y += sample.tileSize)
            for (uint32_t x = 0; x < sample.width; x += sample.tileSize)
                TIFFWriteTile(tiff, tile.data(), x, y, 0, 0);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, sample.rowsPerStrip);
        std::vector<uint8_t> line(lineBytes);
        for (uint32_t y = 0; y < sample.height; ++y) {
            // libtiff takes a buffer that is not const and may swap its bytes in place, so it gets
            // a copy.
            std::copy(sample.rows.begin() + y * lineBytes, sample.rows.begin() + (y + 1) * lineBytes, line.begin());
            TIFFWriteScanline(tiff, line.data(), y, 0);
        }
    }
    // Writes the directory with the fields, then closes the file.
    TIFFClose(tiff);
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are handed over before
    // the function returns; an existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}
