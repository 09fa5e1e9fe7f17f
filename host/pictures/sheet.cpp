/*
 * Arranges pictures row by row in a grid of equal cells, each with a caption strip below, and
 * draws them into one RGB24 picture. layoutOf alone decides the geometry: sheetSize and
 * checkSheetSize apply it to headers, before any pixels are needed, and makeSheet applies it again
 * to the pictures themselves. The size checked is therefore the size drawn, provided both get the
 * same dimensions and column count.
 */
#include "host/pictures/sheet.h"

#include "host/pictures/bitmap_font.h"
#include "host/pictures/memory_limit.h"
#include "host/pictures/picture_rules.h"
#include "host/session/errors.h"

#include <algorithm>

namespace prismend {

namespace {

constexpr int32_t gap = 8;
constexpr uint8_t ground = 40;
constexpr uint8_t ink = 230;

// Does no bounds check: the caller must place `p` wholly inside `sheet`, which must be RGB24. A
// picture smaller than its cell sits at the cell's top left.
void copyInto(Picture& sheet, const Picture& p, int32_t left, int32_t top)
{
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* s = p.pixels.data() + size_t(y) * p.lineBytes() + size_t(x) * bytesPerPixel(p.format);
            uint8_t* d = sheet.pixels.data() + size_t(top + y) * sheet.lineBytes() + size_t(left + x) * 3;
            switch (p.format) {
            case PixelFormat::Y800:
                d[0] = d[1] = d[2] = s[0];
                break;
            case PixelFormat::Y16:
                // Y16 samples are little-endian, so the second byte is the high one: 0xABCD is
                // shown as 0xAB.
                d[0] = d[1] = d[2] = s[1];
                break;
            case PixelFormat::RGB24:
            case PixelFormat::RGB32:
                // Both kinds hold B G R in the sheet's own order; the fourth byte of RGB32 is
                // dropped without blending.
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                break;
            }
        }
}

// Cells as large as the largest picture, `columns` to a row.
struct Layout {
    int64_t cellWidth = 1, cellHeight = 1;
    int scale = 1;
    int64_t captionHeight = 0;
    int columns = 1, rows = 0;
    uint64_t width = 0, height = 0;
};

Layout layoutOf(const std::vector<PictureHeader>& pictures, int columns)
{
    Layout l;
    for (const PictureHeader& p : pictures) {
        l.cellWidth = std::max<int64_t>(l.cellWidth, p.width);
        l.cellHeight = std::max<int64_t>(l.cellHeight, p.height);
    }
    // Captions twice the font's size under pictures wide enough for 25 such characters.
    l.scale = l.cellWidth >= 25 * glyphAdvance * 2 ? 2 : 1;
    // The 4 extra font rows leave 2 above the text, where makeSheet starts it, and 2 below.
    l.captionHeight = (glyphHeight + 4) * l.scale;
    // Kept between 1 and the number of pictures, so a request of 0 or an empty list still gives 1
    // and the division below is defined.
    l.columns = std::max(1, std::min(columns, int(pictures.size())));
    // Rounds up: 5 pictures in 2 columns take (5 + 2 - 1) / 2 = 3 rows.
    l.rows = (int(pictures.size()) + l.columns - 1) / l.columns;
    // One gap before the first cell and one after each: two cells 100 wide give 8 + 2 * 108 = 224.
    l.width = uint64_t(gap + l.columns * (l.cellWidth + gap));
    l.height = uint64_t(gap + l.rows * (l.cellHeight + l.captionHeight + gap));
    return l;
}

bool holdsInOneFrame(uint64_t width, uint64_t height)
{
    // The sides are tested first, so the product of two values below 2^31 cannot wrap in 64 bits.
    return width <= 0x7FFFFFFF && height <= 0x7FFFFFFF && width * height <= 0x7FFFFFFF;
}

} // namespace

SheetSize sheetSize(const std::vector<PictureHeader>& pictures, int columns)
{
    const Layout l = layoutOf(pictures, columns);
    return {l.width, l.height};
}

void checkSheetSize(const std::string& output, const std::vector<PictureHeader>& pictures, int columns)
{
    const SheetSize size = sheetSize(pictures, columns);
    const std::string tooLarge = "cannot write " + output + ": the sheet is too large: " + std::to_string(size.width) +
        " x " + std::to_string(size.height);
    if (!holdsInOneFrame(size.width, size.height))
        throw UsageError(tooLarge + ", and a frame holds at most 2147483647 pixels");
    uint64_t bytes = size.width * size.height * bytesPerPixel(PixelFormat::RGB24);
    // The source pictures are in memory together with the sheet, so their bytes count too.
    for (const PictureHeader& p : pictures)
        bytes += uint64_t(p.width) * uint64_t(p.height) * bytesPerPixel(p.format);
    const uint64_t limit = memoryLimit();
    if (bytes > limit)
        throw UsageError(tooLarge + " RGB24 takes " + mebibytes(bytes) +
                         " with its pictures, and this process may use " + mebibytes(limit));
}

Picture makeSheet(const std::vector<Picture>& pictures, const std::vector<std::string>& captions, int columns)
{
    std::vector<PictureHeader> headers;
    for (const Picture& p : pictures)
        headers.push_back({p.format, p.width, p.height});
    const Layout layout = layoutOf(headers, columns);
    const int32_t cellWidth = int32_t(layout.cellWidth), cellHeight = int32_t(layout.cellHeight);
    const int scale = layout.scale;
    const int32_t captionHeight = int32_t(layout.captionHeight);
    // The adjusted count replaces the requested one, which could be 0 and is used as a divisor
    // below.
    columns = layout.columns;
    if (!holdsInOneFrame(layout.width, layout.height))
        throw UsageError("the sheet is too large: " + std::to_string(layout.width) + " x " +
                         std::to_string(layout.height));
    Picture sheet = makePicture(PixelFormat::RGB24, int32_t(layout.width), int32_t(layout.height));
    // Whatever no picture covers keeps this grey: gaps, caption strips and unused cells.
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), ground);

    for (size_t i = 0; i < pictures.size(); ++i) {
        // With 2 columns, picture 3 goes to column 3 % 2 = 1 and row 3 / 2 = 1, both counted from
        // 0.
        const int32_t left = gap + int32_t(i % size_t(columns)) * (cellWidth + gap);
        const int32_t top = gap + int32_t(i / size_t(columns)) * (cellHeight + captionHeight + gap);
        copyInto(sheet, pictures[i], left, top);
        if (i >= captions.size())
            continue;
        const std::string text = fittedText(captions[i], cellWidth, scale);
        const int32_t textWidth =
            int32_t(characterCount(text)) * glyphAdvance * scale - scale; // no space after the last
        // Centres the caption in its cell; the lower limit of 0 keeps text wider than the cell
        // from starting left of it.
        drawText(sheet, left + std::max(0, (cellWidth - textWidth) / 2), top + cellHeight + 2 * scale, text, scale,
                 ink);
    }
    return sheet;
}

} // namespace prismend
