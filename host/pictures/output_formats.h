// The format of an output, from its name: .png, .jpg/.jpeg, .tif/.tiff (any case); a name
// without an extension, and standard output, are PNG. What each build can write is its
// own (writable_formats), and a name asking for any other format is refused before
// anything is read.
#pragma once

#include "host/pictures/picture.h"
#include "host/pictures/picture_metadata.h"

#include <filesystem>
#include <optional>
#include <string>

namespace prismend {

enum class OutputFormat { Png, Jpeg, Tiff };

// What writing a picture may be told beside its target.
struct OutputOptions {
    int jpegQuality = 90;     // 1 to 100
    PictureMetadata metadata; // kept where the format holds it
};

constexpr int defaultJpegQuality = 90;

// The format a name asks for, by its extension; nullopt for one the tool cannot write.
std::optional<OutputFormat> formatNamed(const std::filesystem::path& target);

// formatNamed, or a UsageError naming the target and the formats this build writes.
OutputFormat outputFormatOf(const std::filesystem::path& target);

// A UsageError when `input`, of this kind, cannot be written as `format` (16-bit grey as JPEG).
void checkWritable(const std::filesystem::path& target, OutputFormat format, PixelFormat input);

// The formats this build writes, and their extensions for messages (".png, .jpg, ...").
bool canWrite(OutputFormat format);
// Whether this build writes pictures of `kind` in `format` (PNG takes every kind).
bool canWrite(OutputFormat format, PixelFormat kind);
std::string writableExtensions();

// Written in the format of its name, through a temporary file in the target's folder.
void writePicture(const std::filesystem::path& path, const Picture& picture, const OutputOptions& options);

} // namespace prismend
