/*
 * Measures how far a corner grid departs from straight rows and columns. The corners are stored
 * row by row; forEachLine gathers the points of each row and column, fitLine puts a line through
 * them, and addLine adds up the squared perpendicular distances. The root is taken only in rms, so
 * sums from several grids can be added first.
 */
#include "host/calibrate/line_error.h"

#include <cmath>

namespace prismend {

namespace {

// Residuals of one line through `points`.
void addLine(const std::vector<cv::Point2d>& points, LineResiduals& residuals)
{
    const FittedLine line = fitLine(points);
    // The direction turned by a quarter; as it has unit length, the dot product below is the
    // perpendicular distance in pixels.
    const cv::Point2d normal(-line.direction.y, line.direction.x);
    for (const cv::Point2d& p : points) {
        const double distance = (p - line.point).dot(normal);
        residuals.squares += distance * distance;
    }
    residuals.count += points.size();
}

// Visits the rows from the top, then the columns from the left. Each corner belongs to one of
// each, so a 9 × 6 grid of 54 corners yields 108 distances.
template <typename Visit>
void forEachLine(const std::vector<cv::Point2d>& corners, cv::Size size, Visit visit)
{
    std::vector<cv::Point2d> line;
    for (int row = 0; row < size.height; ++row) {
        line.assign(corners.begin() + row * size.width, corners.begin() + (row + 1) * size.width);
        visit(line);
    }
    for (int column = 0; column < size.width; ++column) {
        line.clear();
        for (int row = 0; row < size.height; ++row)
            line.push_back(corners[size_t(row * size.width + column)]);
        visit(line);
    }
}

} // namespace

// Needs at least one point, since the mean divides by their number.
FittedLine fitLine(const std::vector<cv::Point2d>& points)
{
    cv::Point2d mean(0, 0);
    for (const cv::Point2d& p : points)
        mean += p;
    mean *= 1.0 / double(points.size());
    double xx = 0, xy = 0, yy = 0;
    for (const cv::Point2d& p : points) {
        const cv::Point2d d = p - mean;
        xx += d.x * d.x, xy += d.x * d.y, yy += d.y * d.y;
    }
    // The major axis of the scatter matrix.
    const double angle = 0.5 * std::atan2(2.0 * xy, xx - yy);
    return {mean, {std::cos(angle), std::sin(angle)}};
}

std::vector<FittedLine> gridLines(const std::vector<cv::Point2d>& corners, cv::Size size)
{
    std::vector<FittedLine> lines;
    forEachLine(corners, size, [&](const std::vector<cv::Point2d>& points) { lines.push_back(fitLine(points)); });
    return lines;
}

double LineResiduals::rms() const { return count ? std::sqrt(squares / double(count)) : 0.0; }

LineResiduals& LineResiduals::operator+=(const LineResiduals& other)
{
    // Adding sums and counts weights each grid by its number of distances, which averaging the RMS
    // values would not.
    squares += other.squares;
    count += other.count;
    return *this;
}

LineResiduals lineResiduals(const std::vector<cv::Point2d>& corners, cv::Size size)
{
    LineResiduals residuals;
    // A grid with a side below 2, or whose size does not match the corner count, gives empty
    // residuals, whose rms is 0. The check also keeps forEachLine from indexing beyond the
    // corners.
    if (size.width < 2 || size.height < 2 || corners.size() != size_t(size.area()))
        return residuals;
    forEachLine(corners, size, [&](const std::vector<cv::Point2d>& points) { addLine(points, residuals); });
    return residuals;
}

double lineError(const std::vector<cv::Point2d>& corners, cv::Size size) { return lineResiduals(corners, size).rms(); }

double meanSpacing(const std::vector<cv::Point2d>& corners, cv::Size size)
{
    double sum = 0;
    size_t count = 0;
    for (int row = 0; row < size.height; ++row)
        for (int column = 0; column < size.width; ++column) {
            const cv::Point2d& here = corners[size_t(row * size.width + column)];
            // Only the right and lower neighbours are taken, so each pair counts once: a 3 × 2
            // grid has 4 + 3 = 7 distances.
            if (column + 1 < size.width)
                sum += cv::norm(corners[size_t(row * size.width + column + 1)] - here), ++count;
            if (row + 1 < size.height)
                sum += cv::norm(corners[size_t((row + 1) * size.width + column)] - here), ++count;
        }
    return count ? sum / double(count) : 0.0;
}

} // namespace prismend
