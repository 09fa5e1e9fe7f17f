// What prismend takes of a picture file, and the reasons it gives for what it refuses:
// one rule for every reader, on both systems. A reader learns the values below from
// the file (through its library, or from the header bytes) before it allocates
// anything for the pixels, and asks here. Every refusal is a UsageError
// "cannot read FILE: REASON".
#pragma once

#include "host/pictures/picture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace prismend {

// A frame holds at most 2^31 - 1 pixels, and a run holds two frames at once (the
// source frame, which takes over the picture read, and the destination frame) within
// memoryLimit().
// Else a UsageError "cannot read FILE: the picture is too large: ..." naming the size.
void checkPictureSize(const std::filesystem::path& file, PixelFormat format, uint64_t width, uint64_t height);

// A run of one picture through a filter that allocates `tableBytesPerPixel` for its
// tables (filter_identifiers.h) holds the two frames and those tables within
// memoryLimit(); else the same UsageError, naming the filter.
void checkRunMemory(const std::filesystem::path& file, const PictureHeader& header, const std::string& filter,
                    uint64_t tableBytesPerPixel);

// "N MiB", rounded up, as the limits' messages give sizes.
std::string mebibytes(uint64_t bytes);

// Refuses a FIFO, a device or a socket given as a picture, without opening it.
void refuseUnreadableKinds(const std::filesystem::path& path);
// Refuses a device given as a picture.
[[noreturn]] void refuseDevice(const std::filesystem::path& path);

// Why a stream read as a picture (standard input, a pipe) is refused when it is longer
// than any picture the process may hold.
std::string streamTooLong();

// "cannot read PATH: REASON", the message of every reader.
[[noreturn]] void failToRead(const std::filesystem::path& path, const std::string& reason);

// Refuses a folder given as a picture.
void refuseFolder(const std::filesystem::path& path);

enum class PictureKind { Png, Jpeg, Tiff };

// The kind from the first `got` bytes of the file (4 or more where the file has them),
// not from its name; anything else is refused. TIFF includes BigTIFF.
PictureKind pictureKindOf(const std::filesystem::path& path, const unsigned char* start, size_t got);
// The same, nothing for bytes that start no PNG, JPEG or TIFF.
std::optional<PictureKind> pictureKindFrom(const unsigned char* start, size_t got);
bool isBigTiff(const unsigned char* start, size_t got);

// A declared size refused when no frame can have it (no pixels, a side beyond 2^31 - 1)
// or beyond checkPictureSize's limits; else the header.
PictureHeader acceptSize(const std::filesystem::path& path, PixelFormat format, uint64_t width, uint64_t height);
// Only the sides: each at most 2^31 - 1.
void checkFrameSides(const std::filesystem::path& path, uint64_t width, uint64_t height);
// The same for a header whose sides are already in range.
void checkDeclaredSize(const std::filesystem::path& path, const PictureHeader& header);

// PNG, from its IHDR: 8- or 16-bit grey, 8-bit RGB or RGBA, palette (as RGB24). Nothing
// for a colour type that PNG does not define, which the decoder refuses.
std::optional<PixelFormat> acceptPng(const std::filesystem::path& path, int bitDepth, int colourType);

// JPEG, from its frame header: 8-bit samples, one component (grey) or three (colour).
PixelFormat acceptJpeg(const std::filesystem::path& path, int precision, int components);

// Each scan of a progressive JPEG passes over the whole picture; encoders write about
// ten, the format allows thousands. A JPEG of more is refused for this reason.
inline constexpr int maxJpegScans = 32;
std::string tooManyJpegScans();

// TIFF, from the fields of its first directory, each with TIFF's default when absent.
struct TiffFields {
    bool complete = false; // width, height and photometric interpretation are there
    uint64_t width = 0, height = 0;
    bool tiled = false;
    uint32_t photometric = 0, bitsPerSample = 1, samplesPerPixel = 1, planar = 1, sampleFormat = 1;
};
// 8- or 16-bit grey (black is zero), 8-bit RGB, 8-bit RGB with an extra sample; strips
// of interleaved unsigned samples. `libraryError`, when not empty, is added to a refusal.
PixelFormat acceptTiff(const std::filesystem::path& path, const TiffFields& fields,
                       const std::string& libraryError = {});

// Whether a picture written to `path` is a TIFF: named .tif or .tiff, in any case.
bool namesTiff(const std::filesystem::path& path);

} // namespace prismend
