#include "host/calibrate/board_corners.h"

#include "host/calibrate/picture_mat.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace prismend {

namespace {

constexpr int detectionSize = 1600;    // pixels along the longer side
constexpr double smallestSquare = 4.0; // pixels, below which neither detector finds a board
constexpr double blurredEdge = 6.0;    // pixels from dark to light, beyond which corners are lost
constexpr int enlargeBelow = 400;      // pixels along the longer side
constexpr double halvedAtLeast = 120;   // pixels along the shorter side, for the search at half size

using Corners = std::vector<cv::Point2f>;

double smallestSpacing(const Corners& corners, cv::Size pattern)
{
    double spacing = 1e9;
    for (int row = 0; row < pattern.height; ++row)
        for (int column = 0; column < pattern.width; ++column) {
            const cv::Point2f& here = corners[size_t(row * pattern.width + column)];
            if (column + 1 < pattern.width)
                spacing = std::min(spacing, double(cv::norm(corners[size_t(row * pattern.width + column + 1)] - here)));
            if (row + 1 < pattern.height)
                spacing =
                    std::min(spacing, double(cv::norm(corners[size_t((row + 1) * pattern.width + column)] - here)));
        }
    return spacing;
}

// The refinement window stays inside one square: a little under half the smallest
// distance between neighbouring corners.
void refine(const cv::Mat& grey, Corners& corners, cv::Size pattern)
{
    const int half = std::clamp(int(smallestSpacing(corners, pattern) * 0.4), 2, 40);
    cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 0.001));
}

