/*
 * Draws a chessboard centred on white, with the largest whole-pixel squares that fit, and writes
 * it as a picture. writeBoardChart checks the option texts and makeChessboard does the drawing.
 */
#include "host/calibrate/chessboard_chart.h"

#include "host/session/errors.h"
#include "platform/path_text.h"
#include "host/pictures/picture_files.h"
#include "host/session/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace prismend {

Picture makeChessboard(PixelFormat format, int32_t width, int32_t height, const BoardSize& board)
{
    // The two extra squares leave a margin at least one square wide on every side: 10x7 in
    // 1920x1080 gives min(160, 120) = 120, with left 360 and top 120.
    const int32_t square = std::min(width / (board.columns + 2), height / (board.rows + 2));
    if (square < 4)
        throw UsageError("a board of " + board.text() + " squares needs at least " +
                         std::to_string(4 * (board.columns + 2)) + "x" + std::to_string(4 * (board.rows + 2)) +
                         " pixels");
    const int32_t left = (width - square * board.columns) / 2, top = (height - square * board.rows) / 2;
    Picture chart = makePicture(format, width, height);
    std::fill(chart.pixels.begin(), chart.pixels.end(), uint8_t(255));
    const size_t pixel = bytesPerPixel(format);
    // Squares whose column and row add up to an even number are black, so the top left one is.
    for (int32_t y = top; y < top + square * board.rows; ++y)
        for (int32_t x = left; x < left + square * board.columns; ++x)
            if (((x - left) / square + (y - top) / square) % 2 == 0) {
                uint8_t* p = chart.pixels.data() + size_t(y) * chart.lineBytes() + size_t(x) * pixel;
                std::memset(p, 0, format == PixelFormat::RGB32 ? 3 : pixel); // RGB32 keeps its opaque fourth byte
            }
    return chart;
}

int writeBoardChart(const std::string& output, const std::string& board, const std::string& size,
                    const std::string& formatText)
{
    int width = 0, height = 0;
    char rest = 0;
    // The %c catches trailing text: "640x480p" converts three values, not two, and is refused.
    if (std::sscanf(size.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 16 || height < 16 ||
        width > 16384 || height > 16384)
        throw UsageError("--size " + inQuotes(size) + ": expected WIDTHxHEIGHT, each 16 to 16384");
    const std::optional<PixelFormat> format = parseFormatName(formatText);
    if (!format)
        throw UsageError("--format " + inQuotes(formatText) + ": expected y800, y16, rgb24 or rgb32");
    // The board is parsed and drawn before writePicture is called, so a bad one throws with
    // nothing written.
    writePicture(pathOf(output), makeChessboard(*format, width, height, parseBoardSize(board)));
    return 0;
}

} // namespace prismend
