// The lens calibration on boards of known distortion, verified through the module.
#include "host/calibrate/lens_calibration.h"
#include "host/calibrate/line_error.h"
#include "tests/host/calibration_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace prismend;

namespace {

// Renders chessboards through lenses of known distortion, fits the filter's settings to them, and
// compares the result with the truth and with pictures that went through the module. Board poses
// become pictures through the scenes helpers, the pictures go to calibrateLens or to the board
// search, and the expectations read the fit, the errors, the notes and the warnings. The first
// tests place boards where they lie without a lens; later ones choose where the lens shows them.
// Each calibrating test makes its own ModuleFilter and reuses it over its cases, so settings carry
// over from one case to the next. The printed figures decide nothing.
const cv::Size frame(640, 480);
// Counted in squares, not corners: 10 x 7 squares have 9 x 6 = 54 inner corners, and those are
// what the search returns and the line error is measured on.
const BoardSize board{10, 7};

// Views that together cover the frame: the board large in the middle, and smaller,
// turned, towards the four corners.
std::vector<scenes::BoardPose> poses()
{
    // Centre, square size in pixels, and angle in radians. The first board spans 500 x 350 pixels
    // of the 640 x 480 frame; the second spans 360 x 252 around (250, 185), so before its turn it
    // starts at about (70, 59).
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

// Checks both directions of the model against numbers worked out by hand: sourceOf gives the place
// in the input that an output pixel is read from, and outputOf has to lead back from there to the
// same output pixel.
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
        // The way back is optional, so it is asserted before it is dereferenced. Its tolerance is
        // a thousand times tighter than that of the forward values, because here the model is only
        // compared with itself.
        const std::optional<cv::Point2d> back = model.outputOf(source);
        ASSERT_TRUE(back) << describe(c.settings);
        EXPECT_NEAR(back->x, c.output.x, 1e-6) << describe(c.settings);
        EXPECT_NEAR(back->y, c.output.y, 1e-6) << describe(c.settings);
    }
}

