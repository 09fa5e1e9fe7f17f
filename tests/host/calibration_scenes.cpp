/*
 * Draws pictures whose lens distortion or fall-off is known exactly, and measures how straight a
 * grid comes out of a correction. For a board, each pixel position is taken back through the lens
 * to the undistorted plane and the board's brightness is computed there, so nothing is resampled.
 * Blur and noise then go onto the float image before the conversion to the picture's integers. The
 * board functions differ in the mapping they hand to the shared renderer. The line error needs a
 * profile in both directions: the inverse to find how far the scene reaches, the forward to place
 * scene points in the frame.
 */
#include "tests/host/calibration_scenes.h"

#include "host/calibrate/line_error.h"
#include "host/calibrate/picture_mat.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scenes {

using prismend::Picture;

namespace {

// Kept off 0 and 255, so noise has 30 levels below and 35 above before the 8-bit conversion clips
// it.
constexpr double dark = 30, light = 220;

// A ramp over one pixel across an edge: the mean of a one-pixel box over a step at
// signed distance `d` (pixels, positive inside).
double ramp(double d) { return std::clamp(d + 0.5, 0.0, 1.0); }

// The board as a one-pixel box filter sees it at p, in the board's own pixels (the
// distortion's change of scale is ignored for the width of the edges). The checker
// is a product of two square waves, so its box mean is the product of theirs.
double boardAt(const prismend::BoardSize& board, const BoardPose& pose, cv::Point2d p)
{
    // Turns the offset back by the board's angle and counts it in squares from the board's corner.
    // With 8 columns of 20 pixels, a point 40 pixels along the board's axis from its centre gets u
    // = 40 / 20 + 4 = 6.
    const cv::Point2d d = p - pose.centre;
    const double c = std::cos(pose.angle), s = std::sin(pose.angle);
    const double u = (c * d.x + s * d.y) / pose.square + board.columns * 0.5;
    const double v = (-s * d.x + c * d.y) / pose.square + board.rows * 0.5;
    const auto wave = [&](double t) { // +1 in even squares, -1 in odd ones
        // The sign changes at whole t, where the ramp makes the value 0, so the squares join
        // without a jump. With 20-pixel squares, t = 2.01 lies 0.2 pixels past an edge: ramp 0.7,
        // value +0.4.
        const double nearest = std::round(t);
        const double distance = std::fabs(t - nearest) * pose.square;
        const bool even = int(std::floor(t)) % 2 == 0;
        return (even ? 1.0 : -1.0) * (2.0 * ramp(distance) - 1.0);
    };
    // The distance to the nearer rim is negative outside, so coverage falls from 1 to 0 between
    // half a pixel inside and half a pixel outside.
    const auto within = [&](double t, int squares) { return ramp(std::min(t, squares - t) * pose.square); };
    const double coverage = within(u, board.columns) * within(v, board.rows);
    if (coverage == 0)
        return light;
    // The outer squares reach to the board's rim, where the coverage takes over.
    const double checker = 0.5 +
        0.5 * wave(std::clamp(u, 0.5, board.columns - 0.5)) * wave(std::clamp(v, 0.5, board.rows - 0.5)); // 1 dark
    // A full dark square gives 30, the middle of an edge between squares 220 - 190 * 0.5 = 125.
    return light + (dark - light) * checker * coverage;
}

// Each pixel centre taken to the undistorted picture by `undistort` (none: white
// paper).
template <typename Undistort>
cv::Mat render(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose, Undistort undistort)
{
    // All points go to `undistort` in one call, row by row. It must return as many results in the
    // same order, because the loop below finds them by index: in a 640-pixel-wide picture, pixel
    // (3, 2) is entry 1283.
    std::vector<cv::Point2d> points;
    points.reserve(size_t(size.area()));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            points.push_back({double(x), double(y)});
    const std::vector<std::optional<cv::Point2d>> undistorted = undistort(points);
    cv::Mat image(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::optional<cv::Point2d>& p = undistorted[size_t(y) * size_t(size.width) + size_t(x)];
            image.at<float>(y, x) = float(p ? boardAt(board, pose, *p) : light);
        }
    return image;
}

// Blur comes first, so that the noise stays independent from pixel to pixel. The values may leave
// the picture's range here; the later conversion clips them.
void blemish(cv::Mat& image, const Blemishes& blemishes)
{
    if (blemishes.blur > 0)
        cv::GaussianBlur(image, image, cv::Size(), blemishes.blur);
    if (blemishes.noise > 0) {
        cv::Mat noise(image.size(), CV_32F);
        // A generator of its own, seeded for each call, gives the same noise for the same seed and
        // size whatever was drawn before.
        cv::RNG rng(blemishes.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, blemishes.noise);
        image += noise;
    }
}

Picture greyPicture(const cv::Mat& image)
{
    Picture picture = prismend::makePicture(prismend::PixelFormat::Y800, image.cols, image.rows);
    cv::Mat target = prismend::matOf(picture);
    // Lands in the picture's memory only while `target` already has this size and type; otherwise
    // convertTo would allocate a new buffer and leave the picture unfilled.
    image.convertTo(target, CV_8U);
    return picture;
}

} // namespace

