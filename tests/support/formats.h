// The pixel formats the filters take, as the tests name them and loop over them, and
// the bytes per pixel that the host library states for a subtype.
#pragma once

#include "framework/media_formats.h"

#include <cstdint>

struct TestFormat {
    const char* name;
    GUID subtype;
    uint32_t code; // of the subtype's kernels
    int32_t pixelBytes;
    int32_t sampleBytes; // 2 for Y16
};

inline constexpr TestFormat y800Format{"Y800", media::Y800, FORMAT_Y800, 1, 1};
inline constexpr TestFormat y8Format{"Y8", media::Y8, FORMAT_Y800, 1, 1};
inline constexpr TestFormat y16Format{"Y16", media::Y16, FORMAT_Y16, 2, 2};
inline constexpr TestFormat rgb24Format{"RGB24", media::RGB24, FORMAT_RGB24, 3, 1};
inline constexpr TestFormat rgb32Format{"RGB32", media::RGB32, FORMAT_RGB32, 4, 1};

// One subtype per format code.
inline constexpr TestFormat formatPerCode[] = {y800Format, y16Format, rgb24Format, rgb32Format};
// Every subtype the filters take: Y8 is a second name of Y800.
inline constexpr TestFormat acceptedFormats[] = {y800Format, y8Format, y16Format, rgb24Format, rgb32Format};

inline int32_t bytesPerPixel(const GUID& subtype) { return int32_t(Tarnix::getBitsPerPixel(subtype) / 8); }
