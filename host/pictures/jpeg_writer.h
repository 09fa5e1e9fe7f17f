// JPEG pictures out, through libjpeg-turbo: Y800 as grey, RGB24 and RGB32 (its fourth
// byte left out) as colour, 4:2:0 at the quality given; the EXIF and XMP packets and the
// ICC profile of `metadata` in their markers.
#pragma once

#include "host/pictures/picture.h"
#include "host/pictures/picture_metadata.h"

#include <filesystem>

namespace prismend {

void writeJpeg(const std::filesystem::path& path, const Picture& picture, int quality, const PictureMetadata& metadata);

} // namespace prismend