Picture boardThroughFilterModel(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose,
                                const prismend::LensSettings& truth, const Blemishes& blemishes)
{
    const prismend::LensModel model(size.width, size.height, truth);
    cv::Mat image = render(size, board, pose, [&](const std::vector<cv::Point2d>& points) {
        std::vector<std::optional<cv::Point2d>> out;
        out.reserve(points.size());
        for (const cv::Point2d& p : points)
            out.push_back(model.outputOf(p));
        return out;
    });
    blemish(image, blemishes);
    return greyPicture(image);
}

Picture boardThroughPolynomialLens(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose,
                                   const PolynomialLens& lens, const Blemishes& blemishes)
{
    const cv::Matx33d camera(lens.focal, 0, lens.principal.x, 0, lens.focal, lens.principal.y, 0, 0, 1);
    const cv::Vec4d distortion(lens.k1, lens.k2, 0, 0);
    cv::Mat image = render(size, board, pose, [&](const std::vector<cv::Point2d>& points) {
        std::vector<cv::Point2d> undistorted;
        // Passing the camera again as the new projection gives pixels instead of normalized
        // coordinates. The criteria ask for ten iterations with no early stop on accuracy.
        cv::undistortPoints(points, undistorted, camera, distortion, cv::noArray(), camera,
                            cv::TermCriteria(cv::TermCriteria::COUNT, 10, 0));
        return std::vector<std::optional<cv::Point2d>>(undistorted.begin(), undistorted.end());
    });
    blemish(image, blemishes);
    return greyPicture(image);
}

double RadialProfile::distorted(double r) const
{
    // Poly3 and PTLens leave radius 1 where it is, since their coefficients cancel there; Poly5
    // moves it to 1 + a + b. For Poly3 with a = -0.1, radius 0.5 becomes 0.5 * (1.1 - 0.025) =
    // 0.5375.
    switch (form) {
    case Form::Poly3:
        return r * (1 - a + a * r * r);
    case Form::Poly5:
        return r * (1 + a * r * r + b * r * r * r * r);
    case Form::PTLens:
        return r * (a * r * r * r + b * r * r + c * r + 1 - a - b - c);
    }
    return r;
}

cv::Point2d RadialProfile::distort(cv::Size size, cv::Point2d p) const
{
    const cv::Point2d centre = cv::Point2d(size.width * 0.5, size.height * 0.5) + shift;
    const double unit = std::min(size.width, size.height) * 0.5;
    const cv::Point2d q = (p - centre) * (1.0 / unit);
    const double r = std::hypot(q.x, q.y);
    // Scales the offset along its own direction; the centre itself would divide 0 by 0. In a 640 x
    // 480 frame with a = -0.1 and no shift, x = 440 on the middle row is radius 0.5 and moves to
    // 320 + 0.5375 * 240 = 449.
    return r == 0 ? p : centre + q * (distorted(r) / r * unit);
}

cv::Point2d RadialProfile::undistort(cv::Size size, cv::Point2d p) const
{
    // Centre and unit must match those of distort, or the two stop being inverses.
    const cv::Point2d centre = cv::Point2d(size.width * 0.5, size.height * 0.5) + shift;
    const double unit = std::min(size.width, size.height) * 0.5;
    const cv::Point2d q = (p - centre) * (1.0 / unit);
    const double target = std::hypot(q.x, q.y);
    if (target == 0)
        return p;
    double r = target;
    for (int step = 0; step < 40; ++step) { // Newton's steps on distorted(r) = target
        // A central difference serves all forms without a derivative for each. With Poly3, a =
        // -0.1 and target 0.5375, the first step already goes from 0.5375 to about 0.4998, near
        // the answer 0.5.
        const double h = 1e-7, slope = (distorted(r + h) - distorted(r - h)) / (2 * h);
        const double next = r - (distorted(r) - target) / slope;
        const bool settled = std::fabs(next - r) < 1e-12;
        r = next;
        if (settled)
            break;
    }
    return centre + q * (r / target * unit);
}

Picture boardThroughProfile(cv::Size size, const prismend::BoardSize& board, const BoardPose& pose,
                            const RadialProfile& lens, const Blemishes& blemishes)
{
    cv::Mat image = render(size, board, pose, [&](const std::vector<cv::Point2d>& points) {
        std::vector<std::optional<cv::Point2d>> out;
        out.reserve(points.size());
        for (const cv::Point2d& p : points)
            out.push_back(lens.undistort(size, p));
        return out;
    });
    blemish(image, blemishes);
    return greyPicture(image);
}

