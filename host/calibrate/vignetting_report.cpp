/*
 * Draws the brightness profiles before and after correction as two curves in one chart. The value
 * range is taken from both profiles first, since grid, frame and curves share a mapping to pixels
 * that depends on it. The curves are drawn over the grid, and the caption with the figures comes
 * last.
 */
#include "host/calibrate/vignetting_report.h"

#include "host/calibrate/picture_mat.h"
#include "host/calibrate/report_drawing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

namespace prismend {

Picture drawVignettingReport(const VignettingCalibration& calibration)
{
    const int width = 720, height = 480, left = 70, right = 20, top = 96, bottom = 50;
    cv::Mat plot(height, width, CV_8UC3, cv::Scalar(250, 250, 250));
    const int plotWidth = width - left - right, plotHeight = height - top - bottom;

    // Starting both at 1.0 keeps the centre's level in view and, with the margin of 0.05 on either
    // side, the range above zero even for empty profiles: 0.95 to 1.05. Values from 0.6 to 1.02
    // give 0.55 to 1.07.
    double low = 1.0, high = 1.0;
    for (const auto* profile : {&calibration.profileBefore, &calibration.profileAfter})
        for (const double v : *profile)
            low = std::min(low, v), high = std::max(high, v);
    low = std::max(0.0, low - 0.05), high += 0.05;
    // Rows count downwards, so high lands on the top edge: (0, high) is pixel (70, 96) and (1,
    // low) is (700, 430).
    const auto at = [&](double distance, double value) {
        return cv::Point2d(left + distance * plotWidth, top + (high - value) / (high - low) * plotHeight);
    };

    const cv::Scalar axis(90, 90, 90), faint(215, 215, 215);
    for (int i = 0; i <= 10; ++i) {
        const double value = low + (high - low) * i / 10.0;
        cv::line(plot, at(0, value), at(1, value), faint, 1);
        char label[16];
        std::snprintf(label, sizeof label, "%.2f", value);
        cv::putText(plot, label, at(0, value) + cv::Point2d(-48, 4), cv::FONT_HERSHEY_SIMPLEX, 0.4, axis, 1,
                    cv::LINE_AA);
    }
    cv::rectangle(plot, at(0, high), at(1, low), axis, 1);
    for (int i = 0; i <= 4; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "%.2f", i / 4.0);
        cv::putText(plot, label, at(i / 4.0, low) + cv::Point2d(-14, 16), cv::FONT_HERSHEY_SIMPLEX, 0.4, axis, 1,
                    cv::LINE_AA);
    }
    cv::putText(plot, "distance from the centre (0 = centre, 1 = corner)", {left + 120, height - 12},
                cv::FONT_HERSHEY_SIMPLEX, 0.5, axis, 1, cv::LINE_AA);

    const auto curve = [&](const std::vector<double>& profile, const cv::Scalar& colour) {
        // A value sits in the middle of its bin: of 48 bins the first is drawn at 0.5 / 48 and the
        // last at 47.5 / 48, so the curve stops short of both edges. Fewer than two values draw
        // nothing.
        for (size_t i = 1; i < profile.size(); ++i)
            cv::line(plot, at((double(i) - 0.5) / double(profile.size()), profile[i - 1]),
                     at((double(i) + 0.5) / double(profile.size()), profile[i]), colour, 2, cv::LINE_AA);
    };
    curve(calibration.profileBefore, red);
    curve(calibration.profileAfter, green);

    // The caption shows what the filter holds, which need not be digit for digit what the fit
    // proposed.
    const VignettingSettings& s = calibration.stored;
    char line[3][160];
    std::snprintf(line[0], sizeof line[0], "Amount %.4f, Power %.4f, Inner Offset %.4f, Outer Offset %.4f", s.amount,
                  s.power, s.innerOffset, s.outerOffset);
    std::snprintf(line[1], sizeof line[1], "before (red): std/mean %.2f %%, corner/centre %.3f",
                  calibration.before.stdOverMean * 100, calibration.before.cornerToCentre);
    std::snprintf(line[2], sizeof line[2], "after (green): std/mean %.2f %%, corner/centre %.3f",
                  calibration.after.stdOverMean * 100, calibration.after.cornerToCentre);
    drawCaption(plot, {line[0], line[1], line[2], "brightness relative to the centre"});
    return pictureOf(plot);
}

} // namespace prismend
