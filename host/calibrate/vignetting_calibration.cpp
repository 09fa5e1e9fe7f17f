/*
 * Turns flat-field pictures into fitted filter settings and the figures that judge them. A picture
 * passes the size, exposure and texture checks before its luma joins a running sum, and the
 * average is rounded back into a Picture. The fit works on a shrunken copy and leaves its result
 * in the filter, so the full-size average sent through that filter afterwards shows what
 * unevenness remains. A failed check is a UsageError, while leftover unevenness only adds a
 * warning.
 */
#include "host/calibrate/vignetting_calibration.h"

#include "host/calibrate/picture_mat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

namespace prismend {

namespace {

constexpr double saturatedShare = 0.001; // of the samples at full scale
constexpr double darkMean = 0.02;        // of full scale
constexpr int profileBins = 48;
constexpr int fitWidth = 320; // the fit works on the picture reduced to about this width
// Block unevenness beyond the smooth fall-off, over what noise explains, that makes a
// picture no flat field: spread over the picture (texture), or in places (edges).
constexpr double textureSlack = 0.01, edgeSlack = 0.04;
constexpr double leftUnevenness = 0.02; // std/mean after correction worth a warning

// Takes a fraction, not a percentage: 0.0125 becomes "1.25 %".
std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", share * 100.0);
    return text;
}

void checkExposure(const NamedPicture& named)
{
    const cv::Mat samples = matOf(named.picture);
    const double full = fullScale(named.picture.format);
    std::vector<cv::Mat> channels;
    cv::split(samples, channels);
    if (channels.size() == 4)
        channels.pop_back(); // the fourth byte of RGB32 is no colour
    // Colours are counted one by one, so a single clipped channel is enough for a refusal. A
    // 640x480 RGB32 picture has 307200 x 3 = 921600 samples, of which 921 may be at full scale and
    // 922 are too many.
    size_t saturated = 0;
    for (const cv::Mat& channel : channels)
        saturated += size_t(cv::countNonZero(channel >= full));
    const double share = double(saturated) / double(samples.total() * channels.size());
    if (share > saturatedShare)
        throw UsageError(named.name + " is saturated (" + percent(share) +
                         " of its samples at full scale): take the flat field with less exposure");
    const double mean = cv::mean(lumaOf(named.picture))[0];
    if (mean < darkMean)
        throw UsageError(named.name + " is nearly black (mean " + percent(mean) +
                         " of full scale): take the flat field with more light");
}

void checkFlat(const NamedPicture& named)
{
    const Texture texture = textureOf(lumaOf(named.picture));
    if (!texture.known)
        return;
    // The limits rise with the noise, so a grainy but even picture passes: noise of 0.005 allows
    // an rms of 3 x 0.005 + 0.01 = 0.025 and a peak of 6 x 0.005 + 0.04 = 0.07.
    if (texture.rms > 3 * texture.noise + textureSlack || texture.peak > 6 * texture.noise + edgeSlack)
        throw UsageError(named.name + " is no flat field: it shows texture or edges (" + percent(texture.rms) +
                         " unevenness beyond a smooth fall-off, up to " + percent(texture.peak) +
                         ", where noise explains " + percent(texture.noise) +
                         "): take it of an evenly lit, featureless surface");
}

// The averaged flat field as the filter takes it: Y16 when any input has 16 bits.
Picture quantised(const cv::Mat& luma, bool sixteenBits)
{
    const PixelFormat format = sixteenBits ? PixelFormat::Y16 : PixelFormat::Y800;
    Picture picture = makePicture(format, luma.cols, luma.rows);
    // The target has to view the picture's own pixels for the result to reach the caller.
    // convertTo keeps that buffer because size and type already match; otherwise it would allocate
    // another and leave the picture unfilled.
    cv::Mat target = matOf(picture);
    luma.convertTo(target, target.type(), fullScale(format)); // rounds and saturates
    return picture;
}

} // namespace

cv::Mat averageFlatField(const std::vector<NamedPicture>& pictures)
{
    if (pictures.empty())
        throw UsageError("no flat field given");
    cv::Mat sum;
    for (const NamedPicture& named : pictures) {
        const Picture& first = pictures.front().picture;
        if (named.picture.width != first.width || named.picture.height != first.height)
            throw UsageError(named.name + " is " + std::to_string(named.picture.width) + "x" +
                             std::to_string(named.picture.height) + ", " + pictures.front().name + " is " +
                             std::to_string(first.width) + "x" + std::to_string(first.height) +
                             ": flat fields to be averaged must have one size");
        if (named.picture.width < 16 || named.picture.height < 16)
            throw UsageError(named.name + " is too small for a flat field (16x16 at least)");
        // Exposure is judged first, so a picture that is both clipped and textured is reported as
        // saturated.
        checkExposure(named);
        checkFlat(named);
        const cv::Mat luma = lumaOf(named.picture);
        if (sum.empty())
            sum = luma.clone();
        else
            sum += luma;
    }
    return sum / double(pictures.size());
}

VignettingCalibration calibrateVignetting(ModuleFilter& filter, const std::vector<NamedPicture>& pictures)
{
    // One Y16 picture among Y800 ones is enough to keep the average in 16 bits.
    bool sixteenBits = false;
    for (const NamedPicture& named : pictures)
        sixteenBits = sixteenBits || named.picture.format == PixelFormat::Y16;
    const Picture average = quantised(averageFlatField(pictures), sixteenBits);
    // Read back from the rounded picture, so the fit and the figures before correction start from
    // the values the filter gets.
    const cv::Mat luma = lumaOf(average);

    VignettingCalibration calibration;
    // A width of 1920 gives a factor of 6, and 1080 rows become 180. The lower limit of 1 matters
    // for narrow pictures: 100 / 320 rounds to 0, by which the sizes below would be divided.
    const int factor = std::max(1, int(std::lround(double(luma.cols) / fitWidth)));
    cv::Mat reduced;
    cv::resize(luma, reduced, cv::Size(std::max(1, luma.cols / factor), std::max(1, luma.rows / factor)), 0, 0,
               cv::INTER_AREA);
    calibration.fit = fitVignetting(filter, reduced);
    calibration.stored = {filter.value("Amount"), filter.value("Power"), filter.value("Inner Offset"),
                          filter.value("Outer Offset")};

    const cv::Mat after = lumaOf(filter.transform(average));
    calibration.before = flatnessOf(luma);
    calibration.after = flatnessOf(after);
    calibration.profileBefore = radialProfile(luma, profileBins);
    calibration.profileAfter = radialProfile(after, profileBins);
    if (calibration.after.stdOverMean > leftUnevenness)
        calibration.warnings.push_back("the corrected flat field keeps " + percent(calibration.after.stdOverMean) +
                                       " unevenness (std/mean, over " + percent(leftUnevenness) +
                                       "): the light was not even, or the lens falls off otherwise than the "
                                       "filter can follow");
    return calibration;
}

} // namespace prismend
