// The printable chessboard for the lens calibration.
#pragma once

#include "host/prismend/calibrate/board_size.h"
#include "host/prismend/picture.h"

#include <string>

namespace prismend {

// Black and white squares, as large as fit with a white margin of one square all
// round (the detector needs it), centred. UsageError when the squares would be
// smaller than 4 pixels.
Picture makeChessboard(PixelFormat format, int32_t width, int32_t height, const BoardSize& board);

// prismend chart OUT --board COLSxROWS [--size WxH] [--format F].
int writeBoardChart(const std::string& output, const std::string& board, const std::string& size,
                    const std::string& format);

} // namespace prismend
