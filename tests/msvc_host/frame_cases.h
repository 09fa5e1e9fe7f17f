// Frames that the MSVC-ABI host and the MinGW-built conformance test both run
// through the module; the host compares its results with the conformance test's.
// Plain C++ without the standard library: both compilers build it.
#pragma once

#include "filters/module_filter_rows.h"

#include <stdint.h>

namespace frame_cases {

struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};

struct Format {
    Guid subtype;
    uint32_t bytesPerPixel;
};

inline constexpr Format formats[4] = {
    {{0x30303859, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}, 1}, // Y800
    {{0x20363159, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}, 2}, // Y16
    {{0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}}, 3}, // RGB24
    {{0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}}, 4}, // RGB32
};

// A value set with setParameter: VT_I4 when isLong, else VT_R4.
struct Setting {
    const char16_t* name;
    bool isLong;
    float value;
};

struct Case {
    char label[48];
    const char16_t* filter; // English display name
    int format;             // index into formats
    int32_t width, height;
    Setting settings[4];
    int settingCount;
};

// Chosen settings of the module's two filters.
inline constexpr Case chosenCases[] = {
    {"vignetting Y800", u"Vignetting", 0, 96, 60, {{u"Amount", false, 0.7f}, {u"Power", false, 2.5f}}, 2},
    {"vignetting Y16", u"Vignetting", 1, 64, 48, {{u"Amount", false, 0.4f}, {u"Inner Offset", false, 0.2f}}, 2},
    {"vignetting RGB24", u"Vignetting", 2, 80, 52, {{u"Amount", false, 0.9f}, {u"Outer Offset", false, 0.1f}}, 2},
    {"vignetting RGB32", u"Vignetting", 3, 48, 36, {{u"Amount", false, 0.5f}}, 1},
    {"perspective Y800",
     u"Perspective Distortion",
     0,
     96,
     60,
     {{u"Strength", true, -40}, {u"XOffset", false, 0.1f}},
     2},
    {"perspective Y16", u"Perspective Distortion", 1, 64, 48, {{u"Strength", true, 35}}, 1},
    {"perspective RGB24",
     u"Perspective Distortion",
     2,
     80,
     52,
     {{u"Strength", true, 60}, {u"YOffset", false, -0.2f}},
     2},
    {"perspective RGB32", u"Perspective Distortion", 3, 48, 36, {{u"Strength", true, -15}}, 1},
};
inline constexpr int chosenCount = int(sizeof(chosenCases) / sizeof(chosenCases[0]));

// Then every filter of the module's list once with its defaults, the format by its place.
inline constexpr int caseCount = chosenCount + module_filters::count;

struct CaseList {
    Case items[caseCount];
};

constexpr CaseList makeCases()
{
    CaseList list{};
    for (int i = 0; i < chosenCount; ++i)
        list.items[i] = chosenCases[i];
    for (int f = 0; f < module_filters::count; ++f) {
        Case& c = list.items[chosenCount + f];
        const char* parts[] = {module_filters::rows[f].folder, " defaults"};
        int at = 0;
        for (const char* part : parts)
            for (const char* p = part; *p && at + 1 < int(sizeof c.label); ++p)
                c.label[at++] = *p;
        c.filter = module_filters::rows[f].names[1];
        c.format = f % 4;
        c.width = 40;
        c.height = 30;
    }
    return list;
}
inline constexpr CaseList caseList = makeCases();
inline constexpr const Case (&cases)[caseCount] = caseList.items;

inline uint64_t frameBytes(const Case& c)
{
    return uint64_t(formats[c.format].bytesPerPixel) * uint64_t(c.width) * uint64_t(c.height);
}

// The source pixels; the destination starts as 0xCD everywhere.
inline uint8_t sourceByte(uint64_t i) { return uint8_t(i * 7 + i / 13); }
inline constexpr uint8_t destinationFill = 0xCD;

// FNV-1a of the destination after the transform.
inline uint64_t digest(const uint8_t* bytes, uint64_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint64_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// The file beside the test programs in which the conformance test leaves one line
// per case: the label, a tab, the digest in 16 lower-case hex digits.
inline constexpr const char* digestFileName = "mingw_frame_digests.txt";

} // namespace frame_cases
