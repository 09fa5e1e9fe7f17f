/*
 * Converts points between the corrected frame and the picture under one of three radial models,
 * picked by the sign of the strength: a plain copy at zero, an arctangent above it, a cubic below
 * it. The constructor derives the centre, the radius and the coefficients once, and the mapping
 * methods only read them. sourceOf goes from output to source; outputOf undoes it, in closed form
 * for the arctangent and by iteration for the cubic. blackAt builds on sourceOf.
 */
#include "host/calibrate/lens_model.h"

#include <cmath>
#include <numbers>

namespace prismend {

namespace {

// The filter's zoom search, in single precision as the filter runs it: within the
// published offsets it ends at 1.0, beyond them it may end higher.
double searchZoom(float wf, float hf, float cx, float cy, float r2, float k)
{
    const auto inside = [&](float px, float py, float zoom) {
        const float qy = py - cy, qx = px - cx, q2 = qy * qy + qx * qx;
        if (!(r2 > q2))
            return false;
        const float t = std::sqrt(q2) * k;
        const float f = t == 0.0f ? 1.0f : std::atan(t) / t;
        const float sx = (f * qx) * zoom + cx, sy = (f * qy) * zoom + cy;
        return sx >= 0.0f && sy >= 0.0f && sx < wf - 2.0f && sy < hf - 2.0f;
    };
    float zoom = 5.0f;
    for (;;) {
        // At 640 × 480 without offsets the first point lies (640, -240) from the centre, a squared
        // distance of 467200 against r2 = 160000, so no zoom passes and the search ends at 1.0.
        if (inside(wf + cx, 0.0f, zoom) && inside(wf + cx, (hf - 1.0f) + cy, zoom))
            return zoom;
        zoom = zoom + -0.01f;
        if (!(zoom >= 1.0f))
            return 1.0;
    }
}

} // namespace

LensModel::LensModel(int32_t width, int32_t height, double strength, double xOffset, double yOffset)
        : width(width), height(height)
{
    kind = strength > 0 ? Kind::Arctan : Kind::Copy;
    if (strength < 0)
        kind = Kind::Cubic;
    const double wf = width, hf = height;
    // An offset of 0.5 on a width of 640 gives (160 + 640) × 0.5 = 400, 80 pixels right of the
    // middle.
    cx = ((wf * xOffset) * 0.5 + wf) * 0.5;
    cy = ((hf * yOffset) * 0.5 + hf) * 0.5;
    const double ex = (std::fabs(xOffset) * wf) * 0.5 + wf;
    const double ey = (std::fabs(yOffset) * hf) * 0.5 + hf;
    // The distance from the shifted centre to the farthest frame corner, whichever way it shifted:
    // 400 for 640 × 480 without offsets.
    radius = std::sqrt(ey * ey + ex * ex) * 0.5;
    if (kind == Kind::Arctan) {
        const double s = strength * 0.03125;
        // Strength 64 with radius 400 gives k = 2 / 800 = 0.0025, so an output corner 400 pixels
        // out has t = 1 and reads from about 314 pixels out.
        k = s / (radius + radius);
        zoom = searchZoom(float(wf), float(hf), float(cx), float(cy), float(radius * radius), float(k));
    } else if (kind == Kind::Cubic) {
        // The sign flip makes a positive, which the Newton iteration in outputOf relies on;
        // strength -64 gives a = 0.5 and g = 0.48.
        a = -strength * 0.0078125;
        g = 0.98 - a;
    }
}

cv::Point2d LensModel::sourceOf(cv::Point2d output) const
{
    const cv::Point2d d = output - centre();
    switch (kind) {
    case Kind::Copy:
        return output;
    case Kind::Arctan: {
        const double t = std::sqrt(d.dot(d)) * k;
        // At the centre atan(t) / t would be 0 / 0; its limit is 1.
        const double f = t == 0 ? 1.0 : std::atan(t) / t;
        return centre() + d * (f * zoom);
    }
    case Kind::Cubic: {
        const double rho2 = d.dot(d) / (radius * radius);
        return centre() + d * (g * (1.0 + a * rho2));
    }
    }
    return output;
}

std::optional<cv::Point2d> LensModel::outputOf(cv::Point2d source) const
{
    const cv::Point2d q = source - centre();
    const double r = std::sqrt(q.dot(q));
    switch (kind) {
    case Kind::Copy:
        return source;
    case Kind::Arctan: {
        // atan(k × r') / k × zoom = r, so r' = tan(k × r / zoom) / k.
        const double u = k * r / zoom;
        // The tangent has its pole here. With k = 0.0025 and zoom 1, source points about 628
        // pixels or more from the centre have no output position.
        if (u >= std::numbers::pi / 2)
            return std::nullopt;
        return centre() + q * (u == 0 ? 1.0 / zoom : std::tan(u) / u / zoom);
    }
    case Kind::Cubic: {
        // g × (ρ + a × ρ³) = ρs: increasing and convex in ρ, so Newton's steps from
        // ρs / g approach the root from above and converge in a few steps.
        const double target = r / (g * radius);
        // The centre maps to itself, and the final division by target needs it to be nonzero.
        if (target == 0)
            return centre();
        double rho = target;
        for (int step = 0; step < 30; ++step) {
            const double next = rho - (rho + a * rho * rho * rho - target) / (1.0 + 3.0 * a * rho * rho);
            const bool settled = std::fabs(next - rho) <= 1e-13 * rho;
            rho = next;
            if (settled)
                break;
        }
        return centre() + q * (rho / target / g);
    }
    }
    return source;
}

bool LensModel::blackAt(cv::Point2d output) const
{
    if (kind != Kind::Cubic)
        return false;
    const cv::Point2d s = sourceOf(output);
    // Written as a negated test so that a NaN position also counts as black.
    return !(s.x >= 0 && s.x < width - 4 && s.y >= 0 && s.y < height - 4);
}

} // namespace prismend
