// LoadStringW over the module's string table. ctest runs these once per language with
// LANG set; PRISMEND_EXPECTED_LANGUAGE names the language that run must see.
#include "tests/platform/test_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

WString loadString(UINT id)
{
    WCHAR buffer[256];
    const int length = LoadStringW(nullptr, id, buffer, 256);
    return WString(buffer, length > 0 ? length : 0);
}

TEST(StringTable, LoadsTheProcessLanguage)
{
    const struct {
        const char* code;
        const WCHAR* perspectiveName; // 103
        const WCHAR* strength;        // 104
        const WCHAR* outerOffset;     // 111
    } languages[] = {
        {"de", WSTR("Perspektiv-Korrektur"), WSTR("Stärke"), WSTR("Äußerer Abstand")},
        {"en", WSTR("Perspective Distortion"), WSTR("Strength"), WSTR("Outer Offset")},
        {"fr", WSTR("Correction de perspective"), WSTR("Intensité"), WSTR("Compensation extérieure")},
        {"ja", WSTR("射影歪み"), WSTR("強さ"), WSTR("Outer Offset")},
        {"ru", WSTR("Перспективные искажения"), WSTR("Сила"), WSTR("Внешнее смещение")},
    };
    const char* expected = std::getenv("PRISMEND_EXPECTED_LANGUAGE");
    if (!expected || !*expected)
        expected = "en";
    for (const auto& language : languages) {
        if (std::strcmp(language.code, expected) != 0)
            continue;
        EXPECT_EQ(readable(loadString(103)), readable(language.perspectiveName)) << "language " << expected;
        EXPECT_EQ(readable(loadString(104)), readable(language.strength)) << "language " << expected;
        EXPECT_EQ(readable(loadString(111)), readable(language.outerOffset)) << "language " << expected;
        return;
    }
    FAIL() << "no strings known for PRISMEND_EXPECTED_LANGUAGE=" << expected;
}

TEST(StringTable, FollowsTheBufferRulesOfWindows)
{
    const WString name = loadString(103);
    ASSERT_GT(name.size(), 3u);

    // At most max - 1 characters and a terminator; the count excludes the terminator.
    WCHAR small[8] = {0, 0, 0, 0, WCHAR(0x5A5A)};
    EXPECT_EQ(LoadStringW(nullptr, 103, small, 4), 3);
    EXPECT_EQ(readable(small, 4), readable(WString(name, 0, 3) + WCHAR(0)));
    EXPECT_EQ(uint16_t(small[4]), 0x5A5A);
    EXPECT_EQ(LoadStringW(nullptr, 103, small, 1), 0);

    // max 0: the buffer receives a read-only pointer to the resource itself.
    const WCHAR* resource = nullptr;
    EXPECT_EQ(LoadStringW(nullptr, 103, reinterpret_cast<LPWSTR>(&resource), 0), int(name.size()));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(readable(resource, name.size()), readable(name));

    WCHAR buffer[16];
    EXPECT_EQ(LoadStringW(nullptr, 999, buffer, 16), 0) << "unknown id";
    EXPECT_EQ(LoadStringW(nullptr, 0, buffer, 16), 0) << "id 0";
    EXPECT_EQ(LoadStringW(nullptr, 103, nullptr, 16), 0) << "no buffer";
    if (testingNativeLayer) {
        // Wine leaves the buffer as it was in these cases, and answers -2 for max -1.
        buffer[0] = WCHAR('x');
        EXPECT_EQ(LoadStringW(nullptr, 999, buffer, 16), 0);
        EXPECT_EQ(buffer[0], 0) << "an unknown id leaves an empty string";
        small[0] = WCHAR('x');
        EXPECT_EQ(LoadStringW(nullptr, 103, small, 1), 0);
        EXPECT_EQ(small[0], 0) << "max 1 leaves an empty string";
        EXPECT_EQ(LoadStringW(nullptr, 103, buffer, -1), 0);
    }
}

} // namespace
