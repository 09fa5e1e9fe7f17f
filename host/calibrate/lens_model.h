// The radial model of the PerspectiveDistortion filter, forward and inverted.
//
// The filter fills output pixel p from the source position sourceOf(p); a point seen
// at source position s therefore appears in the corrected frame at outputOf(s). The
// fit maps detected corners through outputOf, so no picture is resampled. Coordinates
// are pixel indices (the centre of the top-left pixel is 0, 0), as the filter's maps.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>

namespace prismend {

struct LensSettings {
    int32_t strength = 0;
    double xOffset = 0; // quarters of the frame width
    double yOffset = 0; // quarters of the frame height
};

// The published ranges of the parameters.
inline constexpr int32_t minStrength = -64, maxStrength = 128;
inline constexpr double minOffset = -0.5, maxOffset = 0.5;

class LensModel {
public:
    // `strength` may lie between integers, for the search; the filter takes integers.
    LensModel(int32_t width, int32_t height, double strength, double xOffset, double yOffset);
    LensModel(int32_t width, int32_t height, const LensSettings& settings)
            : LensModel(width, height, settings.strength, settings.xOffset, settings.yOffset)
    {}

    cv::Point2d centre() const { return {cx, cy}; }

    cv::Point2d sourceOf(cv::Point2d output) const;
    // None where no output position shows the source point (beyond the arctangent's
    // reach).
    std::optional<cv::Point2d> outputOf(cv::Point2d source) const;
    // The filter writes black here: the cubic model's source lies outside its bounds.
    bool blackAt(cv::Point2d output) const;

private:
    int32_t width, height;
    enum class Kind { Copy, Arctan, Cubic } kind;
    double cx = 0, cy = 0, radius = 0;
    double k = 0, zoom = 1; // arctangent
    double a = 0, g = 1;    // cubic
};

} // namespace prismend
