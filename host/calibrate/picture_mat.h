// Pictures of prismend as OpenCV images, for corner detection, statistics and drawing.
#pragma once

#include "host/pictures/picture.h"

#include <opencv2/core.hpp>

namespace prismend {

// The picture's own samples, without a copy: CV_8UC1, CV_16UC1, CV_8UC3 or CV_8UC4.
cv::Mat matOf(const Picture& picture);

// 8-bit grey: Y800 as it is, Y16 scaled down, RGB as its luma.
cv::Mat greyOf(const Picture& picture);

// Grey as a float in 0 … 1 of the format's full scale.
cv::Mat lumaOf(const Picture& picture);

// A BGR image of the picture, for drawing on.
cv::Mat colourOf(const Picture& picture);

// An 8-bit BGR image as an RGB24 picture.
Picture pictureOf(const cv::Mat& bgr);

// The full-scale sample value of the format: 255, or 65535 for Y16.
double fullScale(PixelFormat format);

} // namespace prismend
