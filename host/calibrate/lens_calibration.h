// The lens calibration: chessboard pictures in, fitted PerspectiveDistortion
// settings out, checked by running the pictures through the module.
#pragma once

#include "host/calibrate/board_corners.h"
#include "host/calibrate/lens_fit.h"
#include "host/calibrate/module_filter.h"
#include "host/calibrate/named_picture.h"
#include "host/session/errors.h"

#include <optional>
#include <string>
#include <vector>

namespace prismend {

struct LensPictureResult {
    std::string name;
    bool boardFound = false;           // in the picture as given; false: skipped
    BoardCorners before;               // detected in the picture
    std::optional<BoardCorners> after; // detected again in the corrected picture
    double errorBefore = 0;            // RMS line error in pixels
    std::optional<double> errorAfter;
    double lostShare = 0; // of the picture, not shown by the corrected frame
    Picture original, corrected;
};

struct LensCalibration {
    BoardSize board;
    LensFit fit;
    std::vector<LensPictureResult> pictures; // in the order given
    double meanBefore = 0, meanAfter = 0;    // over the pictures whose board was found both times
    size_t measured = 0;                     // pictures in the means
    size_t notFoundAfter = 0;
};

// UsageError when no picture shows the board. `filter` is a PerspectiveDistortion;
// it is left with the fitted settings.
LensCalibration calibrateLens(ModuleFilter& filter, std::vector<NamedPicture> pictures, const BoardSize& board);

// The share of the source picture that the corrected frame does not show.
double lostShare(int32_t width, int32_t height, const LensSettings& settings);

} // namespace prismend
