// The sheet and the caption font: every picture in its cell with its caption under
// it, never beyond the cell, and a font whose characters can be told apart.
#include "host/pictures/bitmap_font.h"
#include "host/pictures/sheet.h"

#include <gtest/gtest.h>

#include <set>

using prismend::Picture;
using prismend::PixelFormat;

namespace {

// The canvas is sized by characters, not bytes: 6 x 9 pixels each, times the scale, so "Ab" at
// scale 3 gives 36 x 27. Text of one length and scale gives buffers of one size, which lets the
// tests compare whole pictures.
Picture drawn(std::string_view text, int scale = 1)
{
    Picture canvas =
        prismend::makePicture(PixelFormat::RGB24, int32_t(prismend::characterCount(text)) * 6 * scale, 9 * scale);
    prismend::drawText(canvas, 0, 0, text, scale, 255);
    return canvas;
}

// Tests the first of a pixel's three bytes against 40, the value of bare sheet. A picture's own
// pixels count as ink too, so the areas counted must keep clear of the pictures.
bool inked(const Picture& p, int32_t x, int32_t y) { return p.pixels[size_t(y) * p.lineBytes() + size_t(x) * 3] != 40; }

TEST(BitmapFont, EveryPrintableCharacterHasAGlyphOfItsOwn)
{
    std::set<std::vector<uint8_t>> seen;
    // Runs over the 94 characters from '!' to '~'. The space is left out because its glyph is
    // blank, which would fail the first check; it has its own check after the loop.
    for (char c = '!'; c <= '~'; ++c) {
        const Picture glyph = drawn(std::string(1, c));
        EXPECT_NE(glyph.pixels, std::vector<uint8_t>(glyph.pixels.size(), 0)) << "'" << c << "' draws nothing";
        EXPECT_TRUE(seen.insert(glyph.pixels).second) << "'" << c << "' looks like another character";
    }
    EXPECT_EQ(drawn(" ").pixels, std::vector<uint8_t>(6 * 9 * 3, 0));
    // Two bytes but one character: the pictures are equal only if the canvas is 6 pixels wide, not
    // 12, and one '?' is drawn.
    EXPECT_EQ(drawn("\xC3\xA9").pixels, drawn("?").pixels) << "é, outside the font, draws as '?'";
    EXPECT_EQ(drawn("Ab", 3).width, 36) << "scaled";
}

TEST(BitmapFont, DescendersReachBelowTheBaseline)
{
    for (char c = '!'; c <= '~'; ++c) {
        const Picture glyph = drawn(std::string(1, c));
        bool below = false;
        // Rows 7 and 8 are the lowest two of the nine. The comparison after the loop works both
        // ways: g, j, p, q and y must have ink there, and other characters, such as the comma or
        // Q, must not.
        for (int32_t x = 0; x < 5; ++x)
            below = below || glyph.pixels[size_t(7) * glyph.lineBytes() + size_t(x) * 3] != 0 ||
                    glyph.pixels[size_t(8) * glyph.lineBytes() + size_t(x) * 3] != 0;
        EXPECT_EQ(below, std::string_view("gjpqy").find(c) != std::string_view::npos) << "'" << c << "'";
    }
}

TEST(BitmapFont, TextOutsideThePictureIsLeftOut)
{
    Picture small = prismend::makePicture(PixelFormat::RGB24, 4, 4);
    // At scale 2 "WWW" covers 36 x 18 pixels, so from (-3, -3) it runs past all four edges of the
    // 4 x 4 picture, and from (2, 2) past the right and bottom ones.
    prismend::drawText(small, -3, -3, "WWW", 2, 255);
    prismend::drawText(small, 2, 2, "WWW", 2, 255);
    EXPECT_EQ(small.pixels[(2 * 4 + 2) * 3], 255) << "the part inside is drawn";
    EXPECT_EQ(small.pixels.size(), size_t(4 * 4 * 3));
}

struct FitCase {
    const char* text;
    int32_t width;
    int scale;
    const char* fitted;
};

// A character takes 6 pixels times the scale, and the dots count towards the width: 30 pixels hold
// five characters, hence two letters and three dots. With room for two characters, only dots are
// left.
const FitCase fitCases[] = {
    {"abc", 18, 1, "abc"},
    {"abcdef", 30, 1, "ab..."},
    {"abcdef", 60, 2, "ab..."},
    {"Gr\xC3\xBC\xC3\x9F"
     "e.png",
     54, 1,
     "Gr\xC3\xBC\xC3\x9F"
     "e.png"},                                                          // 9 characters in 11 bytes
    {"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 24, 1, "\xC3\xBC..."}, // whole sequences kept
    {"abcdef", 12, 1, ".."},
    {"abcdef", 0, 1, ""},
};

TEST(BitmapFont, LongTextsAreCutToTheWidth)
{
    for (const FitCase& c : fitCases)
        EXPECT_EQ(prismend::fittedText(c.text, c.width, c.scale), c.fitted) << c.text << " in " << c.width;
}

Picture flatGrey(int32_t width, int32_t height, uint8_t value)
{
    Picture p = prismend::makePicture(PixelFormat::Y800, width, height);
    std::fill(p.pixels.begin(), p.pixels.end(), value);
    return p;
}

TEST(Sheet, EachPictureHasItsCaptionUnderItWithinItsCell)
{
    // The three greys differ from each other and from the bare sheet's 40, so one byte tells which
    // picture lies at a spot. The third is smaller than the cell, which takes its size from the
    // largest.
    const std::vector<Picture> pictures = {flatGrey(40, 30, 10), flatGrey(40, 30, 200), flatGrey(20, 10, 90)};
    const Picture sheet = prismend::makeSheet(pictures, {"a caption far too long for the cell", "", "ab"}, 2);
    // Cells 40 x 30 with 8 pixels between; captions of 7 rows and 4 of space under each.
    ASSERT_EQ(sheet.width, 8 + 2 * (40 + 8));
    ASSERT_EQ(sheet.height, 8 + 2 * (30 + 11 + 8));
    EXPECT_EQ(sheet.pixels[size_t(8) * sheet.lineBytes() + 8 * 3], 10) << "the first picture at the top left";
    EXPECT_EQ(sheet.pixels[size_t(8) * sheet.lineBytes() + 56 * 3], 200) << "the second beside it";

    const auto inkIn = [&](int32_t left, int32_t right, int32_t top, int32_t bottom) {
        int count = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                count += inked(sheet, x, y) ? 1 : 0;
        return count;
    };
    // Rows repeat every 49 pixels: 30 of picture, 11 of caption and 8 of gap. The bands therefore
    // start at 38 and 87.
    const int32_t firstBand = 8 + 30, secondBand = 8 + 49 + 30;
    EXPECT_GT(inkIn(8, 48, firstBand, firstBand + 11), 0) << "the long caption, cut";
    EXPECT_EQ(inkIn(48, 56, firstBand, firstBand + 11), 0) << "nothing of it in the gap";
    EXPECT_EQ(inkIn(56, 96, firstBand, firstBand + 11), 0) << "an empty caption draws nothing";
    // The third picture is 10 rows high in a cell of 30, yet its caption is looked for below the
    // whole cell, level with where a full-sized picture's would be.
    EXPECT_GT(inkIn(8, 48, secondBand, secondBand + 11), 0) << "under the smaller picture of the second row";
    EXPECT_EQ(inkIn(0, sheet.width, secondBand - 2, secondBand), 0) << "nothing drawn above the band";
}

TEST(Sheet, SizesBeyondThirtyTwoBitsDoNotWrap)
{
    // Two lines of 2147483644 pixels side by side: 8 + 2 x (W + 8) wraps to 16 in 32 bits.
    const prismend::SheetSize size =
        prismend::sheetSize({{PixelFormat::Y800, 2147483644, 1}, {PixelFormat::Y800, 2147483644, 1}}, 4);
    // Four columns are asked for but two pictures given, and the width counts two. The cast comes
    // before the sum, so the expected value, 4294967312, is itself worked out in 64 bits.
    EXPECT_EQ(size.width, 8 + 2 * (uint64_t(2147483644) + 8));
    // The caption band is 22 rows here, twice the 11 of the small sheet above.
    EXPECT_EQ(size.height, 8u + 1u + 22u + 8u);
    EXPECT_THROW(prismend::checkSheetSize("sheet.png", {{PixelFormat::Y800, 2147483644, 1}}, 4), std::runtime_error);
    EXPECT_NO_THROW(prismend::checkSheetSize("sheet.png", {{PixelFormat::Y800, 40, 30}}, 4));
}

} // namespace
