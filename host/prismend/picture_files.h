// Picture files by kind: PNG, JPEG and TIFF in (told apart by their first bytes, not
// their names), PNG or TIFF out (TIFF when the name ends in .tif or .tiff).
#pragma once

#include "host/prismend/picture.h"

#include <filesystem>

namespace prismend {

// Both throw UsageError naming the file and the reason when it cannot be read, holds
// a kind of picture prismend does not take, or declares a size no frame can have.
PictureHeader readPictureHeader(const std::filesystem::path& path);
Picture readPicture(const std::filesystem::path& path);

// Written through a temporary file in the target's folder (OutputFile).
void writePicture(const std::filesystem::path& path, const Picture& picture);

bool namesTiff(const std::filesystem::path& path);

// Refuses, before any pixel memory is taken, a declared size of no pixels or one
// beyond checkPictureSize's limits.
void checkDeclaredSize(const std::filesystem::path& path, const PictureHeader& header);

// Refuses, without opening it, a FIFO, device or socket: pictures are files.
void refuseUnreadableKinds(const std::filesystem::path& path);

// "cannot read PATH: REASON", the message of every reader.
[[noreturn]] void failToRead(const std::filesystem::path& path, const std::string& reason);

} // namespace prismend
