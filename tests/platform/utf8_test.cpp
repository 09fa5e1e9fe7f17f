// Code page 65001 conversions, on both builds.
#include "tests/platform/test_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Units = std::vector<uint16_t>;

std::string hexBytes(const std::string& bytes)
{
    std::string result;
    for (unsigned char byte : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", byte);
        result += text;
    }
    return result;
}

std::string hexUnits(const Units& units)
{
    std::string result;
    for (uint16_t unit : units) {
        char text[6];
        std::snprintf(text, sizeof text, "%04X ", unit);
        result += text;
    }
    return result;
}

// Converts with the size query first, as callers do; both answers must agree.
Units toUtf16(const std::string& bytes)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::vector<WCHAR> buffer(size + 1, WCHAR(0x5A5A));
    const int written = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), buffer.data(), size);
    EXPECT_EQ(written, size) << hexBytes(bytes);
    EXPECT_EQ(uint16_t(buffer[size]), 0x5A5A) << hexBytes(bytes) << ": written past the size";
    return Units(buffer.begin(), buffer.begin() + (written > 0 ? written : 0));
}

std::string toUtf8(const Units& units)
{
    const WString text(units.begin(), units.end());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string buffer(size + 1, 'Z');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), buffer.data(), size, nullptr, nullptr);
    EXPECT_EQ(written, size) << hexUnits(units);
    EXPECT_EQ(buffer[size], 'Z') << hexUnits(units) << ": written past the size";
    return buffer.substr(0, written > 0 ? written : 0);
}

struct Decoding {
    std::string bytes;
    Units units;
    bool nativeOnly = false;
};

TEST(MultiByteToWideChar, DecodesAndReplacesInvalidInput)
{
    // clang-format off
    const Decoding table[] = {
        {"abc", {0x61, 0x62, 0x63}},
        {std::string("a\0b", 3), {0x61, 0x00, 0x62}},
        {"\xC3\xA4", {0xE4}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xEF\xBB\xBF" "a", {0xFEFF, 0x61}}, // a byte-order mark is a character like any other
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        // Each byte that starts nothing is one U+FFFD.
        {"\x80", {0xFFFD}},
        {"\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xFE", {0xFFFD}},
        {"\xFF", {0xFFFD}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}}, // overlong forms
        {"\xC1\xBF", {0xFFFD, 0xFFFD}},
        {"\xF5\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\x80\xC2", {0xFFFD, 0xFFFD}},
        // A sequence cut short is one U+FFFD; the byte that cuts it starts anew.
        {"\xC3", {0xFFFD}},
        {"\xC3\x28", {0xFFFD, 0x28}},
        {"\xE2\x82", {0xFFFD}},
        {"\xE2\x82\x28", {0xFFFD, 0x28}},
        {"\xE2\x28\xA1", {0xFFFD, 0x28, 0xFFFD}},
        {"\xE0\xA0\x28", {0xFFFD, 0x28}},
        {"\xE0\xA0\xC0", {0xFFFD, 0xFFFD}},
        {"\xF0\x9F\x98", {0xFFFD}},
        {"\xF0\x9F\x98\x28", {0xFFFD, 0x28}},
        {"\xC3\xC3\xA4", {0xFFFD, 0xE4}},
        {"\xE2\x82\xE2\x82\xAC", {0xFFFD, 0x20AC}},
        {"\xC2\x80\x80", {0x80, 0xFFFD}},
        {"\xE1\x80\x80\x80", {0x1000, 0xFFFD}},
        // Wine takes lead and second byte together as one U+FFFD where the second
        // byte is out of the lead's range (overlong, surrogate, above U+10FFFF), and
        // then even drops a following ASCII character. We follow Unicode's maximal
        // subpart rule: each byte of these is one U+FFFD, and nothing valid is lost.
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}, true},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, true},
        {"\xF0\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, true},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, true},
        {"\xE0\x28", {0xFFFD, 0x28}, true},
        {"\xF0\x9F\x28", {0xFFFD, 0x28}, true},
    };
    // clang-format on
    for (const Decoding& row : table) {
        if (row.nativeOnly && !testingNativeLayer)
            continue;
        EXPECT_EQ(hexUnits(toUtf16(row.bytes)), hexUnits(row.units)) << "from " << hexBytes(row.bytes);
    }
}

