// The lens calibration on boards of known distortion, verified through the module.
#include "host/prismend/calibrate/lens_calibration.h"
#include "host/prismend/calibrate/line_error.h"
#include "tests/host/calibration_scenes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace prismend;

namespace {

const cv::Size frame(640, 480);
const BoardSize board{10, 7};

// Views that together cover the frame: the board large in the middle, and smaller,
// turned, towards the four corners.
std::vector<scenes::BoardPose> poses()
{
    return {{{320, 240}, 50, 0.02},
            {{250, 185}, 36, 0.25},
            {{395, 300}, 36, -0.2},
            {{400, 180}, 34, 0.1},
            {{245, 305}, 34, -0.12}};
}

std::string describe(const LensSettings& s)
{
    return "Strength " + std::to_string(s.strength) + ", XOffset " + std::to_string(s.xOffset) + ", YOffset " +
        std::to_string(s.yOffset);
}

TEST(LensModel, MapsPointsAsTheFilterDoes)
{
    // Strength 64 on 640 x 480: the corner comes from about (68.7, 51.5); Strength -64:
    // from 72 % of its distance to the centre; the centre stays.
    const struct {
        LensSettings settings;
        cv::Point2d output, source;
    } cases[] = {
        {{64, 0, 0}, {0, 0}, {320 - 320 * std::atan(1.0), 240 - 240 * std::atan(1.0)}},
        {{64, 0, 0}, {320, 240}, {320, 240}},
        {{-64, 0, 0}, {0, 0}, {320 - 320 * 0.72, 240 - 240 * 0.72}},
        {{0, 0.3, 0}, {17, 5}, {17, 5}},
        {{-64, 0.4, -0.2}, {384, 216}, {384, 216}}, // the moved centre: 320 + 0.4 x 160, 240 - 0.2 x 120
    };
    for (const auto& c : cases) {
        const LensModel model(frame.width, frame.height, c.settings);
        const cv::Point2d source = model.sourceOf(c.output);
        EXPECT_NEAR(source.x, c.source.x, 1e-3) << describe(c.settings);
        EXPECT_NEAR(source.y, c.source.y, 1e-3) << describe(c.settings);
        const std::optional<cv::Point2d> back = model.outputOf(source);
        ASSERT_TRUE(back) << describe(c.settings);
        EXPECT_NEAR(back->x, c.output.x, 1e-6) << describe(c.settings);
        EXPECT_NEAR(back->y, c.output.y, 1e-6) << describe(c.settings);
    }
}

TEST(LensCalibration, RecoversTheSettingsThatMadeTheBoards)
{
    const LensSettings truths[] = {{40, 0.12, -0.08}, {-36, -0.2, 0.15}, {110, 0.35, 0.3}, {-60, 0.45, -0.4}};
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    uint64_t seed = 1;
    for (const LensSettings& truth : truths) {
        std::vector<NamedPicture> pictures;
        for (const scenes::BoardPose& pose : poses())
            pictures.push_back({"view " + std::to_string(pictures.size()),
                                scenes::boardThroughFilterModel(frame, board, pose, truth, {0.8, 2.0, seed++})});
        const LensCalibration calibration = calibrateLens(filter, pictures, board);
        const LensSettings& fitted = calibration.fit.settings;
        EXPECT_LE(std::abs(fitted.strength - truth.strength), 1) << describe(truth) << ": " << describe(fitted);
        EXPECT_NEAR(fitted.xOffset, truth.xOffset, 0.01) << describe(truth) << ": " << describe(fitted);
        EXPECT_NEAR(fitted.yOffset, truth.yOffset, 0.01) << describe(truth) << ": " << describe(fitted);
        // Through the module the boards come out straight again (in pixels of the
        // corrected picture, which the cubic model magnifies up to twofold).
        EXPECT_EQ(calibration.notFoundAfter, 0u) << describe(truth);
        EXPECT_LT(calibration.meanAfter, 0.2) << describe(truth);
        EXPECT_GT(calibration.meanBefore, 3 * calibration.meanAfter) << describe(truth);
        std::cout << describe(truth) << " -> " << describe(fitted) << "; line error " << calibration.meanBefore
                  << " -> " << calibration.meanAfter << " px\n";
        for (const std::string& note : calibration.fit.notes)
            std::cout << "  note: " << note << "\n";
    }
}

// Real lenses follow no model of the filter exactly: boards through OpenCV's
// polynomial model with the distortion centre off the frame centre. The fit must
// straighten them at least as well as the best Strength with the centre fixed.
TEST(LensCalibration, StraightensPolynomialDistortionAtLeastAsWellAsAStrengthSweep)
{
    const struct {
        scenes::PolynomialLens lens;
    } cases[] = {
        {{560, {342, 228}, -0.28, 0.09}}, // barrel
        {{600, {300, 255}, 0.12, 0.02}},  // pincushion
    };
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    for (const auto& c : cases) {
        const std::string name = "k1 " + std::to_string(c.lens.k1) + ", k2 " + std::to_string(c.lens.k2);
        std::vector<NamedPicture> pictures;
        for (const scenes::BoardPose& pose : poses())
            pictures.push_back({"view", scenes::boardThroughPolynomialLens(frame, board, pose, c.lens, {0.8, 2.0, 7})});
        const LensCalibration fitted = calibrateLens(filter, pictures, board);

        std::vector<LensView> views;
        for (const LensPictureResult& result : fitted.pictures)
            views.push_back({frame.width, frame.height, result.before, board.innerCorners()});
        const LensFit swept = sweepStrength(views);
        filter.set("XOffset", 0.0);
        filter.set("YOffset", 0.0);
        filter.set("Strength", std::to_string(swept.settings.strength));
        double sweptAfter = 0;
        for (const NamedPicture& named : pictures) {
            const std::optional<BoardCorners> corners = findBoardCorners(filter.transform(named.picture), board);
            ASSERT_TRUE(corners) << name << ", Strength " << swept.settings.strength;
            sweptAfter += lineError(*corners, board.innerCorners()) / double(pictures.size());
        }
        EXPECT_EQ(fitted.notFoundAfter, 0u) << name;
        EXPECT_LE(fitted.meanAfter, sweptAfter)
            << name << ": fitted " << describe(fitted.fit.settings) << ", swept Strength " << swept.settings.strength;
        EXPECT_LT(fitted.meanAfter, fitted.meanBefore / 3) << name;
        std::cout << name << ": fitted " << describe(fitted.fit.settings) << " " << fitted.meanBefore << " -> "
                  << fitted.meanAfter << " px; swept Strength " << swept.settings.strength << " -> " << sweptAfter
                  << " px\n";
    }
}

TEST(LensCalibration, UndistortedBoardsKeepTheCopy)
{
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    std::vector<NamedPicture> pictures;
    for (const scenes::BoardPose& pose : poses())
        pictures.push_back({"view", scenes::boardThroughFilterModel(frame, board, pose, {0, 0, 0}, {0.8, 2.0, 11})});
    const LensSettings fitted = calibrateLens(filter, pictures, board).fit.settings;
    EXPECT_EQ(fitted.strength, 0) << describe(fitted);
    EXPECT_EQ(fitted.xOffset, 0) << describe(fitted);
    EXPECT_EQ(fitted.yOffset, 0) << describe(fitted);
}

TEST(LensCalibration, NamesAndSkipsPicturesWithoutTheBoard)
{
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    Picture blank = makePicture(PixelFormat::Y800, frame.width, frame.height);
    std::fill(blank.pixels.begin(), blank.pixels.end(), uint8_t(128));
    const std::vector<NamedPicture> pictures = {
        {"grey.png", blank},
        {"board.png", scenes::boardThroughFilterModel(frame, board, poses()[0], {30, 0, 0}, {0.8, 1.0, 3})}};
    const LensCalibration calibration = calibrateLens(filter, pictures, board);
    ASSERT_EQ(calibration.pictures.size(), 2u);
    EXPECT_FALSE(calibration.pictures[0].boardFound);
    EXPECT_TRUE(calibration.pictures[1].boardFound);
    EXPECT_FALSE(calibration.pictures[1].errorBefore == 0);
    EXPECT_TRUE(calibration.pictures[1].errorAfter);

    EXPECT_THROW(calibrateLens(filter, {pictures[0]}, board), UsageError);
}

TEST(BoardCorners, LargePicturesAreSearchedReducedAndRefinedAtFullSize)
{
    // A board whose corners are known: through no distortion, at 2400 x 1800.
    const scenes::BoardPose pose{{1203.3, 897.6}, 180, 0.1};
    const Picture picture = scenes::boardThroughFilterModel({2400, 1800}, board, pose, {0, 0, 0}, {1.0, 2.0, 5});
    const std::optional<BoardCorners> corners = findBoardCorners(picture, board);
    ASSERT_TRUE(corners);
    double worst = 0;
    const double c = std::cos(pose.angle), s = std::sin(pose.angle);
    for (const cv::Point2d& corner : *corners) {
        // Each corner lies a whole number of squares from the board's top-left corner.
        const cv::Point2d d = (corner - pose.centre) * (1.0 / pose.square);
        const cv::Point2d uv(c * d.x + s * d.y + board.columns * 0.5, -s * d.x + c * d.y + board.rows * 0.5);
        worst = std::max({worst, std::fabs(uv.x - std::round(uv.x)), std::fabs(uv.y - std::round(uv.y))});
    }
    EXPECT_LT(worst * pose.square, 0.1) << "pixels";
}

} // namespace
