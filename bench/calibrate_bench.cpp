// The calibration commands' costs, on one thread: the lens fit of 13 chessboard
// pictures of 640 x 480 (corner detection included), and the whole lens calibration
// (detection, fit, every picture through the module and its board found again),
// beside OpenCV's own camera calibration of the same views, and the vignetting fit of a 1920 x 1080 flat field
// beside one frame of the filter. Prints the ratios after the table.
#include "bench/ratio_reporter.h"
#include "host/calibrate/lens_calibration.h"
#include "host/calibrate/vignetting_calibration.h"
#include "tests/host/calibration_scenes.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>

#include <cstdio>

using namespace prismend;

namespace {

// Times the calibration steps on rendered pictures and sets them against reference work from the
// same run. lensPictures and flatPictures render their scenes once and hand out the same pictures
// from then on; detect turns the lens pictures into views, which the fits, the strength sweep and
// OpenCV's calibration take as input. Some benchmarks call detect inside the timed loop and others
// before it, and a fair ratio needs both sides to agree in this. main runs them through a
// RatioReporter and looks the times up again by name, so the names in the registrations and in the
// ratio calls must stay the same.
const BoardSize board{10, 7};

// 13 views of a barrel-distorted lens, the board moved and turned about the frame.
const std::vector<NamedPicture>& lensPictures()
{
    // The arguments of each view follow from i alone, so the scenes asked for are the same in
    // every run of the program.
    static const std::vector<NamedPicture> pictures = [] {
        const scenes::PolynomialLens lens{560, {342, 228}, -0.28, 0.09};
        std::vector<NamedPicture> result;
        for (int i = 0; i < 13; ++i) {
            // The angle stays within 0.35 either way and the centre within 240 to 400 across and
            // 180 to 300 down. View 0 has angle 0, centre (400, 240) and the largest square, 50;
            // the others cycle through 36, 38, 40 and 34, so i = 5 gives 34 + 2 * 1 = 36.
            const double angle = 0.35 * std::sin(i * 1.7);
            const cv::Point2d centre(320 + 80 * std::cos(i * 0.9), 240 + 60 * std::sin(i * 1.3));
            const double square = i == 0 ? 50 : 34 + 2 * (i % 4);
            result.push_back({"view",
                              scenes::boardThroughPolynomialLens({640, 480}, board, {centre, square, angle}, lens,
                                                                 {0.8, 2.0, uint64_t(i + 1)})});
        }
        return result;
    }();
    return pictures;
}

std::vector<LensView> detect()
{
    // A picture whose board is not found adds no view, so the result can hold fewer than 13 and
    // callers must size their data by the views they get.
    std::vector<LensView> views;
    for (const NamedPicture& named : lensPictures())
        if (std::optional<BoardCorners> corners = findBoardCorners(named.picture, board))
            views.push_back({named.picture.width, named.picture.height, std::move(*corners), board.innerCorners()});
    return views;
}

void lensFit(benchmark::State& state)
{
    // Detection runs inside the loop, as it does in openCvCalibrateCamera. The counter is
    // overwritten each time and ends with the evaluations of the last iteration.
    for (auto _ : state) {
        const LensFit fit = fitLens(detect());
        benchmark::DoNotOptimize(fit.lineError);
        state.counters["evaluations"] = double(fit.evaluations);
    }
}

void lensCalibration(benchmark::State& state)
{
    // One filter serves all iterations, so its construction is not in the time.
    ModuleFilter filter(ModuleOptions{}, "PerspectiveDistortion");
    for (auto _ : state) {
        const LensCalibration calibration = calibrateLens(filter, lensPictures(), board);
        benchmark::DoNotOptimize(calibration.meanAfter);
    }
}

void openCvCalibrateCamera(benchmark::State& state)
{
    // The board's points lie in the plane z = 0 with squares of side 1; this unit scales only the
    // translations, not the camera matrix or the distortion. They go row by row and must follow
    // the order of the corners in a view, since calibrateCamera pairs the two by index.
    std::vector<cv::Point3f> object;
    for (int row = 0; row < board.innerCorners().height; ++row)
        for (int column = 0; column < board.innerCorners().width; ++column)
            object.push_back({float(column), float(row), 0.0f});
    for (auto _ : state) {
        // Both lists grow together, one entry per view found, so their lengths agree even when a
        // board is missed.
        std::vector<std::vector<cv::Point3f>> objects;
        std::vector<std::vector<cv::Point2f>> images;
        for (const LensView& view : detect()) {
            objects.push_back(object);
            images.emplace_back(view.corners.begin(), view.corners.end());
        }
        cv::Mat camera, distortion;
        std::vector<cv::Mat> rotations, translations;
        const double error =
            cv::calibrateCamera(objects, images, {640, 480}, camera, distortion, rotations, translations);
        benchmark::DoNotOptimize(error);
    }
}

void lensFitOnly(benchmark::State& state)
{
    // Detected once before the loop, so that only the fit is timed; strengthSweep does the same,
    // which makes the two comparable.
    const std::vector<LensView> views = detect();
    for (auto _ : state)
        benchmark::DoNotOptimize(fitLens(views).lineError);
}

void strengthSweep(benchmark::State& state)
{
    const std::vector<LensView> views = detect();
    for (auto _ : state)
        benchmark::DoNotOptimize(sweepStrength(views).lineError);
}

const std::vector<NamedPicture>& flatPictures()
{
    static const std::vector<NamedPicture> pictures = {
        {"flat", scenes::flatField({1920, 1080}, PixelFormat::Y16, 0.7, scenes::fastLensFalloff(), {0, 150, 1})}};
    return pictures;
}

void vignettingCalibration(benchmark::State& state)
{
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    for (auto _ : state) {
        const VignettingCalibration calibration = calibrateVignetting(filter, flatPictures());
        benchmark::DoNotOptimize(calibration.after.stdOverMean);
        state.counters["evaluations"] = double(calibration.fit.evaluations);
    }
}

// One Y16 frame through the filter, its gain map built anew as after a parameter change.
void vignettingFrame(benchmark::State& state)
{
    ModuleFilter filter(ModuleOptions{}, "Vignetting");
    double amount = 0.5;
    for (auto _ : state) {
        filter.set("Amount", amount = 1.0 - amount);
        benchmark::DoNotOptimize(filter.transform(flatPictures()[0].picture).pixels.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps OpenCV's own parallel loops on one thread, without which its calibration would not be
    // a single-thread reference.
    cv::setNumThreads(1);
    lensPictures(), flatPictures(); // rendered before any timing
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("Lens/13x640x480/fit_with_detection", lensFit)->Unit(unit);
    benchmark::RegisterBenchmark("Lens/13x640x480/calibration_verified", lensCalibration)->Unit(unit);
    benchmark::RegisterBenchmark("Lens/13x640x480/opencv_calibrateCamera", openCvCalibrateCamera)->Unit(unit);
    benchmark::RegisterBenchmark("Lens/13x640x480/fit_only", lensFitOnly)->Unit(unit);
    benchmark::RegisterBenchmark("Lens/13x640x480/strength_sweep", strengthSweep)->Unit(unit);
    benchmark::RegisterBenchmark("Vignetting/1920x1080/calibration_verified", vignettingCalibration)->Unit(unit);
    benchmark::RegisterBenchmark("Vignetting/1920x1080/one_frame", vignettingFrame)->Unit(unit);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The times are in seconds: 2.0 for the reference and 0.5 for the subject print 4.00 and 500
    // ms. A time that is not above zero drops the whole line, which also keeps the division from
    // zero. The goal is only printed; nothing compares it with the time.
    const auto ratio = [&](const char* what, const std::string& reference, const std::string& subject,
                           const char* goal) {
        const double r = reporter.of(reference), s = reporter.of(subject);
        if (r > 0 && s > 0)
            std::printf("  %-52s %7.2f  (%.0f ms)%s\n", what, r / s, s * 1e3, goal);
    };
    std::printf("\nRatios (time of the reference / time of the subject; above 1 is faster)\n");
    ratio("lens fit with detection vs OpenCV calibrateCamera", "Lens/13x640x480/opencv_calibrateCamera",
          "Lens/13x640x480/fit_with_detection", "");
    ratio("lens calibration, verified, vs OpenCV calibrateCamera", "Lens/13x640x480/opencv_calibrateCamera",
          "Lens/13x640x480/calibration_verified", "  goal: under 1000 ms");
    ratio("lens fit vs a plain Strength sweep", "Lens/13x640x480/strength_sweep", "Lens/13x640x480/fit_only", "");
    // A single frame is the reference here, so a calibration that takes as long as 100 frames
    // prints 0.01.
    ratio("vignetting calibration vs one frame of the filter", "Vignetting/1920x1080/one_frame",
          "Vignetting/1920x1080/calibration_verified", "  goal: under 2000 ms");
    benchmark::Shutdown();
}
