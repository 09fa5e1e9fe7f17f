// The lens calibration: chessboard pictures in, fitted PerspectiveDistortion
// settings out, checked by running the pictures through the module.
#pragma once

#include "host/calibrate/board_corners.h"
#include "host/calibrate/lens_fit.h"
#include "host/calibrate/module_filter.h"
#include "host/calibrate/named_picture.h"
#include "host/session/errors.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace prismend {

struct LensPictureResult {
    std::string name;
    bool boardFound = false;           // in the picture as given; false: skipped
    std::string skipReason;            // why not
    bool croppedOut = false;           // left out: the correction pushes the board out of the frame
    BoardCorners before;               // detected in the picture
    std::optional<BoardCorners> after; // detected again in the corrected picture
    double errorBefore = 0;            // RMS line error in pixels
    std::optional<double> errorAfter;
    Picture original, corrected;
};

// How far the boards reach towards each corner of the frame: the farthest board
// corner in each quarter of the frame, as a share of the half-diagonal.
struct FrameCoverage {
    static constexpr const char* names[4] = {"top left", "top right", "bottom left", "bottom right"};
    std::array<double, 4> corners{}; // in the order of `names`
    double reach() const;            // the least of them
};

struct LensCalibration {
    BoardSize board;
    LensFit fit;
    FrameCoverage coverage;
    std::vector<LensPictureResult> pictures; // in the order given
    double meanBefore = 0, meanAfter = 0;    // over the pictures whose board was found both times
    size_t measured = 0;                     // pictures in the means
    size_t notFoundAfter = 0;
    std::vector<std::string> lostBoards;      // pictures whose board the correction lost
    std::vector<std::string> croppedOut;      // pictures left out of the fit and the figures
    double lostShare = 0;                     // of the picture, not shown by the corrected frame
    std::vector<std::string> notes, warnings; // the fit's, and the calibration's own
};

// Below this reach the coverage is warned about. A whole board, its outer squares
// and some paper in the picture, keeps its inner corners about two squares from the
// frame edges: small boards tucked into the corners reach 85 to 90 %.
inline constexpr double wellCovered = 0.8;

// UsageError when no picture shows the board, and for pictures of different sizes or
// orientations. `filter` is a PerspectiveDistortion; it is left with the settings.
LensCalibration calibrateLens(ModuleFilter& filter, std::vector<NamedPicture> pictures, const BoardSize& board);

// The share of the source picture that the corrected frame does not show.
double lostShare(int32_t width, int32_t height, const LensSettings& settings);

FrameCoverage coverageOf(const std::vector<LensView>& views);

// The views (indices) that hold every correction back: a fit that may push corners
// out of the frame pushes theirs out, and without them the others come out clearly
// straighter. At most half of them; none where that does not pay.
// `fit`: fitLens of all the views.
std::vector<size_t> viewsCroppedOut(const std::vector<LensView>& views, const LensFit& fit);

} // namespace prismend
