/*
 * Provides the drawing steps for report sheets: captions written onto an image in place, and a
 * grid that joins images of differing sizes on a grey background.
 */
#include "host/calibrate/report_drawing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace prismend {

void drawCaption(cv::Mat& image, const std::vector<std::string>& lines)
{
    const double scale = 0.5;
    const int lineHeight = 18;
    // A view into the image, not a copy, so scaling it darkens the image itself behind the text.
    // Three lines need 6 + 54 = 60 rows; the minimum keeps the band within a lower image.
    cv::Mat band = image(cv::Rect(0, 0, image.cols, std::min(image.rows, 6 + lineHeight * int(lines.size()))));
    band *= 0.35;
    for (size_t i = 0; i < lines.size(); ++i)
        cv::putText(image, lines[i], {6, 16 + lineHeight * int(i)}, cv::FONT_HERSHEY_SIMPLEX, scale, white, 1,
                    cv::LINE_AA);
}

cv::Mat tile(const std::vector<cv::Mat>& cells, int columns)
{
    const int gap = 8;
    int width = 1, height = 1;
    for (const cv::Mat& cell : cells)
        width = std::max(width, cell.cols), height = std::max(height, cell.rows);
    // Fewer cells than columns narrow the sheet, and the lower limit of 1 avoids dividing by zero
    // when there are none.
    columns = std::max(1, std::min(columns, int(cells.size())));
    // Rounded up: 5 cells in 2 columns take 3 rows.
    const int rows = std::max(1, (int(cells.size()) + columns - 1) / columns);
    cv::Mat sheet(gap + rows * (height + gap), gap + columns * (width + gap), CV_8UC3, cv::Scalar(40, 40, 40));
    for (size_t i = 0; i < cells.size(); ++i) {
        const int left = gap + int(i % size_t(columns)) * (width + gap);
        const int top = gap + int(i / size_t(columns)) * (height + gap);
        // Cells must be 8-bit BGR like the sheet for the copy to land in it. Smaller ones sit at
        // the top left of their slot.
        cells[i].copyTo(sheet(cv::Rect(left, top, cells[i].cols, cells[i].rows)));
    }
    return sheet;
}

} // namespace prismend
