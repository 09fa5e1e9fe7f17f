// The printable chessboard for the lens calibration.
#pragma once

#include "host/calibrate/board_chart_command.h"
#include "host/calibrate/board_size.h"
#include "host/pictures/picture.h"

#include <string>

namespace prismend {

// Black and white squares, as large as fit with a white margin of one square all
// round (the detector needs it), centred. UsageError when the squares would be
// smaller than 4 pixels.
Picture makeChessboard(PixelFormat format, int32_t width, int32_t height, const BoardSize& board);

} // namespace prismend
