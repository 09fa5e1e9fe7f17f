/*
 * Draws a two-column sheet with one row for each picture whose board was found: the original on
 * the left, the corrected picture on the right. cellOf shrinks a picture and overlays its corners
 * and fitted lines, drawCaption then writes the errors and settings over the top, and tile joins
 * the cells. Corners and lines are computed at the picture's own scale and multiplied by the cell
 * scale only when drawn.
 */
#include "host/calibrate/lens_report.h"

#include "host/calibrate/line_error.h"
#include "host/calibrate/picture_mat.h"
#include "host/calibrate/report_drawing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

namespace prismend {

namespace {

constexpr int cellWidth = 480;

std::string pixels(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f px", value);
    return text;
}

// The picture scaled to the cell width, with its corners and their lines.
cv::Mat cellOf(const Picture& picture, const BoardCorners* corners, cv::Size grid)
{
    const double scale = double(cellWidth) / double(picture.width);
    cv::Mat cell;
    // The height follows the aspect ratio, rounded and at least 1: 1920 × 1080 becomes 480 × 270.
    // Area averaging suits the shrinking.
    cv::resize(colourOf(picture), cell, cv::Size(cellWidth, std::max(1, int(picture.height * scale + 0.5))), 0, 0,
               cv::INTER_AREA);
    // Without corners the cell is just the scaled picture.
    if (!corners)
        return cell;
    // Each line across the board's extent along it, half a square beyond.
    const double margin = meanSpacing(*corners, grid) * 0.5;
    for (const FittedLine& line : gridLines(*corners, grid)) {
        // The direction is a unit vector, so t is a distance in picture pixels. The range is taken
        // over all corners of the board, not just those of this line, so parallel lines end about
        // level.
        double first = 1e300, last = -1e300;
        for (const cv::Point2d& corner : *corners) {
            const double t = (corner - line.point).dot(line.direction);
            first = std::min(first, t), last = std::max(last, t);
        }
        // The margin is in picture pixels too, so it is added before scaling.
        const cv::Point2d from = (line.point + line.direction * (first - margin)) * scale;
        const cv::Point2d to = (line.point + line.direction * (last + margin)) * scale;
        cv::line(cell, from, to, green, 1, cv::LINE_AA);
    }
    // Drawn after the lines so that the dots stay visible on top of them.
    for (const cv::Point2d& corner : *corners)
        cv::circle(cell, corner * scale, 2, red, cv::FILLED, cv::LINE_AA);
    return cell;
}

} // namespace

Picture drawLensReport(const LensCalibration& calibration)
{
    const cv::Size grid = calibration.board.innerCorners();
    const LensSettings& fitted = calibration.fit.settings;
    std::vector<cv::Mat> cells;
    for (const LensPictureResult& result : calibration.pictures) {
        if (!result.boardFound)
            continue;
        cv::Mat before = cellOf(result.original, &result.before, grid);
        drawCaption(before, {result.name, "before: " + pixels(result.errorBefore)});
        // The corrected picture may have no detected corners; the null pointer makes cellOf leave
        // out the overlay.
        cv::Mat after = cellOf(result.corrected, result.after ? &*result.after : nullptr, grid);
        char settings[128];
        std::snprintf(settings, sizeof settings, "Strength %d, XOffset %.4f, YOffset %.4f, crop %.1f %%",
                      fitted.strength, fitted.xOffset, fitted.yOffset, calibration.lostShare * 100);
        // A measured error takes precedence; the crop is named as the reason only when there is
        // none.
        const std::string afterText = result.errorAfter ? "after: " + pixels(*result.errorAfter)
            : result.croppedOut                         ? std::string("after: pushed out by the crop")
                                                        : std::string("after: board not found");
        char coverage[64];
        std::snprintf(coverage, sizeof coverage, "coverage %.0f %% of the half-diagonal",
                      calibration.coverage.reach() * 100);
        drawCaption(after, {settings, afterText, coverage});
        // The order matters: tile fills rows from the left, so each pair lands side by side.
        cells.push_back(std::move(before));
        cells.push_back(std::move(after));
    }
    // If no board was found, tile gets no cells and returns a small blank sheet.
    return pictureOf(tile(cells, 2));
}

} // namespace prismend
