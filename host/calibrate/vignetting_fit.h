// The Vignetting settings that make a flat field flattest, found through the
// module's own gain map.
#pragma once

#include "host/calibrate/module_filter.h"

#include <opencv2/core.hpp>

namespace prismend {

struct VignettingSettings {
    double amount = 0.5, power = 1.0, innerOffset = 0.0, outerOffset = 0.0;
};

// Sets all four parameters; Outer Offset last, after clearing it, so that the
// filter's coupling of the two offsets keeps the pair when it sums to at most 0.95.
void applyVignetting(ModuleFilter& filter, const VignettingSettings& settings);

// The filter's gain per pixel for a frame of this size (256 leaves a value as it
// is), read by sending a Y16 frame of 256s through it: every sample comes out as
// (256 × gain) >> 8 = gain.
cv::Mat gainMapOf(ModuleFilter& filter, cv::Size size);

struct VignettingFit {
    VignettingSettings settings;
    double spread = 0; // std/mean of the fitted picture corrected by the gain map
    size_t evaluations = 0;
};

// `luma`: the flat field, one float channel, already reduced to a few hundred pixels
// across; the gain maps are taken at that size.
VignettingFit fitVignetting(ModuleFilter& filter, const cv::Mat& luma);

} // namespace prismend
