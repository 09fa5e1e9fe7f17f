// How even a picture of an evenly lit surface is.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace prismend {

struct Flatness {
    double stdOverMean = 0;    // of the means of 8 x 8 pixel blocks, so sensor noise does not count
    double cornerToCentre = 0; // mean of the four corner patches over the centre patch
};

// `luma`: one float channel.
Flatness flatnessOf(const cv::Mat& luma);

// std/mean of all pixels of one float channel.
double relativeSpread(const cv::Mat& luma);

// The mean brightness in `bins` rings of equal width from the centre to the corners
// (distance over the half-diagonal), relative to the innermost ring.
std::vector<double> radialProfile(const cv::Mat& luma, int bins);


// What of a picture's unevenness is neither a smooth fall-off nor noise: the 8 x 8
// block means less a smooth surface fitted to them, relative to the mean, beside what
// the picture's own pixel noise explains at that scale.
struct Texture {
    double rms = 0, peak = 0; // of the block residuals over the mean
    double noise = 0;         // the residual that the noise alone gives
    bool known = false;       // false: too few blocks to tell
};
Texture textureOf(const cv::Mat& luma);

} // namespace prismend
