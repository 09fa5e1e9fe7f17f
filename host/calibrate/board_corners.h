// The inner corners of a chessboard in a picture, to a fraction of a pixel.
#pragma once

#include "host/calibrate/board_size.h"
#include "host/pictures/picture.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace prismend {

// Row by row as the detector orders them, innerCorners().width to a row; none when
// the picture shows no such board.
using BoardCorners = std::vector<cv::Point2d>;

// Why a picture gave no corners.
enum class BoardMiss { NotFound, CutByEdge, Blurred, TooSmall, OtherSize };

struct BoardSearch {
    std::optional<BoardCorners> corners;
    BoardMiss miss = BoardMiss::NotFound; // when there are no corners
    std::string detail;                   // of the miss, for the user: "edges about 9 px wide"
};

// OpenCV's sector-based detector first, the classic one where it fails; without a
// board, the likeliest reason.
BoardSearch searchBoard(const cv::Mat& grey, const BoardSize& board);
BoardSearch searchBoard(const Picture& picture, const BoardSize& board);

// The same, without the search for a reason.
std::optional<BoardCorners> findBoardCorners(const Picture& picture, const BoardSize& board);
std::optional<BoardCorners> findBoardCorners(const cv::Mat& grey, const BoardSize& board);

// The skip message of a miss: "board cut by the frame edge (6x4 of its inner corners seen)".
std::string missText(const BoardSearch& search, const BoardSize& board);

} // namespace prismend
