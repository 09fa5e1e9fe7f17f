// The PerspectiveDistortion settings that make the rows and columns of detected
// chessboard corners straightest once corrected.
#pragma once

#include "host/calibrate/board_corners.h"
#include "host/calibrate/lens_model.h"

#include <string>
#include <vector>

namespace prismend {

struct LensView {
    int32_t width = 0, height = 0; // of the picture
    BoardCorners corners;
    cv::Size grid;           // corners per row, rows
    double margin = 0;       // pixels that the corrected corners keep from the frame edge
    bool keepInFrame = true; // false: the corrected corners may lie anywhere
};

// The pooled RMS line error of the views corrected with these settings, in pixels of
// the corrected frame, which has the picture's own scale: a correction that spreads
// the corners out is charged for it. Huge where a corner leaves the frame (or comes
// closer to its edge than the view's margin) or falls where the filter writes black,
// so no setting gains by pushing corners away.
double correctedLineError(const std::vector<LensView>& views, double strength, double xOffset, double yOffset);

struct LensFit {
    LensSettings settings;
    double lineError = 0;              // correctedLineError of the settings
    double uncorrected = 0;            // correctedLineError without correction
    size_t evaluations = 0;            // of correctedLineError
    LensSettings unconfined;           // the best setting if corners were free to leave the frame
    std::vector<std::string> notes;    // what the fit held and why
    std::vector<std::string> warnings; // fitted values on the bounds of their range
};

// Strength over the whole published range, both signs, as an integer; each offset
// within its published range where the corners reach both sides of the frame centre
// in its direction and the line error clearly depends on it, else held at 0. Strength
// 0 unless the correction lowers the line error by a clear margin.
LensFit fitLens(const std::vector<LensView>& views);

// The best Strength with the centre fixed at the frame centre, by trying each one.
LensFit sweepStrength(const std::vector<LensView>& views);

} // namespace prismend
