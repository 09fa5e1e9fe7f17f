// Pictures of known truth for the calibration tests and benchmarks: chessboards seen
// through a known lens distortion, and flat fields with a known fall-off.
#pragma once

#include "host/calibrate/board_size.h"
#include "host/calibrate/lens_model.h"
#include "host/pictures/picture.h"

#include <functional>
#include <string>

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

// A radial distortion profile in the forms lens databases publish: the distorted
// radius of an undistorted one, both in units of half the frame's shorter side, about
// a centre `shift` pixels from the frame centre.
struct RadialProfile {
    enum class Form { Poly3, Poly5, PTLens } form = Form::Poly3;
    double a = 0, b = 0, c = 0; // poly3: k1 = a; poly5: k1 = a, k2 = b; ptlens: a, b, c
    cv::Point2d shift{0, 0};
    std::string name;

    double distorted(double undistorted) const;
    // Where the lens shows the scene point `p` (undistorted pixels) in a frame of `size`, and back.
    cv::Point2d distort(cv::Size size, cv::Point2d p) const;
    cv::Point2d undistort(cv::Size size, cv::Point2d p) const;
};
prismend::Picture boardThroughProfile(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose,
                                      const RadialProfile& lens, const Blemishes& blemishes);

// The RMS line error of a straight grid that fills the whole frame, seen through the
// lens and corrected with `settings` by the filter's model: the rows and columns of
// scene points 16 pixels apart, each where it lands inside the corrected frame.
double fullFrameLineError(cv::Size size, const RadialProfile& lens, const prismend::LensSettings& settings);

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
