// A 5 x 7 pixel font of printable ASCII for captions, drawn into RGB24 pictures at
// an integer scale. Other characters (each UTF-8 sequence counts once) draw as '?'.
#pragma once

#include "host/pictures/picture.h"

#include <string_view>

namespace prismend {

// One character cell: 5 columns of glyph and 1 of space, 7 rows of glyph down to the
// baseline and 2 below it for the descenders, drawn into the space under a line.
constexpr int32_t glyphAdvance = 6;
constexpr int32_t glyphHeight = 7;
constexpr int32_t glyphDescent = 2;

// Characters of the text, each UTF-8 sequence one.
size_t characterCount(std::string_view utf8);

// The text as much as fits into `width` pixels at `scale`, ending in "..." when cut.
std::string fittedText(std::string_view utf8, int32_t width, int scale);

// Draws the text with its top left corner at (left, top); pixels outside the picture
// are left out. The picture must be RGB24.
void drawText(Picture& picture, int32_t left, int32_t top, std::string_view utf8, int scale, uint8_t level);

} // namespace prismend