// The detectors' time grows fast with the picture: it is searched at a reduced size
// first, and the corners refined at the full one.
struct Reduced {
    cv::Mat image;
    double factor = 1.0;
    Reduced(const cv::Mat& grey, double factor) : factor(factor)
    {
        if (factor == 1.0)
            image = grey;
        else
            cv::resize(grey, image, cv::Size(), factor, factor, factor < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    }
    void toFull(Corners& corners) const
    {
        if (factor != 1.0)
            for (cv::Point2f& corner : corners)
                corner = (corner + cv::Point2f(0.5f, 0.5f)) * float(1.0 / factor) - cv::Point2f(0.5f, 0.5f);
    }
};

// The sizes to search at, as factors of the picture: half of the largest size first
// (the sector-based detector takes a quarter of the time there, and blur matters
// less), then the largest; small pictures also enlarged, for small squares.
struct SearchSizes {
    double largest = 1.0, first = 0.0, enlarged = 0.0; // 0: none
    explicit SearchSizes(const cv::Mat& grey)
            : largest(std::min(1.0, double(detectionSize) / double(std::max(grey.cols, grey.rows))))
    {
        if (std::min(grey.cols, grey.rows) * largest * 0.5 >= halvedAtLeast)
            first = largest * 0.5;
        if (std::max(grey.cols, grey.rows) <= enlargeBelow)
            enlarged = 2.0;
    }
};

std::optional<Corners> detectSectorBased(const cv::Mat& grey, double factor, cv::Size pattern)
{
    const Reduced reduced(grey, factor);
    Corners corners;
    if (!cv::findChessboardCornersSB(reduced.image, pattern, corners, cv::CALIB_CB_NORMALIZE_IMAGE))
        return std::nullopt;
    // Its corners are sub-pixel already, but the gradient refinement on the full
    // picture is the more precise one on sharp boards.
    reduced.toFull(corners);
    refine(grey, corners, pattern);
    return corners;
}

// `firstDone`: the search at the first size has failed already.
std::optional<Corners> detect(const cv::Mat& grey, cv::Size pattern, bool firstDone = false)
{
    const SearchSizes sizes(grey);
    if (sizes.first > 0 && !firstDone)
        if (std::optional<Corners> corners = detectSectorBased(grey, sizes.first, pattern))
            return corners;
    if (std::optional<Corners> corners = detectSectorBased(grey, sizes.largest, pattern))
        return corners;
    const Reduced reduced(grey, sizes.largest);
    Corners corners;
    const int flags = cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FAST_CHECK;
    if (cv::findChessboardCorners(reduced.image, pattern, corners, flags)) {
        reduced.toFull(corners);
        refine(grey, corners, pattern);
        return corners;
    }
    if (sizes.enlarged > 0)
        return detectSectorBased(grey, sizes.enlarged, pattern);
    return std::nullopt;
}

// How many pixels an edge of the picture takes from dark to light: its contrast over
// its steepest gradients. About 2.5 sigma of a Gaussian blur; none without contrast.
std::optional<double> edgeWidth(const cv::Mat& grey)
{
    cv::Mat gx, gy, magnitude;
    cv::Sobel(grey, gx, CV_32F, 1, 0, 3, 1.0 / 8.0);
    cv::Sobel(grey, gy, CV_32F, 0, 1, 3, 1.0 / 8.0);
    cv::magnitude(gx, gy, magnitude);
    const auto percentile = [](const cv::Mat& values, double share) {
        std::vector<float> v(values.begin<float>(), values.end<float>());
        const auto at = v.begin() + std::ptrdiff_t(double(v.size() - 1) * share);
        std::nth_element(v.begin(), at, v.end());
        return double(*at);
    };
    cv::Mat samples;
    grey.convertTo(samples, CV_32F);
    const double contrast = percentile(samples, 0.99) - percentile(samples, 0.01);
    const double steepest = percentile(magnitude, 0.995);
    if (contrast < 40 || steepest <= 0)
        return std::nullopt;
    return contrast / steepest;
}

std::string sizeText(cv::Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::optional<BoardSearch> gridSeen(const cv::Mat& grey, const BoardSize& board, double factor);

// Without the board: a grid of any size, which may tell why.
BoardSearch diagnose(const cv::Mat& grey, const BoardSize& board)
{
    const cv::Size pattern = board.innerCorners();
    BoardSearch search;
    const int longSide = std::max(grey.cols, grey.rows), shortSide = std::min(grey.cols, grey.rows);
    const int needLong = int(std::ceil((std::max(board.columns, board.rows) + 1) * smallestSquare));
    const int needShort = int(std::ceil((std::min(board.columns, board.rows) + 1) * smallestSquare));
    if (longSide < needLong || shortSide < needShort) {
        search.miss = BoardMiss::TooSmall;
        search.detail = "the picture has " + sizeText({grey.cols, grey.rows}) + " pixels";
        return search;
    }

    const SearchSizes sizes(grey);
    if (std::optional<BoardSearch> seen = gridSeen(grey, board, sizes.largest))
        return *seen;
    if (const std::optional<double> width = edgeWidth(grey); width && *width > blurredEdge) {
        search.miss = BoardMiss::Blurred;
        search.detail = "edges about " + std::to_string(int(std::lround(*width))) + " px wide";
    }
    return search;
}

// A grid of any size at `factor` of the picture, which may tell why the board is not
// found, or be the board; none without a grid.
std::optional<BoardSearch> gridSeen(const cv::Mat& grey, const BoardSize& board, double factor)
{
    const cv::Size pattern = board.innerCorners();
    BoardSearch search;
    const Reduced reduced(grey, factor);
    Corners corners;
    cv::Mat meta;
    if (cv::findChessboardCornersSB(reduced.image, {3, 3}, corners, cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_LARGER,
                                    meta) &&
        !meta.empty() && corners.size() == meta.total()) {
        reduced.toFull(corners);
        const cv::Size seen(meta.cols, meta.rows);
        const double spacing = smallestSpacing(corners, seen);
        const bool nearEdge = std::any_of(corners.begin(), corners.end(), [&](const cv::Point2f& p) {
            return p.x < spacing || p.y < spacing || p.x > grey.cols - 1 - spacing || p.y > grey.rows - 1 - spacing;
        });
        // The detectors lose parts of boards with squares this small at the size searched.
        if (spacing * factor < smallestSquare * 4) {
            search.miss = BoardMiss::TooSmall;
            search.detail = "squares of about " + std::to_string(int(std::lround(spacing))) + " px";
        } else if (nearEdge) {
            search.miss = BoardMiss::CutByEdge;
            search.detail = sizeText(seen) + " of its inner corners seen";
        } else if (seen == pattern || seen == cv::Size(pattern.height, pattern.width)) {
            if (seen != pattern) { // the board turned: rows become columns
                Corners turned;
                for (int column = 0; column < seen.width; ++column)
                    for (int row = 0; row < seen.height; ++row)
                        turned.push_back(corners[size_t(row * seen.width + column)]);
                corners = std::move(turned);
            }
            refine(grey, corners, pattern);
            search.corners = BoardCorners(corners.begin(), corners.end());
        } else {
            search.miss = BoardMiss::OtherSize;
            // In the orientation of the board asked for.
            const cv::Size squares(seen.width + 1, seen.height + 1);
            const bool turned = (squares.width > squares.height) != (board.columns > board.rows);
            search.detail = sizeText(turned ? cv::Size(squares.height, squares.width) : squares);
        }
        return search;
    }
    return std::nullopt;
}

} // namespace

BoardSearch searchBoard(const cv::Mat& grey, const BoardSize& board)
{
    const cv::Size pattern = board.innerCorners();
    if (grey.cols < 8 || grey.rows < 8)
        return diagnose(grey, board);
    const SearchSizes sizes(grey);
    if (sizes.first > 0) {
        if (std::optional<Corners> corners = detectSectorBased(grey, sizes.first, pattern))
            return {BoardCorners(corners->begin(), corners->end()), BoardMiss::NotFound, {}};
        // A board cut by the edge, or of another size, at this size already: the
        // slower searches at the full size would not find it either.
        if (std::optional<BoardSearch> seen = gridSeen(grey, board, sizes.first))
            if (seen->miss == BoardMiss::CutByEdge || seen->miss == BoardMiss::OtherSize || seen->corners)
                return *seen;
    }
    if (std::optional<Corners> corners = detect(grey, pattern, true))
        return {BoardCorners(corners->begin(), corners->end()), BoardMiss::NotFound, {}};
    return diagnose(grey, board);
}

BoardSearch searchBoard(const Picture& picture, const BoardSize& board) { return searchBoard(greyOf(picture), board); }

std::optional<BoardCorners> findBoardCorners(const Picture& picture, const BoardSize& board)
{
    return findBoardCorners(greyOf(picture), board);
}

std::optional<BoardCorners> findBoardCorners(const cv::Mat& grey, const BoardSize& board)
{
    if (grey.cols < 8 || grey.rows < 8)
        return std::nullopt;
    const std::optional<Corners> corners = detect(grey, board.innerCorners());
    return corners ? std::optional<BoardCorners>(BoardCorners(corners->begin(), corners->end())) : std::nullopt;
}

std::string missText(const BoardSearch& search, const BoardSize& board)
{
    switch (search.miss) {
    case BoardMiss::CutByEdge:
        return "board cut by the frame edge (" + search.detail + "): the whole board must be in the picture";
    case BoardMiss::Blurred:
        return "board too blurred to find (" + search.detail + ")";
    case BoardMiss::TooSmall:
        return "board too small to find (" + search.detail + ")";
    case BoardMiss::OtherSize:
        return "the board has " + search.detail + " squares, not " + board.text() + " (--board)";
    case BoardMiss::NotFound:
        break;
    }
    return "no board of " + board.text() + " squares found";
}

} // namespace prismend
