#include "host/pictures/sheet.h"

#include "host/pictures/bitmap_font.h"

#include <algorithm>

namespace prismend {

namespace {

constexpr int32_t gap = 8;
constexpr uint8_t ground = 40;
constexpr uint8_t ink = 230;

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
                d[0] = d[1] = d[2] = s[1];
                break;
            case PixelFormat::RGB24:
            case PixelFormat::RGB32:
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                break;
            }
        }
}

} // namespace

Picture makeSheet(const std::vector<Picture>& pictures, const std::vector<std::string>& captions, int columns)
{
    int32_t cellWidth = 1, cellHeight = 1;
    for (const Picture& p : pictures) {
        cellWidth = std::max(cellWidth, p.width);
        cellHeight = std::max(cellHeight, p.height);
    }
    // Captions twice the font's size under pictures wide enough for 25 such characters.
    const int scale = cellWidth >= 25 * glyphAdvance * 2 ? 2 : 1;
    const int32_t captionHeight = (glyphHeight + 4) * scale;
    columns = std::max(1, std::min(columns, int(pictures.size())));
    const int rows = (int(pictures.size()) + columns - 1) / columns;
    Picture sheet = makePicture(PixelFormat::RGB24, gap + columns * (cellWidth + gap),
                                gap + rows * (cellHeight + captionHeight + gap));
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), ground);

    for (size_t i = 0; i < pictures.size(); ++i) {
        const int32_t left = gap + int32_t(i % size_t(columns)) * (cellWidth + gap);
        const int32_t top = gap + int32_t(i / size_t(columns)) * (cellHeight + captionHeight + gap);
        copyInto(sheet, pictures[i], left, top);
        if (i >= captions.size())
            continue;
        const std::string text = fittedText(captions[i], cellWidth, scale);
        const int32_t textWidth =
            int32_t(characterCount(text)) * glyphAdvance * scale - scale; // no space after the last
        drawText(sheet, left + std::max(0, (cellWidth - textWidth) / 2), top + cellHeight + 2 * scale, text, scale,
                 ink);
    }
    return sheet;
}

} // namespace prismend
