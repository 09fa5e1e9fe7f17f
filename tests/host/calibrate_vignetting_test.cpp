// The vignetting calibration on flat fields of known fall-off, through the module.
#include "host/calibrate/vignetting_calibration.h"
#include "tests/host/calibration_scenes.h"

#include <gtest/gtest.h>

using namespace prismend;

namespace {

TEST(VignettingCalibration, GainMapReadThroughTheModule)
{
    // The defaults on 640 x 480: 255 at the centre, 510 at the corner (0, 0), 463 at
    // (0, 240), 378 at (320, 0).
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    applyVignetting(filter, {});
    const cv::Mat gains = gainMapOf(filter, {640, 480});
    EXPECT_FLOAT_EQ(gains.at<float>(240, 320) * 256, 255);
    EXPECT_FLOAT_EQ(gains.at<float>(0, 0) * 256, 510);
    EXPECT_FLOAT_EQ(gains.at<float>(240, 0) * 256, 463);
    EXPECT_FLOAT_EQ(gains.at<float>(0, 320) * 256, 378);

    // Offsets that sum to 0.95 are kept as a pair, whichever was set before.
    filter.set("Inner Offset", 0.9);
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
        const VignettingSettings& s = calibration.stored;
        std::cout << c.name << ": std/mean " << calibration.before.stdOverMean * 100 << " % -> "
                  << calibration.after.stdOverMean * 100 << " %, corner/centre " << calibration.before.cornerToCentre
                  << " -> " << calibration.after.cornerToCentre << "; Amount " << s.amount << ", Power " << s.power
                  << ", Inner " << s.innerOffset << ", Outer " << s.outerOffset << "\n";
    }
}

TEST(VignettingCalibration, RefusesPicturesItCannotUse)
{
    const cv::Size size(160, 120);
    const auto flat = [&](double level) {
        return scenes::flatField(size, PixelFormat::Y800, level, scenes::cos4Falloff(30), {});
    };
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
    };
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    for (const auto& c : cases) {
        try {
            calibrateVignetting(filter, c.pictures);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

} // namespace
