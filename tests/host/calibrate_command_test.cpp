// prismend calibrate and chart --board run as a user runs them, on pictures of known
// truth written to files.
#include "host/calibrate/board_corners.h"
#include "host/pictures/posix/png_io.h"
#include "tests/host/calibration_scenes.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace prismend;

namespace {

class CalibrateCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
            ("prismend_calibrate_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // prismend with these arguments (no blanks in them); its exit status, stdout and
    // stderr.
    int run(const std::string& arguments)
    {
        const std::string command = std::string(PRISMEND_HOST_FILE) + " " + arguments + " >" + path("out.txt") + " 2>" +
            path("err.txt") + " </dev/null";
        const int status = std::system(command.c_str());
        out = read(path("out.txt"));
        err = read(path("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder;
    std::string out, err;
};

TEST_F(CalibrateCommand, ChartBoardIsFoundByTheDetector)
{
    ASSERT_EQ(run("chart " + path("board.png") + " --board 8x6 --size 800x600 --format y800"), 0) << err;
    const std::optional<BoardCorners> corners = findBoardCorners(readPng(path("board.png")), BoardSize{8, 6});
    ASSERT_TRUE(corners);
    EXPECT_EQ(corners->size(), 7u * 5u);

    EXPECT_EQ(run("chart " + path("bad.png") + " --board 8x1"), 2);
    EXPECT_NE(err.find("--board"), std::string::npos) << err;
    EXPECT_EQ(run("chart " + path("tiny.png") + " --board 40x40 --size 64x64"), 2);
    EXPECT_FALSE(fs::exists(path("tiny.png")));
}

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
    Picture grey = makePicture(PixelFormat::RGB24, 320, 240);
    std::fill(grey.pixels.begin(), grey.pixels.end(), uint8_t(90));
    writePng(path("grey.png"), grey);

    ASSERT_EQ(run("calibrate lens" + inputs + " " + path("grey.png") + " --lang de -o " + path("lens.txt") +
                  " --report " + path("report.png")),
              0)
        << err;
    const size_t skipped = out.find("grey.png");
    ASSERT_NE(skipped, std::string::npos) << out;
    EXPECT_NE(out.substr(skipped, out.find('\n', skipped) - skipped).find("no board of 10x7 squares found: skipped"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Strength 45, XOffset 0.09"), std::string::npos) << out;
    const std::string settings = read(path("lens.txt"));
    EXPECT_NE(settings.find("_MinStärke\nLONG\n-64\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Strength\nLONG\n45\n"), std::string::npos) << settings;
    const Picture report = readPng(path("report.png"));
    EXPECT_EQ(report.width, 8 + 2 * (480 + 8));

    ASSERT_EQ(run("apply PerspectiveDistortion --lang de --settings " + path("lens.txt") + " " + path("view0.png") +
                  " -o " + path("fixed.png")),
              0)
        << err;
    const std::optional<BoardCorners> corners = findBoardCorners(readPng(path("fixed.png")), BoardSize{});
    EXPECT_TRUE(corners);

    EXPECT_EQ(run("calibrate lens " + path("grey.png")), 2);
    EXPECT_NE(err.find("no picture shows a chessboard of 10x7 squares"), std::string::npos) << err;
}

TEST_F(CalibrateCommand, VignettingSettingsAndRefusals)
{
    const cv::Size size(480, 270);
    writePng(path("flat.png"), scenes::flatField(size, PixelFormat::Y16, 0.7, scenes::cos4Falloff(32), {0, 150, 1}));
    ASSERT_EQ(run("calibrate vignetting " + path("flat.png") + " -o " + path("vignetting.txt") + " --report " +
                  path("profile.png")),
              0)
        << err;
    EXPECT_NE(out.find("after:  std/mean 0."), std::string::npos) << out;
    EXPECT_NE(read(path("vignetting.txt")).find("Amount\nFLOAT\n0."), std::string::npos);
    EXPECT_EQ(readPng(path("profile.png")).width, 720);

    // Without -o the figures go to stderr and stdout holds the settings text alone.
    ASSERT_EQ(run("calibrate vignetting " + path("flat.png")), 0) << err;
    EXPECT_EQ(out, read(path("vignetting.txt")));
    EXPECT_NE(err.find("after:  std/mean 0."), std::string::npos) << err;

    writePng(path("bright.png"), scenes::flatField(size, PixelFormat::Y800, 1.5, scenes::cos4Falloff(32), {}));
    EXPECT_EQ(run("calibrate vignetting " + path("bright.png") + " -o " + path("no.txt")), 2);
    EXPECT_NE(err.find("bright.png is saturated"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("no.txt")));
}

} // namespace
