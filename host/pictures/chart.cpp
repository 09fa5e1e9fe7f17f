#include "host/pictures/chart.h"

#include <algorithm>
#include <cmath>

namespace prismend {

namespace {

struct Colour {
    uint16_t r, g, b; // 16 bits per channel, so that Y16 charts have smooth ramps
};

Colour grey16(uint16_t v) { return {v, v, v}; }
Colour grey8(uint8_t v) { return grey16(uint16_t(v * 257)); }

// Full-saturation hue at position t in [0, 1): red, yellow, green, cyan, blue, magenta.
Colour hue(double t)
{
    const double h = t * 6.0;
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const auto up = uint16_t(std::lround(f * 65535.0));
    const auto down = uint16_t(65535 - up);
    switch (sector) {
    case 0:
        return {65535, up, 0};
    case 1:
        return {down, 65535, 0};
    case 2:
        return {0, 65535, up};
    case 3:
        return {0, down, 65535};
    case 4:
        return {up, 0, 65535};
    default:
        return {65535, 0, down};
    }
}

void store(Picture& picture, int32_t x, int32_t y, Colour c)
{
    uint8_t* p = picture.pixels.data() + size_t(y) * picture.lineBytes() + size_t(x) * bytesPerPixel(picture.format);
    const auto luma = uint16_t(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
    switch (picture.format) {
    case PixelFormat::Y800:
        p[0] = uint8_t(luma >> 8);
        break;
    case PixelFormat::Y16:
        p[0] = uint8_t(luma);
        p[1] = uint8_t(luma >> 8);
        break;
    case PixelFormat::RGB32:
        p[3] = 255;
        [[fallthrough]];
    case PixelFormat::RGB24:
        p[0] = uint8_t(c.b >> 8);
        p[1] = uint8_t(c.g >> 8);
        p[2] = uint8_t(c.r >> 8);
        break;
    }
}

// Pixel row or column i lies on a grid line: lines pass through the centre, every
// `step` pixels from it, and along the edges.
bool onLine(int32_t i, int32_t size, int32_t step, int32_t thickness)
{
    if (i < thickness || i >= size - thickness)
        return true;
    const int32_t fromCentre = ((i - size / 2) % step + step) % step;
    return fromCentre < thickness - thickness / 2 || fromCentre >= step - thickness / 2;
}

} // namespace

Picture makeChart(PixelFormat format, int32_t width, int32_t height)
{
    Picture chart = makePicture(format, width, height);
    const int32_t shorter = std::min(width, height);
    const int32_t step = std::max(4, shorter / 10);
    const int32_t thickness = std::max(1, shorter / 240);
    const Colour ground = grey8(118);
    const Colour line = grey8(20);

    // The ramps fill the grid cells of one row above and one row below the centre
    // line, across the middle three quarters of the width.
    const int32_t rampLeft = width / 8;
    const int32_t rampRight = width - width / 8;
    const int32_t colourTop = height / 2 - 2 * step + step / 4;
    const int32_t colourBottom = height / 2 - step - step / 4;
    const int32_t greyTop = height / 2 + step + step / 4;
    const int32_t greyBottom = height / 2 + 2 * step - step / 4;

    for (int32_t y = 0; y < height; ++y) {
        const bool lineRow = onLine(y, height, step, thickness);
        for (int32_t x = 0; x < width; ++x) {
            Colour c = ground;
            const bool inRamps = x >= rampLeft && x < rampRight;
            const double t = double(x - rampLeft) / double(std::max(1, rampRight - rampLeft - 1));
            if (inRamps && y >= colourTop && y < colourBottom)
                c = hue(std::min(t, 0.9999));
            else if (inRamps && y >= greyTop && y < greyBottom)
                c = grey16(uint16_t(std::lround(t * 65535.0)));
            if (lineRow || onLine(x, width, step, thickness))
                c = line;
            store(chart, x, y, c);
        }
    }
    return chart;
}

} // namespace prismend
