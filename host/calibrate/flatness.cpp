/*
 * Measures unevenness of a single-channel float picture as overall spread and corner fall-off, as
 * brightness by distance from the centre, and as what remains once a smooth surface is subtracted.
 * flatnessOf and textureOf first shrink the picture to block means, so pixel noise weighs little
 * there; radialProfile and pixelNoise read the full-size pixels. The results are ratios to a mean
 * or centre brightness, so exposure cancels out. A divisor that is not positive gives 0 or an
 * unknown result in place of a division.
 */
#include "host/calibrate/flatness.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace prismend {

double relativeSpread(const cv::Mat& luma)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(luma, mean, deviation);
    return mean[0] > 0 ? deviation[0] / mean[0] : 0.0;
}

Flatness flatnessOf(const cv::Mat& luma)
{
    Flatness flatness;
    cv::Mat blocks;
    cv::resize(luma, blocks, cv::Size(std::max(1, luma.cols / 8), std::max(1, luma.rows / 8)), 0, 0, cv::INTER_AREA);
    flatness.stdOverMean = relativeSpread(blocks);

    // Patches measure a twentieth of each side: at 1920 x 1080 they are 96 x 54 pixels, and the
    // centre patch starts at (912, 513).
    const int pw = std::max(1, luma.cols / 20), ph = std::max(1, luma.rows / 20);
    const auto patch = [&](int x, int y) { return cv::mean(luma(cv::Rect(x, y, pw, ph)))[0]; };
    const double corners =
        (patch(0, 0) + patch(luma.cols - pw, 0) + patch(0, luma.rows - ph) + patch(luma.cols - pw, luma.rows - ph)) /
        4.0;
    const double centre = patch((luma.cols - pw) / 2, (luma.rows - ph) / 2);
    flatness.cornerToCentre = centre > 0 ? corners / centre : 0.0;
    return flatness;
}

// `bins` must be at least 1, because the first ring is read as the reference.
std::vector<double> radialProfile(const cv::Mat& luma, int bins)
{
    std::vector<double> sums(size_t(bins), 0.0), counts(size_t(bins), 0.0);
    const double cx = luma.cols * 0.5, cy = luma.rows * 0.5, half = std::hypot(cx, cy);
    for (int y = 0; y < luma.rows; ++y) {
        const float* row = luma.ptr<float>(y);
        for (int x = 0; x < luma.cols; ++x) {
            // Distances run from pixel centres, hence the 0.5. In a 600 x 800 picture the
            // half-diagonal is 500, so with 10 bins a distance of 260 gives 5.2 and lands in ring
            // 5. The clamp catches a ratio that rounds up to 1.
            const int bin = std::min(bins - 1, int(std::hypot(x + 0.5 - cx, y + 0.5 - cy) / half * bins));
            sums[size_t(bin)] += row[x];
            counts[size_t(bin)] += 1;
        }
    }
    std::vector<double> profile(size_t(bins), 0.0);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = counts[i] > 0 ? sums[i] / counts[i] : 0.0;
    // If the innermost ring is black or holds no pixel, the whole profile comes out 0.
    const double centre = profile[0];
    for (double& value : profile)
        value = centre > 0 ? value / centre : 0.0;
    return profile;
}


namespace {

constexpr int surfaceDegree = 6; // of the polynomial in x and y that stands for the fall-off

// The pixel noise from differences of horizontal neighbours, robustly: edges and
// texture move only a few of them.
double pixelNoise(const cv::Mat& luma)
{
    std::vector<float> differences;
    differences.reserve(luma.total());
    for (int y = 0; y < luma.rows; ++y) {
        const float* row = luma.ptr<float>(y);
        for (int x = 0; x + 1 < luma.cols; ++x)
            differences.push_back(std::fabs(row[x + 1] - row[x]));
    }
    if (differences.empty())
        return 0;
    const auto middle = differences.begin() + std::ptrdiff_t(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    // The median of |a - b| for Gaussian a, b is 0.954 sigma.
    return double(*middle) / 0.954;
}

} // namespace

Texture textureOf(const cv::Mat& luma)
{
    Texture texture;
    cv::Mat blocks;
    cv::resize(luma, blocks, cv::Size(std::max(1, luma.cols / 8), std::max(1, luma.rows / 8)), 0, 0, cv::INTER_AREA);
    // Degree 6 needs 7 * 8 / 2 = 28 coefficients, so a picture with fewer than 112 blocks returns
    // with `known` still false.
    const int terms = (surfaceDegree + 1) * (surfaceDegree + 2) / 2;
    if (int(blocks.total()) < 4 * terms)
        return texture;
    cv::Mat design(int(blocks.total()), terms, CV_64F), values(int(blocks.total()), 1, CV_64F);
    int row = 0;
    for (int y = 0; y < blocks.rows; ++y)
        for (int x = 0; x < blocks.cols; ++x, ++row) {
            // Block centres are mapped into -1..1, so that the sixth powers stay bounded and the
            // equations stay well conditioned.
            const double u = (x + 0.5) / blocks.cols * 2 - 1, v = (y + 0.5) / blocks.rows * 2 - 1;
            int term = 0;
            for (int degree = 0; degree <= surfaceDegree; ++degree)
                for (int i = 0; i <= degree; ++i)
                    design.at<double>(row, term++) = std::pow(u, degree - i) * std::pow(v, i);
            values.at<double>(row) = blocks.at<float>(y, x);
        }
    cv::Mat coefficients;
    // There are at least four equations per coefficient, so QR gives the least-squares surface,
    // not an exact one.
    cv::solve(design, values, coefficients, cv::DECOMP_QR);
    const cv::Mat residuals = values - design * coefficients;
    const double mean = cv::mean(values)[0];
    if (mean <= 0)
        return texture;
    texture.rms = cv::norm(residuals, cv::NORM_L2) / std::sqrt(double(residuals.rows)) / mean;
    texture.peak = cv::norm(residuals, cv::NORM_INF) / mean;
    texture.noise = pixelNoise(luma) / 8.0 / mean; // a block mean holds 64 pixels
    texture.known = true;
    return texture;
}

} // namespace prismend