// Works as a closed loop: the boards are drawn with the filter's own model, so an exact answer
// exists and the fit can be held to it. The four truths cover both signs of Strength and of the
// offsets.
TEST(LensCalibration, RecoversTheSettingsThatMadeTheBoards)
{
    const LensSettings truths[] = {{40, 0.12, -0.08}, {-36, -0.2, 0.15}, {110, 0.35, 0.3}, {-60, 0.45, -0.4}};
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    // Runs on over the truths, so the 4 x 5 pictures get seeds 1 to 20 and no two share one, while
    // the test still repeats exactly.
    uint64_t seed = 1;
    for (const LensSettings& truth : truths) {
        std::vector<NamedPicture> pictures;
        for (const scenes::BoardPose& pose : poses())
            pictures.push_back({"view " + std::to_string(pictures.size()),
                                scenes::boardThroughFilterModel(frame, board, pose, truth, {0.8, 2.0, seed++})});
        const LensCalibration calibration = calibrateLens(filter, pictures, board);
        const LensSettings& fitted = calibration.fit.settings;
        // One step of Strength is allowed. An offset error of 0.01 moves the centre by 0.01 x 160
        // = 1.6 pixels across and 0.01 x 120 = 1.2 pixels down.
        EXPECT_LE(std::abs(fitted.strength - truth.strength), 1) << describe(truth) << ": " << describe(fitted);
        EXPECT_NEAR(fitted.xOffset, truth.xOffset, 0.01) << describe(truth) << ": " << describe(fitted);
        EXPECT_NEAR(fitted.yOffset, truth.yOffset, 0.01) << describe(truth) << ": " << describe(fitted);
        // Through the module the boards come out straight again (in pixels of the
        // corrected picture, which the cubic model magnifies up to twofold).
        EXPECT_EQ(calibration.notFoundAfter, 0u) << describe(truth);
        EXPECT_LT(calibration.meanAfter, 0.2) << describe(truth);
        // A ratio as well as a limit: with 0.15 px left after the correction, the boards must have
        // started above 0.45 px, so a case with hardly any distortion could not pass for a
        // success.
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

        // The sweep gets the corners that the calibration itself measured in the uncorrected
        // pictures, so both fits start from the same data and differ only in what they may adjust.
        std::vector<LensView> views;
        for (const LensPictureResult& result : fitted.pictures)
            views.push_back({frame.width, frame.height, result.before, board.innerCorners()});
        const LensFit swept = sweepStrength(views);
        // The filter has just been through calibrateLens, so the offsets are written explicitly; a
        // leftover centre would spoil the comparison with a fixed one.
        filter.set("XOffset", 0.0);
        filter.set("YOffset", 0.0);
        filter.set("Strength", std::to_string(swept.settings.strength));
        double sweptAfter = 0;
        for (const NamedPicture& named : pictures) {
            // The swept setting is judged like the fitted one, by finding the board again in the
            // module's output. A board lost here stops the test, since a mean over fewer pictures
            // could not be compared.
            const std::optional<BoardCorners> corners = findBoardCorners(filter.transform(named.picture), board);
            ASSERT_TRUE(corners) << name << ", Strength " << swept.settings.strength;
            // Dividing each term by the number of pictures makes the sum the mean: with five
            // views, each adds a fifth of its line error.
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

// The comparisons with 0 are exact on purpose. The boards carry blur and noise, and a fit that
// followed them to Strength 1 or a tiny offset would resample a picture that needs no correction.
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

// One unusable picture among good ones is reported and passed over; only when no picture shows the
// board does the calibration give up with a UsageError.
TEST(LensCalibration, NamesAndSkipsPicturesWithoutTheBoard)
{
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    Picture blank = makePicture(PixelFormat::Y800, frame.width, frame.height);
    std::fill(blank.pixels.begin(), blank.pixels.end(), uint8_t(128));
    const std::vector<NamedPicture> pictures = {
        {"grey.png", blank},
        {"board.png", scenes::boardThroughFilterModel(frame, board, poses()[0], {30, 0, 0}, {0.8, 1.0, 3})}};
    const LensCalibration calibration = calibrateLens(filter, pictures, board);
    // The results keep an entry for the skipped picture too, in the order of the input, so index 0
    // is the grey picture and index 1 the board.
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
    // Undoes the pose: the distance from the board's centre is divided by the square size, turned
    // back by the angle and shifted by half the board, 5 and 3.5 squares. The first inner corner
    // lies at (-4, -2.5) from the centre and so comes out at (1, 1); what is left after rounding
    // is the detection error.
    for (const cv::Point2d& corner : *corners) {
        // Each corner lies a whole number of squares from the board's top-left corner.
        const cv::Point2d d = (corner - pose.centre) * (1.0 / pose.square);
        const cv::Point2d uv(c * d.x + s * d.y + board.columns * 0.5, -s * d.x + c * d.y + board.rows * 0.5);
        worst = std::max({worst, std::fabs(uv.x - std::round(uv.x)), std::fabs(uv.y - std::round(uv.y))});
    }
    // The error is in squares, so it is multiplied by the 180 pixels of a square: 0.1 pixel allows
    // about 0.00056 squares. A corner found only in a reduced picture and scaled up would hardly
    // be that close.
    EXPECT_LT(worst * pose.square, 0.1) << "pixels";
}

// Lenses in the forms that lens databases publish, none of them the filter's own.
using Form = scenes::RadialProfile::Form;
// Form, three coefficients, the shift of the distortion centre in pixels, and a name. Later tests
// pick entries by index, 0 as a centred lens and 2 as one with its centre off, so the order
// matters.
const scenes::RadialProfile publishedLenses[] = {
    {Form::Poly3, -0.045, 0, 0, {0, 0}, "poly3 barrel, centred"},
    {Form::Poly3, 0.03, 0, 0, {9, -7}, "poly3 pincushion, centre off"},
    {Form::Poly5, -0.07, 0.012, 0, {-12, 8}, "poly5 wide zoom, centre off"},
    {Form::PTLens, 0.012, -0.045, 0.018, {0, 0}, "ptlens moustache, centred"},
};

// A board whose centre the lens shows at `at` in the picture.
scenes::BoardPose seenAt(const scenes::RadialProfile& lens, cv::Point2d at, double square, double angle)
{
    // Poses are given in the undistorted plane, so the wanted place in the picture is taken back
    // through the lens first. The square size is not converted: the lens may still show the
    // squares somewhat larger or smaller.
    return {lens.undistort(frame, at), square, angle};
}

// Names and seeds follow the position in the list: the first picture is view0.png with seed 1, the
// sixth view5.png with seed 6. The test on cropped boards relies on these names.
std::vector<NamedPicture> picturesOf(const scenes::RadialProfile& lens, const std::vector<scenes::BoardPose>& poses,
                                     const BoardSize& shown = board)
{
    std::vector<NamedPicture> pictures;
    for (const scenes::BoardPose& pose : poses)
        pictures.push_back(
            {"view" + std::to_string(pictures.size()) + ".png",
             scenes::boardThroughProfile(frame, shown, pose, lens, {0.8, 2.0, uint64_t(pictures.size() + 1)})});
    return pictures;
}

// The board large in the middle, small in each corner of the frame.
std::vector<scenes::BoardPose> cornersAndCentre(const scenes::RadialProfile& lens)
{
    // The centre view has to stay first, because a later test takes it alone as element 0, and the
    // list has to stay at five, because boards appended to it are expected as view5.png and
    // view6.png. At (122, 92) a board of 200 x 140 pixels leaves about 22 pixels to both edges,
    // before its turn and the lens's local scale.
    return {seenAt(lens, {320, 240}, 46, 0.02), seenAt(lens, {122, 92}, 20, 0.04), seenAt(lens, {518, 92}, 20, -0.03),
            seenAt(lens, {122, 388}, 20, -0.05), seenAt(lens, {518, 388}, 20, 0.02)};
}

// The best Strength with the centre fixed, tried through the module on the pictures
// themselves: the mean line error of the boards found again (all of them).
struct Swept {
    int32_t strength = 0;
    double lineError = 1e9;
};
Swept sweepThroughModule(ModuleFilter& filter, const std::vector<NamedPicture>& pictures)
{
    // Settings that push a corner out of the frame lose its board: not tried.
    std::vector<LensView> views;
    // The search result is dereferenced unchecked, so the board must be visible in each
    // uncorrected picture. The caller makes sure of it by asserting that the calibration measured
    // as many pictures as it was given.
    for (const NamedPicture& named : pictures)
        views.push_back({frame.width, frame.height, *findBoardCorners(named.picture, board), board.innerCorners()});
    // Mean line error of one Strength, or 1e9 if it cannot be used. The prediction from the
    // corners comes first, because it spares running the module and the search on a setting that
    // is bound to lose a board; a single board not found afterwards rules the setting out as well.
    const auto errorAt = [&](int32_t strength) {
        if (correctedLineError(views, strength, 0, 0) >= 1e9)
            return 1e9;
        filter.set("XOffset", 0.0);
        filter.set("YOffset", 0.0);
        filter.set("Strength", std::to_string(strength));
        double sum = 0;
        for (const NamedPicture& named : pictures) {
            const std::optional<BoardCorners> corners = findBoardCorners(filter.transform(named.picture), board);
            if (!corners)
                return 1e9;
            sum += lineError(*corners, board.innerCorners());
        }
        return sum / double(pictures.size());
    };
    Swept best;
    const auto consider = [&](int32_t strength) {
        // Strictly less, so of two equal settings the one tried first stays, and a setting that
        // scored 1e9 cannot replace the starting value.
        if (const double e = errorAt(strength); e < best.lineError)
            best = {strength, e};
    };
    // Coarse to fine: every 16th, every 4th around the best, then each one.
    for (int32_t s = minStrength; s <= maxStrength; s += 16)
        consider(s);
    for (const int32_t step : {4, 1}) {
        // Held fixed for the pass, since consider may change best.strength while the loop runs.
        // From 32, the pass with step 4 tries 20, 24, 28, 36, 40 and 44; if 36 wins, the pass with
        // step 1 tries 33 to 39 without 36. Three steps to a side are enough, as the fourth would
        // be a value the pass before has tried.
        const int32_t around = best.strength;
        for (int32_t s = around - 3 * step; s <= around + 3 * step; s += step)
            if (s != around && s >= minStrength && s <= maxStrength)
                consider(s);
    }
    return best;
}

// Looks for a fragment rather than a whole message, so wording around it may change; an empty list
// gives false.
bool mentions(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
}

// No setting may leave a straight grid filling the frame less straight than no
// correction, however few views the lens was seen in.
TEST(LensCalibration, NeverWorseThanNoCorrectionOverTheWholeFrame)
{
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    for (const scenes::RadialProfile& lens : publishedLenses) {
        const std::vector<scenes::BoardPose> all = cornersAndCentre(lens);
        // The same lens is seen well, only in one corner, and only in the middle. The last two
        // tell the fit little about the rest of the frame, which is where a correction could do
        // harm.
        const struct {
            const char* name;
            std::vector<scenes::BoardPose> poses;
        } viewSets[] = {
            {"four corners and the centre", all},
            {"one view in a corner", {seenAt(lens, {150, 112}, 22, 0.05)}},
            {"one view in the middle", {all[0]}},
        };
        // Computed from the lens alone with default settings, not from pictures, so one value
        // serves the three view sets.
        const double before = scenes::fullFrameLineError(frame, lens, {});
        for (const auto& set : viewSets) {
            const std::string name = lens.name + ", " + set.name;
            const std::vector<NamedPicture> pictures = picturesOf(lens, set.poses);
            const LensCalibration calibration = calibrateLens(filter, pictures, board);
            ASSERT_EQ(calibration.measured, pictures.size()) << name;
            const LensSettings& fitted = calibration.fit.settings;
            const double after = scenes::fullFrameLineError(frame, lens, fitted);
            EXPECT_LE(after, before) << name << ": " << describe(fitted);
            EXPECT_LE(calibration.meanAfter, calibration.meanBefore) << name << ": " << describe(fitted);
            std::cout << name << ": " << describe(fitted) << ", crop " << calibration.lostShare * 100 << " %; views "
                      << calibration.meanBefore << " -> " << calibration.meanAfter << " px; whole frame " << before
                      << " -> " << after << " px";
            // The sweep runs the module and the search for many Strengths, so it is kept to the
            // set with several views. The fit may be up to a tenth worse than the sweep: 0.55 px
            // against 0.50 px still passes.
            if (set.poses.size() > 1) {
                const Swept swept = sweepThroughModule(filter, pictures);
                std::cout << "; best Strength through the module " << swept.strength << ": views " << swept.lineError
                          << " px, whole frame " << scenes::fullFrameLineError(frame, lens, {swept.strength, 0, 0})
                          << " px";
                EXPECT_LE(calibration.meanAfter, swept.lineError * 1.1) << name;
            }
            std::cout << "\n";
        }
    }
}

// A single picture of a board reaching the frame edges, with little or no
// distortion: no setting gains by pushing its corners out of the frame.
TEST(LensCalibration, FullFrameBoardWithoutDistortionDoesNotRunAway)
{
    // 16 x 12 squares of 38 pixels make 608 x 456, which leaves 16 pixels at the left and right
    // and 12 above and below. A modest magnification already pushes the outer squares out, so a
    // fit that profited from losing corners would show here.
    const BoardSize large{16, 12};
    const struct {
        scenes::RadialProfile lens;
        bool copy; // Strength 0 expected
    } cases[] = {
        {{Form::Poly3, 0, 0, 0, {0, 0}, "no distortion"}, true},
        {{Form::Poly3, -0.004, 0, 0, {0, 0}, "poly3, barely barrel"}, false},
        {{Form::Poly5, 0.002, 0.0005, 0, {0, 0}, "poly5, barely pincushion"}, false},
    };
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    for (const auto& c : cases) {
        const std::vector<NamedPicture> pictures = {
            {"full.png", scenes::boardThroughProfile(frame, large, {{320, 240}, 38, 0.0}, c.lens, {0.8, 1.0, 5})}};
        const LensCalibration calibration = calibrateLens(filter, pictures, large);
        const LensSettings& fitted = calibration.fit.settings;
        ASSERT_EQ(calibration.measured, 1u) << c.lens.name;
        // Only the lens without distortion has to give exactly 0; the two faint ones may be
        // corrected or left alone, as long as the frame gets no worse and under 5 % of it is lost.
        if (c.copy) {
            EXPECT_EQ(fitted.strength, 0) << c.lens.name << ": " << describe(fitted);
        }
        EXPECT_LT(calibration.lostShare, 0.05) << c.lens.name << ": " << describe(fitted);
        const double before = scenes::fullFrameLineError(frame, c.lens, {});
        const double after = scenes::fullFrameLineError(frame, c.lens, fitted);
        EXPECT_LE(after, before) << c.lens.name << ": " << describe(fitted);
        std::cout << c.lens.name << ", one full-frame board: " << describe(fitted) << ", crop "
                  << calibration.lostShare * 100 << " %; whole frame " << before << " -> " << after << " px\n";
        EXPECT_FALSE(mentions(calibration.fit.warnings, "bound")) << c.lens.name << ": " << describe(fitted);
    }
}

// Offsets that nothing in the pictures determines stay at 0, with a note.
TEST(LensCalibration, OffsetsHeldWhereThePicturesDoNotDetermineThem)
{
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    const scenes::RadialProfile straight{Form::Poly3, 0, 0, 0, {0, 0}, "no distortion"};
    const scenes::RadialProfile centred = publishedLenses[0];

    // A centred lens, and one without distortion, over the whole frame.
    for (const scenes::RadialProfile& lens : {straight, centred}) {
        const LensCalibration calibration = calibrateLens(filter, picturesOf(lens, cornersAndCentre(lens)), board);
        const LensSettings& fitted = calibration.fit.settings;
        // Near 0 rather than exactly 0, since with views on both sides of the centre the offsets
        // may be fitted: 0.05 is 8 pixels across or 6 down on this frame.
        EXPECT_LT(std::fabs(fitted.xOffset), 0.05) << lens.name << ": " << describe(fitted);
        EXPECT_LT(std::fabs(fitted.yOffset), 0.05) << lens.name << ": " << describe(fitted);
        // The message after << is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(calibration.fit.warnings.empty()) << lens.name << ": " << calibration.fit.warnings.front();
        EXPECT_FALSE(mentions(calibration.warnings, "corner")) << lens.name;
    }

    // One view in the top left corner: nothing on the other side of the centre.
    const scenes::RadialProfile off = publishedLenses[2];
    const LensCalibration corner = calibrateLens(filter, picturesOf(off, {seenAt(off, {150, 112}, 22, 0.05)}), board);
    // Exactly 0, although this lens has its centre 12 pixels to the left and 8 down: from one
    // corner such a shift cannot be told from another Strength, so the offsets must not be fitted
    // at all.
    EXPECT_EQ(corner.fit.settings.xOffset, 0) << describe(corner.fit.settings);
    EXPECT_EQ(corner.fit.settings.yOffset, 0) << describe(corner.fit.settings);
    EXPECT_TRUE(mentions(corner.fit.notes, "XOffset held at 0: the corners do not reach both sides"));
    EXPECT_TRUE(mentions(corner.fit.notes, "YOffset held at 0: the corners do not reach both sides"));
    // ... and the corners of the frame without a board are named.
    ASSERT_FALSE(corner.warnings.empty());
    const std::string& coverage = corner.warnings.front();
    for (const char* bare : {"top right", "bottom left", "bottom right"})
        EXPECT_NE(coverage.find(bare), std::string::npos) << coverage;
    EXPECT_LT(corner.coverage.reach(), 0.5);
    // Entry 0 is the top left corner, where the board was shown; the other three have to lie at
    // least 0.3 below it.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GT(corner.coverage.corners[0], corner.coverage.corners[i] + 0.3) << FrameCoverage::names[i];
}

TEST(LensCalibration, RefusesPicturesOfOtherSizesAndOrientations)
{
    const scenes::RadialProfile lens = publishedLenses[0];
    const Picture landscape = scenes::boardThroughProfile(frame, board, {{320, 240}, 40, 0}, lens, {0.8, 1.0, 1});
    // Width and height are swapped and the board is turned by 1.57 radians, about 90 degrees, as
    // if the camera had been held upright. The board is whole in the picture, so only the size can
    // be the reason for the refusal.
    const Picture portrait =
        scenes::boardThroughProfile({frame.height, frame.width}, board, {{240, 320}, 40, 1.57}, lens, {0.8, 1.0, 2});
    const Picture smaller = scenes::boardThroughProfile({320, 240}, board, {{160, 120}, 20, 0}, lens, {0.8, 1.0, 3});
    const struct {
        const char* name;
        std::vector<NamedPicture> pictures;
        const char* message;
    } cases[] = {
        {"turned",
         {{"a.png", landscape}, {"b.png", portrait}},
         "b.png is 480x640, a.png 640x480: pictures turned by 90 degrees cannot be fitted together"},
        {"smaller", {{"a.png", landscape}, {"c.png", smaller}}, "c.png is 320x240, a.png 640x480: the pictures of one"},
    };
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    for (const auto& c : cases) {
        // Caught by hand instead of with EXPECT_THROW, because the text counts as well: it has to
        // name the offending picture and the one it was compared with.
        try {
            calibrateLens(filter, c.pictures, board);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

// Boards that the classic detector misses are found; the rest are skipped with the
// reason.
TEST(BoardCorners, FindsBlurredAndSmallBoardsAndSaysWhyOthersAreMissed)
{
    const LensSettings lens{30, 0, 0};
    // The first of the last three numbers is the blur, the one varied here. The turned board has 7
    // x 10 squares but is searched for as 10 x 7, and has to be found all the same.
    const struct {
        const char* name;
        Picture picture;
    } found[] = {
        {"blur 2", scenes::boardThroughFilterModel(frame, board, {{320, 240}, 50, 0.1}, lens, {2.0, 2.0, 1})},
        {"blur 4", scenes::boardThroughFilterModel(frame, board, {{320, 240}, 50, 0.1}, lens, {4.0, 2.0, 2})},
        {"blur 8", scenes::boardThroughFilterModel(frame, board, {{320, 240}, 50, 0.1}, lens, {8.0, 2.0, 3})},
        {"160x120", scenes::boardThroughFilterModel({160, 120}, board, {{80, 60}, 12, 0.05}, lens, {0.8, 2.0, 4})},
        {"turned board", scenes::boardThroughFilterModel(frame, {7, 10}, {{320, 240}, 40, 0.05}, lens, {0.8, 2.0, 5})},
    };
    for (const auto& c : found) {
        const BoardSearch search = searchBoard(c.picture, board);
        ASSERT_TRUE(search.corners) << c.name << ": " << missText(search, board);
        EXPECT_EQ(search.corners->size(), size_t(board.innerCorners().area())) << c.name;
    }

    Picture blank = makePicture(PixelFormat::Y800, frame.width, frame.height);
    std::fill(blank.pixels.begin(), blank.pixels.end(), uint8_t(128));
    // One case for each reason tested. For the cut board, the inner corners start 200 pixels left
    // of its centre at x = 120, in steps of 50: -80 and -30 lie outside, which leaves 7 of the 9
    // columns, leaving aside turn and lens. Blur 8 is too much for squares of 30 pixels, though it
    // was not for squares of 50.
    const struct {
        const char* name;
        Picture picture;
        BoardMiss miss;
        const char* message;
    } missed[] = {
        {"blank", blank, BoardMiss::NotFound, "no board of 10x7 squares found"},
        {"cut", scenes::boardThroughFilterModel(frame, board, {{120, 240}, 50, 0.05}, lens, {0.8, 2.0, 6}),
         BoardMiss::CutByEdge, "board cut by the frame edge (7x6 of its inner corners seen)"},
        {"other size", scenes::boardThroughFilterModel(frame, {8, 6}, {{320, 240}, 50, 0.05}, lens, {0.8, 2.0, 7}),
         BoardMiss::OtherSize, "the board has 8x6 squares, not 10x7 (--board)"},
        {"blurred", scenes::boardThroughFilterModel(frame, board, {{250, 185}, 30, 0.25}, lens, {8.0, 2.0, 8}),
         BoardMiss::Blurred, "board too blurred to find (edges about"},
        {"tiny picture", scenes::boardThroughFilterModel({30, 20}, board, {{15, 10}, 2, 0}, lens, {}),
         BoardMiss::TooSmall, "board too small to find (the picture has 30x20 pixels)"},
    };
    for (const auto& c : missed) {
        const BoardSearch search = searchBoard(c.picture, board);
        EXPECT_FALSE(search.corners) << c.name;
        EXPECT_EQ(search.miss, c.miss) << c.name << ": " << missText(search, board);
        EXPECT_NE(missText(search, board).find(c.message), std::string::npos)
            << c.name << ": " << missText(search, board);
        std::cout << c.name << ": " << missText(search, board) << "\n";
    }
}

// Boards at the frame edge of a strongly distorted lens, which any fitting correction
// pushes out: left out and named, and the figures before and after are over the same
// pictures, none lost.
TEST(LensCalibration, LeavesOutBoardsTheCropPushesOutAndComparesTheSamePictures)
{
    const scenes::RadialProfile lens{Form::Poly3, -0.09, 0, 0, {6, -4}, "poly3, strong barrel"};
    std::vector<scenes::BoardPose> poses = cornersAndCentre(lens);
    // Seven rows of 18 pixels reach 63 from the centre, past the edge 52 away, but the inner
    // corners reach only 45. So, leaving aside the lens's scale, the board can still be found here
    // but has almost no room once a correction magnifies the edges.
    poses.push_back(seenAt(lens, {320, 52}, 18, 0.0));  // at the top edge
    poses.push_back(seenAt(lens, {80, 240}, 18, 1.57)); // at the left edge, turned
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    const std::vector<NamedPicture> pictures = picturesOf(lens, poses);
    const LensCalibration calibration = calibrateLens(filter, pictures, board);
    size_t found = 0;
    for (const LensPictureResult& result : calibration.pictures)
        found += result.boardFound;
    EXPECT_EQ(found, pictures.size());
    // At least one board has to be left out, but not necessarily both, and a board of the five
    // regular views must not be among them.
    ASSERT_FALSE(calibration.croppedOut.empty());
    for (const std::string& name : calibration.croppedOut)
        EXPECT_TRUE(name == "view5.png" || name == "view6.png") << name << " is no board at the frame edge";
    EXPECT_EQ(calibration.notFoundAfter, 0u) << describe(calibration.fit.settings);
    // Found boards are either measured or cropped out: with 7 found and 2 cropped, both means are
    // taken over the same 5.
    EXPECT_EQ(calibration.measured, found - calibration.croppedOut.size());
    EXPECT_NE(calibration.fit.settings.strength, 0);
    EXPECT_LT(calibration.meanAfter, calibration.meanBefore / 2) << describe(calibration.fit.settings);
    EXPECT_LE(scenes::fullFrameLineError(frame, lens, calibration.fit.settings),
              scenes::fullFrameLineError(frame, lens, {}));
    EXPECT_GT(calibration.lostShare, 0.0);
    std::cout << lens.name << ": " << describe(calibration.fit.settings) << ", crop " << calibration.lostShare * 100
              << " %; views " << calibration.meanBefore << " -> " << calibration.meanAfter << " px\n";
}

} // namespace