TEST(WideCharToMultiByte, EncodesAndReplacesLoneSurrogates)
{
    const struct {
        Units units;
        std::string bytes;
    } table[] = {
        {{0x61, 0x00, 0x62}, std::string("a\0b", 3)},
        {{0xE4}, "\xC3\xA4"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{0xFEFF}, "\xEF\xBB\xBF"},
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{0xD800}, "\xEF\xBF\xBD"},
        {{0xD800, 0x61},
         "\xEF\xBF\xBD"
         "a"},
        {{0xDC00}, "\xEF\xBF\xBD"},
        {{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    for (const auto& row : table)
        EXPECT_EQ(hexBytes(toUtf8(row.units)), hexBytes(row.bytes)) << "from " << hexUnits(row.units);
}

TEST(Utf8, RoundTripsEveryScalarValue)
{
    Units units;
    size_t expectedBytes = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c < 0x10000) {
            units.push_back(uint16_t(c));
        } else {
            units.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        expectedBytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    const std::string bytes = toUtf8(units);
    EXPECT_EQ(bytes.size(), expectedBytes);
    EXPECT_TRUE(toUtf16(bytes) == units) << "the round trip changed the text";
}

TEST(Utf8, SizesFollowWindows)
{
    // Length -1: up to and including the terminator, which is counted and written.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("\u00E4"), -1, nullptr, 0, nullptr, nullptr), 3);
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 8), 3);
    EXPECT_EQ(wide[2], 0);
    char narrow[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("ab"), -1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_EQ(narrow[2], 0);

    // An explicit length has no terminator; an exact fit succeeds.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 3), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("\u20AC"), 1, narrow, 3, nullptr, nullptr), 3);

    // Too small a target fails as a whole and writes nothing beyond it.
    WCHAR guardedWide[8] = {0, 0, 0, 0x5A5A};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, guardedWide, 3), 0);
    EXPECT_EQ(uint16_t(guardedWide[3]), 0x5A5A);
    char guardedNarrow[8] = {0, 0, 0, 0, 'Z'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("ab\u20AC"), -1, guardedNarrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(guardedNarrow[4], 'Z');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("a\U0001F600"), 3, guardedNarrow, 3, nullptr, nullptr), 0);
    if (testingNativeLayer) {
        // Wine answers 2 here, having written "a" and half a surrogate pair.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", 5, wide, 2), 0);
    }

    // usedDefault tells whether a lone surrogate was replaced.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("a\uFFFD"), 2, narrow, 8, nullptr, &usedDefault), 4);
    EXPECT_EQ(usedDefault, FALSE);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("a\xD800"), 2, narrow, 8, nullptr, &usedDefault), 4);
    EXPECT_EQ(usedDefault, TRUE);
}

TEST(Utf8, RefusesBadArguments)
{
    WCHAR wide[8];
    char narrow[8];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8), 0) << "an empty source is an error";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, wide, 8), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 8, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("abc"), 0, narrow, 8, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("abc"), 3, narrow, -1, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WSTR("abc"), 3, nullptr, 8, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(12345, 0, WSTR("abc"), 3, narrow, 8, nullptr, nullptr), 0);
    if (testingNativeLayer) {
        // Windows has other code pages and flags; the native layer only UTF-8 with flags 0.
        EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 8), 0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 8, "abc", 3, wide, 8), 0);
        EXPECT_EQ(WideCharToMultiByte(1252, 0, WSTR("abc"), 3, narrow, 8, nullptr, nullptr), 0);
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0x80, WSTR("abc"), 3, narrow, 8, nullptr, nullptr), 0);
    }
}

} // namespace
