// Pictures of known truth for the calibration tests and benchmarks: chessboards seen
// through a known lens distortion, and flat fields with a known fall-off.
#pragma once

#include "host/calibrate/board_size.h"
#include "host/calibrate/lens_model.h"
#include "host/pictures/picture.h"

#include <functional>

namespace scenes {

// Where the board lies in the undistorted picture.
struct BoardPose {
    cv::Point2d centre;
    double square; // pixels
    double angle;  // radians
};

struct Blemishes {
    double blur = 0.0;  // Gaussian sigma in pixels
    double noise = 0.0; // standard deviation in grey levels
    uint64_t seed = 1;
};

// A board on white paper, seen through the filter's model: the picture that the filter
// with `truth` turns into the undistorted board.
prismend::Picture boardThroughFilterModel(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose,
                                          const prismend::LensSettings& truth, const Blemishes& blemishes);

// The same board through OpenCV's polynomial model: focal length and principal point
// in pixels, radial coefficients k1 and k2.
struct PolynomialLens {
    double focal;
    cv::Point2d principal;
    double k1, k2;
};
prismend::Picture boardThroughPolynomialLens(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose,
                                             const PolynomialLens& lens, const Blemishes& blemishes);

// A flat field whose brightness falls off with the distance from the centre as a
// fraction of the half-diagonal (1 at the centre), at `level` of full scale.
prismend::Picture flatField(cv::Size size, prismend::PixelFormat format, double level,
                            const std::function<double(double)>& falloff, const Blemishes& blemishes);

// cos^4 of the field angle, the angle reaching `cornerDegrees` at the corners.
std::function<double(double)> cos4Falloff(double cornerDegrees);
// A tabulated profile of a fast wide lens: flat centre, steep fall-off towards the
// corners (about 0.38 there), interpolated.
std::function<double(double)> fastLensFalloff();

} // namespace scenes
