// The inner corners of a chessboard in a picture, to a fraction of a pixel.
#pragma once

#include "host/calibrate/board_size.h"
#include "host/pictures/picture.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace prismend {

// Row by row as the detector orders them, innerCorners().width to a row; none when
// the picture shows no such board.
using BoardCorners = std::vector<cv::Point2d>;

std::optional<BoardCorners> findBoardCorners(const Picture& picture, const BoardSize& board);
std::optional<BoardCorners> findBoardCorners(const cv::Mat& grey, const BoardSize& board);

} // namespace prismend
