#include "host/calibrate/board_corners.h"

#include "host/calibrate/picture_mat.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace prismend {

namespace {

constexpr int detectionSize = 1600; // pixels along the longer side

} // namespace

std::optional<BoardCorners> findBoardCorners(const Picture& picture, const BoardSize& board)
{
    return findBoardCorners(greyOf(picture), board);
}

std::optional<BoardCorners> findBoardCorners(const cv::Mat& grey, const BoardSize& board)
{
    const cv::Size pattern = board.innerCorners();
    std::vector<cv::Point2f> corners;
    const int flags = cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FAST_CHECK;
    // The detector's time grows fast with the picture: large ones are searched at a
    // reduced size, and the corners refined at the full one.
    const double reduction = std::min(1.0, double(detectionSize) / double(std::max(grey.cols, grey.rows)));
    if (reduction < 1.0) {
        cv::Mat small;
        cv::resize(grey, small, cv::Size(), reduction, reduction, cv::INTER_AREA);
        if (!cv::findChessboardCorners(small, pattern, corners, flags))
            return std::nullopt;
        for (cv::Point2f& corner : corners)
            corner = (corner + cv::Point2f(0.5f, 0.5f)) * float(1.0 / reduction) - cv::Point2f(0.5f, 0.5f);
    } else if (!cv::findChessboardCorners(grey, pattern, corners, flags)) {
        return std::nullopt;
    }

    // The refinement window stays inside one square: a little under half the
    // smallest distance between neighbouring corners.
    double spacing = 1e9;
    for (int row = 0; row < pattern.height; ++row)
        for (int column = 0; column < pattern.width; ++column) {
            const cv::Point2f& here = corners[size_t(row * pattern.width + column)];
            if (column + 1 < pattern.width)
                spacing = std::min(spacing, double(cv::norm(corners[size_t(row * pattern.width + column + 1)] - here)));
            if (row + 1 < pattern.height)
                spacing =
                    std::min(spacing, double(cv::norm(corners[size_t((row + 1) * pattern.width + column)] - here)));
        }
    const int half = std::clamp(int(spacing * 0.4), 2, 15);
    cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 0.001));
    return BoardCorners(corners.begin(), corners.end());
}

} // namespace prismend
