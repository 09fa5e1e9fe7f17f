// The PerspectiveDistortion settings that make the rows and columns of detected
// chessboard corners straightest once corrected.
#pragma once

#include "host/calibrate/board_corners.h"
#include "host/calibrate/lens_model.h"

#include <vector>

namespace prismend {

struct LensView {
    int32_t width = 0, height = 0; // of the picture
    BoardCorners corners;
    cv::Size grid; // corners per row, rows
};

// The pooled RMS line error of the views corrected with these settings, each view's
// error scaled back to its own picture's corner spacing, so that the magnification
// of a correction neither rewards nor penalises it. Huge where a corner has no
// corrected position.
double correctedLineError(const std::vector<LensView>& views, double strength, double xOffset, double yOffset);

struct LensFit {
    LensSettings settings;
    double lineError = 0;   // correctedLineError of the settings
    size_t evaluations = 0; // of correctedLineError
};

// Strength over the whole published range, both signs, as an integer; the offsets
// within their published range.
LensFit fitLens(const std::vector<LensView>& views);

// The best Strength with the centre fixed at the frame centre, by trying each one.
LensFit sweepStrength(const std::vector<LensView>& views);

} // namespace prismend
