// Drawing for the calibration reports: pictures scaled into cells, text on them,
// cells put together.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace prismend {

// Lines of text in the top-left corner, light on a dark band.
void drawCaption(cv::Mat& image, const std::vector<std::string>& lines);

// The cells row by row, `columns` to a row, on a dark ground.
cv::Mat tile(const std::vector<cv::Mat>& cells, int columns);

inline const cv::Scalar red(40, 40, 230), green(60, 200, 60), blue(220, 120, 30), white(255, 255, 255);

} // namespace prismend
