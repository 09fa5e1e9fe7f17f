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

    const int pw = std::max(1, luma.cols / 20), ph = std::max(1, luma.rows / 20);
    const auto patch = [&](int x, int y) { return cv::mean(luma(cv::Rect(x, y, pw, ph)))[0]; };
    const double corners =
        (patch(0, 0) + patch(luma.cols - pw, 0) + patch(0, luma.rows - ph) + patch(luma.cols - pw, luma.rows - ph)) /
        4.0;
    const double centre = patch((luma.cols - pw) / 2, (luma.rows - ph) / 2);
    flatness.cornerToCentre = centre > 0 ? corners / centre : 0.0;
    return flatness;
}

std::vector<double> radialProfile(const cv::Mat& luma, int bins)
{
    std::vector<double> sums(size_t(bins), 0.0), counts(size_t(bins), 0.0);
    const double cx = luma.cols * 0.5, cy = luma.rows * 0.5, half = std::hypot(cx, cy);
    for (int y = 0; y < luma.rows; ++y) {
        const float* row = luma.ptr<float>(y);
        for (int x = 0; x < luma.cols; ++x) {
            const int bin = std::min(bins - 1, int(std::hypot(x + 0.5 - cx, y + 0.5 - cy) / half * bins));
            sums[size_t(bin)] += row[x];
            counts[size_t(bin)] += 1;
        }
    }
    std::vector<double> profile(size_t(bins), 0.0);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = counts[i] > 0 ? sums[i] / counts[i] : 0.0;
    const double centre = profile[0];
    for (double& value : profile)
        value = centre > 0 ? value / centre : 0.0;
    return profile;
}

} // namespace prismend