double fullFrameLineError(cv::Size size, const RadialProfile& lens, const prismend::LensSettings& settings)
{
    const prismend::LensModel model(size.width, size.height, settings);
    const auto inside = [&](cv::Point2d p) {
        return p.x >= 0 && p.y >= 0 && p.x <= size.width - 1 && p.y <= size.height - 1;
    };
    // The scene that the frame shows, a little beyond the undistorted frame corners.
    double reach = 0;
    for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(size.width - 1, 0), cv::Point2d(0, size.height - 1),
                                     cv::Point2d(size.width - 1, size.height - 1)}) {
        const cv::Point2d u = lens.undistort(size, corner) - cv::Point2d(size.width * 0.5, size.height * 0.5);
        reach = std::max({reach, std::fabs(u.x), std::fabs(u.y)});
    }
    constexpr double spacing = 16;
    // One line more than the reach needs on each side. An undistorted 640 x 480 frame reaches 320
    // pixels, so half = 20 + 1 and the lines run from -21 to 21.
    const int half = int(std::ceil(reach / spacing)) + 1;
    prismend::LineResiduals residuals;
    for (const bool rows : {true, false})
        for (int line = -half; line <= half; ++line) {
            std::vector<cv::Point2d> points;
            for (int along = -half; along <= half; ++along) {
                const cv::Point2d scene = cv::Point2d(size.width * 0.5, size.height * 0.5) +
                    (rows ? cv::Point2d(along, line) : cv::Point2d(line, along)) * spacing;
                const cv::Point2d seen = lens.distort(size, scene);
                if (!inside(seen))
                    continue;
                // Points that the model cannot place, or that land outside or in the black part of
                // the corrected frame, do not count.
                const std::optional<cv::Point2d> corrected = model.outputOf(seen);
                if (corrected && inside(*corrected) && !model.blackAt(*corrected))
                    points.push_back(*corrected);
            }
            // Two points always fit a line exactly and would only pull the error down.
            if (points.size() < 3)
                continue;
            const prismend::FittedLine fitted = prismend::fitLine(points);
            const cv::Point2d normal(-fitted.direction.y, fitted.direction.x);
            for (const cv::Point2d& p : points) {
                const double d = (p - fitted.point).dot(normal);
                residuals.squares += d * d;
            }
            // Squares and counts are pooled over all lines, so a long line weighs more than a
            // short one.
            residuals.count += points.size();
        }
    return residuals.rms();
}

Picture flatField(cv::Size size, prismend::PixelFormat format, double level,
                  const std::function<double(double)>& falloff, const Blemishes& blemishes)
{
    const double full = prismend::fullScale(format);
    cv::Mat image(size, CV_32F);
    // Measured from pixel middles to the frame's centre, so even a corner pixel stays just below
    // 1: about 0.998 at 640 x 480.
    const double cx = size.width * 0.5, cy = size.height * 0.5, half = std::hypot(cx, cy);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.at<float>(y, x) = float(level * full * falloff(std::hypot(x + 0.5 - cx, y + 0.5 - cy) / half));
    // The image is already scaled to the format, so the noise counts in that format's own levels.
    blemish(image, blemishes);
    Picture picture = prismend::makePicture(format, size.width, size.height);
    cv::Mat target = prismend::matOf(picture);
    if (target.channels() == 1) {
        image.convertTo(target, target.type());
    } else {
        // Colour goes through one 8-bit grey picture, so the colour channels get the same value,
        // noise included.
        cv::Mat grey;
        image.convertTo(grey, CV_8U);
        cv::cvtColor(grey, target, target.channels() == 3 ? cv::COLOR_GRAY2BGR : cv::COLOR_GRAY2BGRA);
    }
    return picture;
}

std::function<double(double)> cos4Falloff(double cornerDegrees)
{
    // Distance in the frame grows with the tangent of the field angle, not with the angle. At 45
    // degrees reach is 1, giving 0.25 in the corner and 0.64 halfway.
    const double reach = std::tan(cornerDegrees * std::numbers::pi / 180.0);
    return [reach](double distance) { return std::pow(std::cos(std::atan(distance * reach)), 4.0); };
}

std::function<double(double)> fastLensFalloff()
{
    // Static, so that the returned function can still read it. The entries lie 1/11 apart, from
    // centre to corner.
    static const double table[] = {1.000, 0.998, 0.992, 0.980, 0.960, 0.930, 0.885, 0.820, 0.730, 0.620, 0.500, 0.380};
    return [](double distance) {
        const double at = std::clamp(distance, 0.0, 1.0) * 11.0;
        // Stopping at 10 keeps i + 1 inside the table: distance 1 gives i = 10 with weight 1,
        // hence 0.380. Distance 0.5 gives 5.5, halfway between 0.930 and 0.885: 0.9075.
        const int i = std::min(10, int(at));
        return table[i] + (table[i + 1] - table[i]) * (at - i);
    };
}

} // namespace scenes
