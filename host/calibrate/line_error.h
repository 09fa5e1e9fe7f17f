// How straight the rows and columns of a corner grid are: the RMS distance of the
// corners from the best-fit straight line of each row and each column.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace prismend {

struct FittedLine {
    cv::Point2d point;     // the centroid of its corners
    cv::Point2d direction; // unit vector
};

// Total least squares: the line that minimises the perpendicular distances.
FittedLine fitLine(const std::vector<cv::Point2d>& points);

// The lines of every row, then every column, of a grid `size.width` corners wide.
std::vector<FittedLine> gridLines(const std::vector<cv::Point2d>& corners, cv::Size size);

// Sum of the squared distances of the grid's corners from their lines, and how many
// distances the sum holds, so that several grids can be pooled.
struct LineResiduals {
    double squares = 0;
    size_t count = 0;
    double rms() const;
    LineResiduals& operator+=(const LineResiduals& other);
};
LineResiduals lineResiduals(const std::vector<cv::Point2d>& corners, cv::Size size);

// The RMS line error in pixels.
double lineError(const std::vector<cv::Point2d>& corners, cv::Size size);

// The mean distance between neighbouring corners of the grid.
double meanSpacing(const std::vector<cv::Point2d>& corners, cv::Size size);

} // namespace prismend
