// prismend calibrate and chart --board run as a user runs them, on pictures of known
// truth written to files.
#include "host/calibrate/board_corners.h"
#include "host/pictures/posix/png_io.h"
#include "tests/host/calibration_scenes.h"
#include "tests/host/prismend_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using namespace prismend;

namespace {

// The tool of the host tests: this build's prismend, or prismend.exe under Wine.
class CalibrateCommand : public hosttest::Prismend {
protected:
    std::string path(const std::string& name) const { return Prismend::path(name).string(); }

    static std::string read(const std::string& file) { return hosttest::readFile(file); }

    // prismend with these arguments (no blanks in them); its exit status, stdout and
    // stderr.
    int run(const std::string& arguments)
    {
        std::vector<std::string> words;
        std::istringstream split(arguments);
        for (std::string word; split >> word;)
            words.push_back(word);
        const hosttest::RunResult result = Prismend::run(words);
        out = result.out;
        err = result.err;
        return result.status;
    }

    // Each run overwrites both, so text needed from one run must be checked before the next. A
    // message streamed after an expectation on run() already shows that run's output.
    std::string out, err;
};

TEST_F(CalibrateCommand, ChartBoardIsFoundByTheDetector)
{
    ASSERT_EQ(run("chart " + path("board.png") + " --board 8x6 --size 800x600 --format y800"), 0) << err;
    const std::optional<BoardCorners> corners = findBoardCorners(readPng(path("board.png")), BoardSize{8, 6});
    ASSERT_TRUE(corners);
    // The detector returns inner corners: 8x6 squares meet at 7x5 points, 35 in all.
    EXPECT_EQ(corners->size(), 7u * 5u);

    EXPECT_EQ(run("chart " + path("bad.png") + " --board 8x1"), 2);
    EXPECT_NE(err.find("--board"), std::string::npos) << err;
    // 40 squares across 64 pixels leaves 1.6 pixels for each; the refusal must also leave no file
    // behind.
    EXPECT_EQ(run("chart " + path("tiny.png") + " --board 40x40 --size 64x64"), 2);
    EXPECT_FALSE(fs::exists(path("tiny.png")));
}

// Follows known settings round the whole loop: boards are drawn through the filter's model,
// calibrate recovers the settings from them, and apply loads the written text to correct a view.
// The board must still be detectable in the result.
TEST_F(CalibrateCommand, LensSettingsTextLoadsIntoTheFilter)
{
    const cv::Size frame(640, 480);
    const LensSettings truth{45, 0.1, -0.05};
    const scenes::BoardPose poses[] = {{{320, 240}, 50, 0.02}, {{250, 185}, 36, 0.25}, {{395, 300}, 36, -0.2}};
    std::string inputs;
    for (size_t i = 0; i < std::size(poses); ++i) {
        const std::string name = path("view" + std::to_string(i) + ".png");
        writePng(name, scenes::boardThroughFilterModel(frame, BoardSize{}, poses[i], truth, {0.8, 2.0, i + 1}));
        inputs += " " + name;
    }
    // A uniform picture has no board. Put last among good views it is only skipped and the status
    // stays 0; given alone at the end of the test it makes the command fail with 2.
    Picture grey = makePicture(PixelFormat::RGB24, frame.width, frame.height);
    std::fill(grey.pixels.begin(), grey.pixels.end(), uint8_t(90));
    writePng(path("grey.png"), grey);

    // Under Wine the module's names follow the process's locale, in which prismend.exe
    // cannot learn the identifiers that calibrate and apply name the filter by.
    const bool german = !hosttest::tool().windows;
    // The same option goes to both commands, so that apply looks for the names under which
    // calibrate wrote the settings.
    const std::string lang = german ? " --lang de" : "";
    ASSERT_EQ(run("calibrate lens" + inputs + " " + path("grey.png") + lang + " -o " + path("lens.txt") +
                  " --report " + path("report.png")),
              0)
        << err;
    const size_t skipped = out.find("grey.png");
    ASSERT_NE(skipped, std::string::npos) << out;
    EXPECT_NE(out.substr(skipped, out.find('\n', skipped) - skipped).find("no board of 10x7 squares found: skipped"),
              std::string::npos)
        << out;
    // The true XOffset is 0.1; matching the digits 0.09 accepts an estimate from 0.09 up to just
    // under 0.1.
    EXPECT_NE(out.find("Strength 45, XOffset 0.09"), std::string::npos) << out;
    EXPECT_NE(out.find("(crop: "), std::string::npos) << out;
    EXPECT_NE(out.find("% of the picture lost"), std::string::npos) << out;
    EXPECT_NE(out.find("coverage: the boards reach "), std::string::npos) << out;
    EXPECT_NE(out.find("(the same 3 picture(s) before and after)"), std::string::npos) << out;
    const std::string settings = read(path("lens.txt"));
    EXPECT_NE(settings.find(german ? "_MinStärke\nLONG\n-64\n" : "_MinStrength\nLONG\n-64\n"), std::string::npos)
        << settings;
    // The value tells this entry from the _Min one, whose name may end in the same word but which
    // holds -64.
    EXPECT_NE(settings.find("Strength\nLONG\n45\n"), std::string::npos) << settings;
    const Picture report = readPng(path("report.png"));
    EXPECT_EQ(report.width, 8 + 2 * (480 + 8));

    ASSERT_EQ(run("apply PerspectiveDistortion" + lang + " --settings " + path("lens.txt") + " " + path("view0.png") +
                  " -o " + path("fixed.png")),
              0)
        << err;
    const std::optional<BoardCorners> corners = findBoardCorners(readPng(path("fixed.png")), BoardSize{});
    EXPECT_TRUE(corners);

    EXPECT_EQ(run("calibrate lens " + path("grey.png")), 2);
    EXPECT_NE(err.find("no picture shows a chessboard of 10x7 squares"), std::string::npos) << err;
}

// Gives four pictures of which two are usable, and expects a reason for each skipped one and
// success from the rest. A picture of another size is different: it stops the run with status 2
// and no settings file.
TEST_F(CalibrateCommand, LensSaysWhyPicturesAreSkippedAndRefusesMixedSizes)
{
    const cv::Size frame(640, 480);
    const LensSettings truth{40, 0, 0};
    writePng(path("view.png"),
             scenes::boardThroughFilterModel(frame, BoardSize{}, {{320, 240}, 46, 0.02}, truth, {0.8, 2.0, 1}));
    writePng(path("corner.png"),
             scenes::boardThroughFilterModel(frame, BoardSize{}, {{200, 150}, 24, 0.1}, truth, {0.8, 2.0, 2}));
    writePng(path("cut.png"),
             scenes::boardThroughFilterModel(frame, BoardSize{}, {{120, 240}, 50, 0.05}, truth, {0.8, 2.0, 3}));
    // This board has 8x6 squares, while the command below gives no --board and so expects 10x7.
    writePng(path("small.png"),
             scenes::boardThroughFilterModel(frame, BoardSize{8, 6}, {{320, 240}, 50, 0.05}, truth, {0.8, 2.0, 4}));
    ASSERT_EQ(run("calibrate lens " + path("view.png") + " " + path("corner.png") + " " + path("cut.png") + " " +
                  path("small.png") + " -o " + path("lens.txt")),
              0)
        << err;
    // Returns the output from the first mention of the name to the end of that line. An absent
    // name gives an empty string, so the expectation fails with the output shown instead of substr
    // throwing.
    const auto lineOf = [&](const std::string& name) {
        const size_t at = out.find(name);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("cut.png").find("board cut by the frame edge"), std::string::npos) << out;
    EXPECT_NE(lineOf("cut.png").find(": skipped"), std::string::npos) << out;
    EXPECT_NE(lineOf("small.png").find("the board has 8x6 squares, not 10x7 (--board): skipped"), std::string::npos)
        << out;
    EXPECT_NE(out.find("(the same 2 picture(s) before and after)"), std::string::npos) << out;
    // The two boards cover one side of the frame only.
    EXPECT_NE(err.find("prismend: warning: the boards reach "), std::string::npos) << err;

    writePng(path("other.png"),
             scenes::boardThroughFilterModel({800, 600}, BoardSize{}, {{400, 300}, 50, 0}, truth, {}));
    EXPECT_EQ(run("calibrate lens " + path("view.png") + " " + path("other.png") + " -o " + path("no.txt")), 2);
    EXPECT_NE(err.find("other.png is 800x600, view.png 640x480"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("no.txt")));
}

// Checks the vignetting calibration on a flat field, with and without an output file, and then two
// pictures it must refuse: one saturated, one not flat. Both refusals give status 2 and write no
// settings.
TEST_F(CalibrateCommand, VignettingSettingsAndRefusals)
{
    const cv::Size size(480, 270);
    writePng(path("flat.png"), scenes::flatField(size, PixelFormat::Y16, 0.7, scenes::cos4Falloff(32), {0, 150, 1}));
    ASSERT_EQ(run("calibrate vignetting " + path("flat.png") + " -o " + path("vignetting.txt") + " --report " +
                  path("profile.png")),
              0)
        << err;
    // Matching up to the decimal point only asks for a ratio below 1, not for a given quality.
    EXPECT_NE(out.find("after:  std/mean 0."), std::string::npos) << out;
    EXPECT_NE(read(path("vignetting.txt")).find("Amount\nFLOAT\n0."), std::string::npos);
    EXPECT_EQ(readPng(path("profile.png")).width, 720);

    // Without -o the figures go to stderr and stdout holds the settings text alone.
    ASSERT_EQ(run("calibrate vignetting " + path("flat.png")), 0) << err;
    // Equality with the file from the first run also requires that the same picture gives the same
    // settings text twice.
    EXPECT_EQ(out, read(path("vignetting.txt")));
    EXPECT_NE(err.find("after:  std/mean 0."), std::string::npos) << err;

    writePng(path("bright.png"), scenes::flatField(size, PixelFormat::Y800, 1.5, scenes::cos4Falloff(32), {}));
    EXPECT_EQ(run("calibrate vignetting " + path("bright.png") + " -o " + path("no.txt")), 2);
    EXPECT_NE(err.find("bright.png is saturated"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("no.txt")));

    writePng(path("board.png"),
             scenes::boardThroughFilterModel(size, BoardSize{}, {{240, 135}, 24, 0.1}, {}, {0.8, 2.0, 1}));
    EXPECT_EQ(run("calibrate vignetting " + path("board.png") + " -o " + path("no.txt")), 2);
    EXPECT_NE(err.find("board.png is no flat field"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("no.txt")));
}

// One command line whose outputs collide with an input or with each other, and the text stderr
// must hold.
struct OutputCase {
    const char* name;
    std::string arguments; // {f} is the test's folder
    const char* message;
};

// Some cases reach the same file by another spelling, so comparing the path strings would miss
// them: with a folder /tmp/t, the last one names /tmp/t/x and /tmp/t/../t/x.
const OutputCase outputCases[] = {
    {"SettingsOverTheInput", "calibrate vignetting {f}/a.png -o {f}/a.png", "it is the input"},
    {"ReportOverTheInput", "calibrate vignetting {f}/a.png --report {f}/./a.png", "it is the input"},
    {"SettingsOverTheLastOfSeveral", "calibrate lens {f}/a.png {f}/b.png {f}/c.png -o {f}/c.png", "it is the input"},
    {"SettingsAndReportInOneFile", "calibrate vignetting {f}/a.png -o {f}/x --report {f}/x", "it is also the output"},
    {"SettingsAndReportInOneFileBySpelling",
     "calibrate vignetting {f}/a.png -o {f}/x --report {f}/../" + std::string("{n}/x"), "it is also the output"},
};

// Shows by what is left behind that the refusal comes first: stdout is empty, the inputs keep
// their bytes and x does not appear.
TEST_F(CalibrateCommand, OutputsThatAreInputsOrEachOtherAreRefusedBeforeReading)
{
    const cv::Size size(160, 90);
    for (const char* name : {"a.png", "b.png", "c.png"})
        writePng(path(name), scenes::flatField(size, PixelFormat::Y16, 0.7, scenes::cos4Falloff(32), {0, 150, 1}));
    // The three pictures are made with the same arguments, so the bytes of a.png serve as the
    // reference for all of them.
    const std::string picture = read(path("a.png"));
    for (const OutputCase& c : outputCases) {
        std::string arguments = c.arguments;
        // Replaces each occurrence by searching from the start again until the key is gone, which
        // ends only if the value does not contain its own key.
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{f}", folder.string()}, {"{n}", folder.filename().string()}})
            for (size_t at; (at = arguments.find(key)) != std::string::npos;)
                arguments.replace(at, key.size(), value);
        EXPECT_EQ(run(arguments), 2) << c.name << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(out, "") << c.name << ": nothing measured";
        for (const char* name : {"a.png", "b.png", "c.png"})
            EXPECT_EQ(read(path(name)), picture) << c.name << ": " << name;
        EXPECT_FALSE(fs::exists(path("x"))) << c.name;
    }
}

} // namespace
