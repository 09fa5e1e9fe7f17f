/*
 * Checks the tables that turn a media subtype into a class, the class into a format code and the
 * subtype into a line length. The class and code are tested as a chain, the way one feeds the
 * other.
 */
#include "framework/media_formats.h"

#include <gtest/gtest.h>

namespace {

struct SubtypeCase {
    const char* what;
    GUID subtype;
    SubtypeClass expectedClass;
    uint32_t formatCode;
};

TEST(MediaFormats, ClassesAndFormatCodes)
{
    // Y8 shares the class of Y800. Only Y800, Y16 and RGB24 have codes of their own; the other
    // classes, unknown subtypes included, fall back to FORMAT_RGB32.
    const SubtypeCase cases[] = {
        {"RGB32", media::RGB32, SC_RGB32, FORMAT_RGB32},
        {"RGB24", media::RGB24, SC_RGB24, FORMAT_RGB24},
        {"RGB555", media::RGB555, SC_RGB555, FORMAT_RGB32},
        {"RGB565", media::RGB565, SC_RGB565, FORMAT_RGB32},
        {"RGB8", media::RGB8, SC_RGB8, FORMAT_RGB32},
        {"UYVY", media::UYVY, SC_UYVY, FORMAT_RGB32},
        {"Y800", media::Y800, SC_Y800, FORMAT_Y800},
        {"Y8", media::Y8, SC_Y800, FORMAT_Y800},
        {"YGB1", media::YGB1, SC_YGB1, FORMAT_RGB32},
        {"YGB0", media::YGB0, SC_YGB0, FORMAT_RGB32},
        {"BY8", media::BY8, SC_BY8, FORMAT_RGB32},
        {"Y16", media::Y16, SC_Y16, FORMAT_Y16},
        {"RGB6", media::RGB6, SC_RGB6, FORMAT_RGB32},
        {"GUID_NULL", media::Null, SC_OTHER, FORMAT_RGB32},
        {"unknown fourcc", media::fourCC(0x32595559), SC_OTHER, FORMAT_RGB32},
    };
    for (const SubtypeCase& c : cases) {
        const Tarnix::FrameFormat format{c.subtype, 0, 0, 0};
        EXPECT_EQ(subtypeClass(format), c.expectedClass) << c.what;
        EXPECT_EQ(formatCodeOf(subtypeClass(format)), c.formatCode) << c.what;
    }
}

TEST(MediaFormats, FormatCodesSpellTheirCharacters)
{
    // Reads the lowest byte first, as a fourcc is stored: 0x30303859 holds 59 38 30 30, which is
    // "Y800".
    auto spell = [](uint32_t code) {
        return std::string{char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
    };
    EXPECT_EQ(spell(FORMAT_Y800), "Y800");
    EXPECT_EQ(spell(FORMAT_Y16), "Y16 ");
    EXPECT_EQ(spell(FORMAT_RGB24), "RGB3");
    EXPECT_EQ(spell(FORMAT_RGB32), "RGB4");
    EXPECT_EQ(media::Y800.Data1, 0x30303859u);
}

TEST(MediaFormats, LineStrideIsUnpaddedAndCannotOverflow)
{
    EXPECT_EQ(lineStride(1280, media::RGB32), 5120);
    EXPECT_EQ(lineStride(1280, media::Y16), 2560);
    EXPECT_EQ(lineStride(1, media::Y800), 1);
    EXPECT_EQ(lineStride(641, media::Y800), 641);
    // 641 * 3 = 1923, not rounded up to 1924 as a line aligned to four bytes would be.
    EXPECT_EQ(lineStride(641, media::RGB24), 1923);
    // The result is 8589934588, which needs the 64-bit return type.
    EXPECT_EQ(lineStride(INT32_MAX, media::RGB32), int64_t(INT32_MAX) * 4);
    EXPECT_EQ(lineStride(100, media::Null), 0) << "no bits per pixel for an unknown subtype";
}

} // namespace
