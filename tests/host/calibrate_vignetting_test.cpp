// The vignetting calibration on flat fields of known fall-off, through the module.
#include "host/calibrate/vignetting_calibration.h"
#include "host/calibrate/picture_mat.h"
#include "tests/host/calibration_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace prismend;

namespace {

// Checks the vignetting calibration by reading the filter's gains back through the module and by
// correcting synthetic flat fields whose fall-off is known. A fall-off function and a noise
// setting become pictures, calibrateVignetting fits the settings, and its figures before and after
// show how flat the result is. Further tests multiply a flat field by a shade of their own, to get
// unevenness that has to be warned about or pictures that have to be refused. The filter is shared
// by the cases within a test and keeps its settings between them.
TEST(VignettingCalibration, GainMapReadThroughTheModule)
{
    // The defaults on 640 x 480: 255 at the centre, 510 at the corner (0, 0), 463 at
    // (0, 240), 378 at (320, 0).
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    applyVignetting(filter, {});
    const cv::Mat gains = gainMapOf(filter, {640, 480});
    // The comment above gives points as (x, y), but at() takes the row first, so (0, 240) is read
    // as at(240, 0). A gain of 1 corresponds to 256, which puts the centre just below it at 255 /
    // 256.
    EXPECT_FLOAT_EQ(gains.at<float>(240, 320) * 256, 255);
    EXPECT_FLOAT_EQ(gains.at<float>(0, 0) * 256, 510);
    EXPECT_FLOAT_EQ(gains.at<float>(240, 0) * 256, 463);
    EXPECT_FLOAT_EQ(gains.at<float>(0, 320) * 256, 378);

    // Offsets that sum to 0.95 are kept as a pair, whichever was set before.
    filter.set("Inner Offset", 0.9);
    // Starts from an awkward state: with Inner Offset still at 0.9, writing the outer 0.65 first
    // would make a sum of 1.55 on the way, yet both values have to arrive unchanged.
    applyVignetting(filter, {0.4, 1.2, 0.3, 0.65});
    EXPECT_FLOAT_EQ(float(filter.value("Inner Offset")), 0.3f);
    EXPECT_FLOAT_EQ(float(filter.value("Outer Offset")), 0.65f);
}

TEST(VignettingCalibration, FlattensKnownFalloffs)
{
    const struct {
        const char* name;
        std::function<double(double)> falloff;
        PixelFormat format;
        cv::Size size;
        // Counted in the levels of the format: 200 of 65535 is about 0.3 %, 1.5 of 255 about 0.6
        // %. Both stay below the 1 % that the corrected field may vary by.
        double noise; // grey levels
    } cases[] = {
        {"cos^4, 30 degrees, Y16", scenes::cos4Falloff(30), PixelFormat::Y16, {480, 360}, 200},
        {"cos^4, 38 degrees, Y800", scenes::cos4Falloff(38), PixelFormat::Y800, {480, 360}, 1.5},
        {"cos^4, 20 degrees, RGB24", scenes::cos4Falloff(20), PixelFormat::RGB24, {400, 300}, 1.0},
        {"fast lens profile, Y16", scenes::fastLensFalloff(), PixelFormat::Y16, {480, 270}, 200},
    };
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    for (const auto& c : cases) {
        const std::vector<NamedPicture> pictures = {
            {"flat 1", scenes::flatField(c.size, c.format, 0.8, c.falloff, {0, c.noise, 1})},
            {"flat 2", scenes::flatField(c.size, c.format, 0.8, c.falloff, {0, c.noise, 2})}};
        const VignettingCalibration calibration = calibrateVignetting(filter, pictures);
        EXPECT_LT(calibration.after.stdOverMean, 0.01) << c.name;
        EXPECT_NEAR(calibration.after.cornerToCentre, 1.0, 0.05) << c.name;
        EXPECT_TRUE(calibration.warnings.empty()) << c.name << ": " << calibration.warnings.front();
        const VignettingSettings& s = calibration.stored;
        std::cout << c.name << ": std/mean " << calibration.before.stdOverMean * 100 << " % -> "
                  << calibration.after.stdOverMean * 100 << " %, corner/centre " << calibration.before.cornerToCentre
                  << " -> " << calibration.after.cornerToCentre << "; Amount " << s.amount << ", Power " << s.power
                  << ", Inner " << s.innerOffset << ", Outer " << s.outerOffset << "\n";
    }
}

// The flat field times `shade(x, y)`, x and y in 0 ... 1 across the picture.
Picture shaded(Picture picture, const std::function<double(double, double)>& shade)
{
    // The picture came in by value and is returned after the samples were changed, so this matrix
    // has to share its pixels. It holds one channel of 16 or 8 bits; the callers pass Y16 and Y800
    // only.
    cv::Mat samples = matOf(picture);
    for (int y = 0; y < samples.rows; ++y)
        for (int x = 0; x < samples.cols; ++x) {
            // The half takes the middle of each pixel, so on 160 columns x runs from 0.003 to
            // 0.997 and does not touch 0 or 1.
            const double f = shade((x + 0.5) / samples.cols, (y + 0.5) / samples.rows);
            if (samples.type() == CV_16UC1)
                samples.at<uint16_t>(y, x) = cv::saturate_cast<uint16_t>(samples.at<uint16_t>(y, x) * f);
            else
                samples.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(samples.at<uint8_t>(y, x) * f);
        }
    return picture;
}

// Light from one side: smooth, so a flat field, but no vignetting that the filter
// can take out.
TEST(VignettingCalibration, SaysWhenUnevennessIsLeft)
{
    const Picture sideLit =
        shaded(scenes::flatField({480, 360}, PixelFormat::Y16, 0.7, scenes::cos4Falloff(30), {0, 100, 1}),
               [](double x, double) { return 0.8 + 0.3 * x; });
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    const VignettingCalibration calibration = calibrateVignetting(filter, {{"side.png", sideLit}});
    // The side light rises from 0.8 to 1.1, which alone gives a deviation of about 0.087 on a mean
    // of 0.95, or 9 %. A gain that is the same all around the centre cannot level that, so well
    // over 2 % is left.
    EXPECT_GT(calibration.after.stdOverMean, 0.02);
    ASSERT_EQ(calibration.warnings.size(), 1u);
    EXPECT_NE(calibration.warnings[0].find("unevenness (std/mean, over 2.00 %)"), std::string::npos)
        << calibration.warnings[0];
}

TEST(VignettingCalibration, RefusesPicturesItCannotUse)
{
    const cv::Size size(160, 120);
    const auto flat = [&](double level) {
        return scenes::flatField(size, PixelFormat::Y800, level, scenes::cos4Falloff(30), {});
    };
    const Picture board =
        scenes::boardThroughFilterModel({320, 240}, BoardSize{10, 7}, {{160, 120}, 24, 0.1}, {20, 0, 0}, {0.8, 2.0, 1});
    // The light drops by a fifth at 60 % of the width, between columns 95 and 96 of 160: a single
    // hard edge on an otherwise good field.
    const Picture doorFrame =
        shaded(scenes::flatField(size, PixelFormat::Y800, 0.6, scenes::cos4Falloff(30), {0, 1.0, 2}),
               [](double x, double) { return x < 0.6 ? 1.0 : 0.8; });
    // A weak pattern of at most 6 % either way, repeating about every 34 pixels in both
    // directions. It tests that fine texture is noticed even without strong contrast.
    const Picture wallpaper =
        shaded(scenes::flatField({320, 240}, PixelFormat::Y800, 0.6, scenes::cos4Falloff(30), {0, 1.0, 3}),
               [](double x, double y) { return 1.0 + 0.06 * std::sin(60 * x) * std::sin(45 * y); });
    const struct {
        const char* name;
        std::vector<NamedPicture> pictures;
        const char* message;
    } cases[] = {
        {"saturated", {{"bright.png", flat(1.6)}}, "bright.png is saturated"},
        {"nearly black", {{"dark.png", flat(0.01)}}, "dark.png is nearly black"},
        {"two sizes",
         {{"a.png", flat(0.7)},
          {"b.png", scenes::flatField({80, 60}, PixelFormat::Y800, 0.7, scenes::cos4Falloff(30), {})}},
         "must have one size"},
        {"chessboard", {{"board.png", board}}, "board.png is no flat field: it shows texture or edges"},
        {"an edge", {{"flat.png", flat(0.7)}, {"door.png", doorFrame}}, "door.png is no flat field"},
        {"texture", {{"wall.png", wallpaper}}, "wall.png is no flat field"},
    };
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    for (const auto& c : cases) {
        try {
            calibrateVignetting(filter, c.pictures);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UsageError& error) {
            // The fragments begin with the file name where one picture is at fault. In the case
            // with the door, the first picture is usable, so the message has to single out the
            // second.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

} // namespace
