// prismend run as a child process on the built module, as a user runs it.
#include "filters/module_filter_rows.h"
#include "host/pictures/chart.h"
#include "platform/path_text.h"
#include "host/pictures/picture_files.h"
#include "host/pictures/posix/png_io.h"
#include "tests/host/camera_samples.h"
#include "tests/host/png_samples.h"
#include "tests/host/prismend_fixture.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>

namespace {

using namespace hosttest;

// --- Vignetting's gains on a flat picture -----------------------------------------

struct GainCase {
    // Turned into the gtest name with every character other than a letter or digit replaced by an
    // underscore, so two names that differ in punctuation alone would clash.
    const char* name;
    PixelFormat format;
    // One pixel's bytes in the order a frame holds them, so a Y16 value comes low byte first.
    std::vector<uint8_t> flatPixel;
    struct Probe {
        int32_t x, y;
        // The bytes wanted at (x, y). They may be fewer than a pixel has: the RGB32 case gives
        // three and leaves the fourth unchecked.
        std::vector<uint8_t> expected;
    };
    std::vector<Probe> probes;
};

// With the defaults on 640x480 the centre gain is 255, the corner (0, 0) 510, the
// corner (639, 479) 509, (0, 240) 463 and (320, 0) 378; a value v becomes v*g >> 8.
// clang-format off
const GainCase gainCases[] = {
    {"Y800 value 100", PixelFormat::Y800, {100},
     {{320, 240, {99}}, {0, 0, {199}}, {639, 479, {198}}, {0, 240, {180}}, {320, 0, {147}}}},
    {"Y800 value 200 saturates", PixelFormat::Y800, {200}, {{320, 240, {199}}, {0, 0, {255}}}},
    // 1000 = 0x03E8 little-endian; 996 = 0x03E4, 1992 = 0x07C8.
    {"Y16 value 1000", PixelFormat::Y16, {0xE8, 0x03}, {{320, 240, {0xE4, 0x03}}, {0, 0, {0xC8, 0x07}}}},
    {"RGB24 (10, 100, 200)", PixelFormat::RGB24, {10, 100, 200}, {{320, 240, {9, 99, 199}}, {0, 0, {19, 199, 255}}}},
    {"RGB32 (10, 100, 200, 255)", PixelFormat::RGB32, {10, 100, 200, 255},
     {{320, 240, {9, 99, 199}}, {0, 0, {19, 199, 255}}}},
};
// clang-format on

class VignettingGains : public Prismend, public ::testing::WithParamInterface<GainCase> {};

// Traces of the gain rule for value 100: 100 * 255 = 25500 and >> 8 gives 99 at the centre, 100 *
// 510 = 51000 gives 199 at the first corner, and 100 * 509 = 50900 gives 198 at the last. For
// value 200 the corner comes to 102000 >> 8 = 398, which is held at 255.
TEST_P(VignettingGains, FlatPictureWithDefaults)
{
    const GainCase& c = GetParam();
    const fs::path input = writePicture("flat.png", flat(c.format, 640, 480, c.flatPixel));
    succeed({"apply", "Vignetting", input, "-o", path("out.png")});
    const Picture result = prismend::readPng(path("out.png"));
    // Format and size are asserted before any pixel is fetched, since a probe such as (639, 479)
    // has no pixel in a smaller picture.
    ASSERT_EQ(result.format, c.format);
    ASSERT_EQ(result.width, 640);
    ASSERT_EQ(result.height, 480);
    for (const auto& probe : c.probes) {
        std::vector<uint8_t> got = pixelAt(result, probe.x, probe.y);
        got.resize(probe.expected.size()); // the fourth byte of RGB32 is the module's to choose
        EXPECT_EQ(got, probe.expected) << c.name << " at (" << probe.x << ", " << probe.y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, VignettingGains, ::testing::ValuesIn(gainCases), [](const auto& info) {
    std::string name = info.param.name;
    // "Y800 value 100" becomes Y800_value_100. The cast keeps isalnum within its domain, as a
    // plain char can be negative.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// --- Strength 0 and the chart -------------------------------------------------------

class EveryFormat : public Prismend, public ::testing::WithParamInterface<std::string> {};

// XOffset=0.3 is set along with Strength=0 to show that an offset has no effect of its own. Other
// tests rest on this identity when they use a run at Strength 0 to turn a file into a PNG.
TEST_P(EveryFormat, StrengthZeroLeavesThePictureByteIdentical)
{
    const std::string format = GetParam();
    succeed({"chart", path("chart.png"), "--size", "200x150", "--format", format});
    succeed({"apply", "PerspectiveDistortion", "-s", "Strength=0", "-s", "XOffset=0.3", path("chart.png"), "-o",
             path("out.png")});
    const Picture chart = prismend::readPng(path("chart.png"));
    const Picture result = prismend::readPng(path("out.png"));
    EXPECT_EQ(result.format, chart.format) << format;
    EXPECT_TRUE(result.pixels == chart.pixels) << format << ": the picture changed";
}

TEST_P(EveryFormat, ChartIsWrittenInTheFormatAsked)
{
    const std::string format = GetParam();
    // 321 is odd, so a row of y800 or rgb24 takes 321 or 963 bytes, no multiple of 4; wrongly
    // handled row padding would shift the pixels.
    succeed({"chart", path("chart.png"), "--size", "321x243", "--format", format});
    const Picture chart = prismend::readPng(path("chart.png"));
    EXPECT_STREQ(prismend::formatName(chart.format),
                 format == "y800"        ? "Y800"
                     : format == "y16"   ? "Y16"
                     : format == "rgb24" ? "RGB24"
                                         : "RGB32");
    EXPECT_EQ(chart.width, 321);
    EXPECT_EQ(chart.height, 243);
    // makeChart runs here in the test process, so the file the child wrote is compared with a
    // chart that never went through a file.
    EXPECT_TRUE(chart.pixels == prismend::makeChart(chart.format, 321, 243).pixels) << format;
}

TEST_P(EveryFormat, TiffChartReadsBackAsTheChart)
{
    const std::string format = GetParam();
    if (tool().windows && format == "y16")
        GTEST_SKIP() << "Wine's TIFF encoder takes no 16-bit grey (that of Windows does); prismend.exe says so, exit 2";
    succeed({"chart", path("chart.tif"), "--size", "40x30", "--format", format});
    // PerspectiveDistortion at Strength 0 copies the frame, so this run only converts: the chart
    // goes from TIFF to PNG, and a difference would point to the writing or reading of the TIFF.
    succeed({"apply", "PerspectiveDistortion", "-s", "Strength=0", path("chart.tif"), "-o", path("out.png")});
    const Picture result = prismend::readPng(path("out.png"));
    EXPECT_TRUE(result.pixels == prismend::makeChart(result.format, 40, 30).pixels) << format;
    EXPECT_STREQ(prismend::formatName(result.format),
                 format == "y800"        ? "Y800"
                     : format == "y16"   ? "Y16"
                     : format == "rgb24" ? "RGB24"
                                         : "RGB32");
}

TEST_P(EveryFormat, CorrectionsChangeTheChartButNotItsCentre)
{
    const std::string format = GetParam();
    succeed({"chart", path("chart.png"), "--size", "640x480", "--format", format});
    const Picture chart = prismend::readPng(path("chart.png"));
    // Both signs are tried because they lead to different models, arctangent above 0 and cubic
    // below.
    for (const std::string strength : {"64", "-64"}) {
        succeed(
            {"apply", "PerspectiveDistortion", "-s", "Strength=" + strength, path("chart.png"), "-o", path("out.png")});
        const Picture result = prismend::readPng(path("out.png"));
        EXPECT_FALSE(result.pixels == chart.pixels) << format << " Strength " << strength;
        std::vector<uint8_t> centre = pixelAt(result, 320, 240), expected = pixelAt(chart, 320, 240);
        // At most three bytes are compared: one for y800, two for y16, three for both colour
        // formats. The fourth byte of rgb32 stays out, as in the gain test.
        centre.resize(std::min<size_t>(centre.size(), 3));
        expected.resize(centre.size());
        EXPECT_EQ(centre, expected) << format << " Strength " << strength << ": the centre is copied";
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, EveryFormat, ::testing::Values("y800", "y16", "rgb24", "rgb32"));

// Without --size the chart comes out at 640 x 480, which puts the centre lines at x = 320 and y =
// 240. The point (340, 20) is 20 pixels to the right of the upright one and as far below the top
// edge, and has to be plain grey.
TEST_F(Prismend, ChartHasLinesOnAnEvenGrey)
{
    succeed({"chart", path("chart.png"), "--format", "y800"});
    const Picture chart = prismend::readPng(path("chart.png"));
    ASSERT_EQ(chart.width, 640);
    ASSERT_EQ(chart.height, 480);
    EXPECT_EQ(pixelAt(chart, 320, 100)[0], 20) << "the vertical line through the centre";
    EXPECT_EQ(pixelAt(chart, 100, 240)[0], 20) << "the horizontal line through the centre";
    EXPECT_EQ(pixelAt(chart, 0, 0)[0], 20) << "the border";
    EXPECT_EQ(pixelAt(chart, 340, 20)[0], 118) << "the grey between the lines";
    EXPECT_EQ(pixelAt(chart, 620, 460)[0], 118) << "the grey between the lines";
}

// --- Settings -----------------------------------------------------------------------

TEST_F(Prismend, SettingsOfAFreshFilter)
{
    const std::string text = succeed({"settings", "Vignetting"});
    // Each parameter takes three lines: name, type and value. Vignetting lists its four parameters
    // first and their _Min and _Max companions afterwards, so the beginning of the text pins
    // names, order and defaults.
    const std::string fresh = "Amount\nFLOAT\n0.5\nPower\nFLOAT\n1\nInner Offset\nFLOAT\n0\nOuter Offset\nFLOAT\n0\n"
                              "_MinAmount\nFLOAT\n0\n_MaxAmount\nFLOAT\n1\n_MinPower\nFLOAT\n0.1\n";
    EXPECT_EQ(startOf(text, fresh), fresh);
    EXPECT_NE(text.find("_MaxOuter Offset\nFLOAT\n0.9\n"), std::string::npos) << text;

    // PerspectiveDistortion has the reverse order, companions before parameters, and spells a
    // companion with a blank, _MinX Offset, where the parameter is XOffset. The leading \n in the
    // search below ties Strength to the start of a line.
    const std::string perspective = succeed({"settings", "PerspectiveDistortion", "-s", "Strength=-20"});
    const std::string companions = "_MinStrength\nLONG\n-64\n_MaxStrength\nLONG\n128\n_MinX Offset\nFLOAT\n-0.5\n";
    EXPECT_EQ(startOf(perspective, companions), companions);
    EXPECT_NE(perspective.find("\nStrength\nLONG\n-20\nXOffset\nFLOAT\n0\n"), std::string::npos) << perspective;
}

struct SettingsCase {
    const char* filter;
    // Each is NAME=VALUE; the test puts a -s before every one.
    std::vector<std::string> values;
};

class SettingsRoundTrip : public Prismend, public ::testing::WithParamInterface<SettingsCase> {};

// Takes one set of values to a picture by three routes: directly by -s, through the saved settings
// text, and through the same text with CR LF line ends. All three pictures have to agree, and
// saving what was loaded has to give the same text again.
TEST_P(SettingsRoundTrip, SavedTextReproducesThePictures)
{
    const SettingsCase& c = GetParam();
    std::vector<std::string> assignments;
    for (const std::string& v : c.values)
        assignments.insert(assignments.end(), {"-s", v});
    succeed({"chart", path("chart.png"), "--size", "320x240"});

    std::vector<std::string> save = {"settings", c.filter};
    save.insert(save.end(), assignments.begin(), assignments.end());
    const std::string text = succeed(save);
    writeFile(path("saved.txt"), text);
    std::string crlf;
    for (char ch : text)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    writeFile(path("saved_crlf.txt"), crlf);

    std::vector<std::string> direct = {"apply", c.filter};
    direct.insert(direct.end(), assignments.begin(), assignments.end());
    direct.insert(direct.end(), {path("chart.png"), "-o", path("direct.png")});
    succeed(direct);
    succeed({"apply", c.filter, "--settings", path("saved.txt"), path("chart.png"), "-o", path("restored.png")});
    succeed({"apply", c.filter, "--settings", path("saved_crlf.txt"), path("chart.png"), "-o", path("crlf.png")});
    EXPECT_EQ(succeed({"settings", c.filter, "--settings", path("saved.txt")}), text) << "the text reads back as saved";

    const Picture chart = prismend::readPng(path("chart.png"));
    const Picture fromValues = prismend::readPng(path("direct.png"));
    // Guards the comparisons after it: if the values had no effect, every route would give the
    // unchanged chart and agree for the wrong reason.
    EXPECT_FALSE(fromValues.pixels == chart.pixels) << c.filter << ": the values change the picture";
    EXPECT_TRUE(prismend::readPng(path("restored.png")).pixels == fromValues.pixels) << c.filter;
    EXPECT_TRUE(prismend::readPng(path("crlf.png")).pixels == fromValues.pixels) << c.filter << " with CR LF lines";
}

// The index goes into the name because PerspectiveDistortion appears twice: the tests end in
// Vignetting0, PerspectiveDistortion1 and PerspectiveDistortion2.
INSTANTIATE_TEST_SUITE_P(
    Filters, SettingsRoundTrip,
    ::testing::Values(SettingsCase{"Vignetting", {"Amount=0.8", "Power=1.5", "Inner Offset=0.2", "Outer Offset=0.1"}},
                      SettingsCase{"PerspectiveDistortion", {"Strength=-40", "XOffset=0.25", "YOffset=-0.125"}},
                      SettingsCase{"PerspectiveDistortion", {"Strength=100"}}),
    [](const auto& info) { return std::string(info.param.filter) + std::to_string(info.index); });

TEST_F(Prismend, SettingsOverriddenByValues)
{
    // The file sets both parameters and -s only one. Amount turning 0.3 with Power still 1.5 shows
    // that -s overrides value by value, rather than discarding the file.
    writeFile(path("saved.txt"), succeed({"settings", "Vignetting", "-s", "Amount=0.8", "-s", "Power=1.5"}));
    const std::string text = succeed({"settings", "Vignetting", "--settings", path("saved.txt"), "-s", "Amount=0.3"});
    const std::string overridden = "Amount\nFLOAT\n0.3\nPower\nFLOAT\n1.5\n";
    EXPECT_EQ(startOf(text, overridden), overridden);
}

TEST_F(Prismend, ValuesOutsideTheirRangeGoToTheModuleWhenAllowed)
{
    // Two values beyond opposite ends: 1.5 above Amount's maximum comes back as 1, and 0 below
    // Power's minimum as 0.1. The run still exits 0, and the change is told on standard error.
    const RunResult clamped =
        run({"settings", "Vignetting", "--allow-out-of-range", "-s", "Amount=1.5", "-s", "Power=0"});
    EXPECT_EQ(clamped.status, 0) << clamped.err;
    const std::string bounds = "Amount\nFLOAT\n1\nPower\nFLOAT\n0.1\n";
    EXPECT_EQ(startOf(clamped.out, bounds), bounds);
    EXPECT_NE(clamped.err.find("Amount reads 1, not 1.5 as asked: the filter keeps it within its range, 0 to 1\n"),
              std::string::npos)
        << clamped.err;
    EXPECT_NE(clamped.err.find("Power reads 0.1, not 0 as asked: the filter keeps it within its range, 0.1 to 1.95\n"),
              std::string::npos)
        << clamped.err;

    // Strength 2.5 becomes 2, where rounding half up would give 3. XOffset=3 lies far outside -0.5
    // to 0.5 yet is kept.
    const RunResult rounded =
        run({"settings", "PerspectiveDistortion", "-s", "Strength=2.5", "-s", "XOffset=3", "--allow-out-of-range"});
    EXPECT_EQ(rounded.status, 0) << rounded.err;
    EXPECT_NE(rounded.out.find("\nStrength\nLONG\n2\nXOffset\nFLOAT\n3\n"), std::string::npos)
        << "2.5 rounds half to even; offsets are not clamped\n"
        << rounded.out;
    // The whole error text is compared, so a note about XOffset, which reads back as asked, would
    // fail the test.
    EXPECT_EQ(rounded.err, "prismend: note: Strength reads 2, not 2.5 as asked: rounded to an integer\n");
}

// --- Listing and languages ----------------------------------------------------------

std::string collapsedBlanks(const std::string& text) { return std::regex_replace(text, std::regex(" +"), " "); }

// What `list` prints for the module's list of filters in a language of the string table:
// the display names in the factory's order, each with its identifier where that differs.
std::string expectedList(const std::string& language, bool identifiers = true)
{
    // Finds the language's column in the string table. The search has no end of its own, so
    // callers must pass a language that the table holds.
    int index = 0;
    while (module_filters::languages[index] != language)
        ++index;
    std::vector<std::u16string> names;
    std::vector<std::string> lines;
    for (const module_filters::Row& row : module_filters::rows)
        names.push_back(row.names[index]);
    // Indexes are sorted instead of names, so each name can still be paired with its row's
    // identifier. The order is that of UTF-16 code units, not of a dictionary.
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::string text;
    for (size_t i : order) {
        // The cast relies on WCHAR being a 16-bit unit like char16_t; narrow then gives the bytes
        // that the program's output is compared with.
        const std::string name = narrow(reinterpret_cast<const WCHAR*>(names[i].c_str()));
        const std::string id = module_filters::rows[i].className;
        // In English this gives "Perspective Distortion (PerspectiveDistortion)" but plain
        // "Vignetting", whose display name and identifier are the same. With identifiers false the
        // brackets are left out throughout.
        text += name + (identifiers && id != name ? " (" + id + ")" : "") + "\n";
    }
    return text;
}

// The same names as an error message lists them: "A", "B" (Identifier) and "C".
std::string quotedList(const std::string& language, bool identifiers = true)
{
    // Two lists of the same filters are read in step, one with bare names and one with
    // identifiers. Each line of the second starts with the name from the first, so what follows
    // name.size() is either empty or the bracketed identifier, which goes outside the quotes.
    std::istringstream lines(expectedList(language, false)), withIds(expectedList(language, identifiers));
    std::vector<std::string> items;
    for (std::string name, line; std::getline(lines, name) && std::getline(withIds, line);)
        items.push_back("\"" + name + "\"" + line.substr(name.size()));
    std::string text;
    // The first item gets no separator, the last " and ", those between ", ". Two filters thus
    // read "A" and "B", and a single one stands alone because the test for the first comes first.
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

TEST_F(Prismend, ListsFiltersWithTheirParameters)
{
    EXPECT_EQ(succeed({"list"}), expectedList("en"));
    // Runs of blanks are reduced to one, so the texts below do not depend on the width of the
    // columns.
    const std::string params = collapsedBlanks(succeed({"list", "--params"}));
    std::string filterLines;
    std::istringstream lines(params);
    // Parameter lines are indented and filter lines are not, which is how the filters are picked
    // out. The result must equal the plain listing: --params adds lines without changing the
    // others.
    for (std::string line; std::getline(lines, line);)
        if (line[0] != ' ')
            filterLines += line + "\n";
    EXPECT_EQ(filterLines, expectedList("en"));
    // The whole message is compared here; the error table further down leaves the list of names
    // open.
    EXPECT_EQ(run({"settings", "Blur"}).err,
              "prismend: unknown filter \"Blur\"; the filters are " + quotedList("en") + "\n");
    for (const char* block :
         {"Perspective Distortion (PerspectiveDistortion)\n"
          " Strength long 0 -64 to 128 0 leaves the frame; above 0 straightens barrel distortion (arctangent "
          "model), below 0 pincushion distortion (cubic model), more the further from 0\n"
          " XOffset float 0 -0.5 to 0.5 moves the centre of the correction right (above 0) or left, in quarters "
          "of the frame width\n"
          " YOffset float 0 -0.5 to 0.5 moves the centre of the correction down (above 0) or up, in quarters of "
          "the frame height\n",
          "Vignetting\n"
          " Amount float 0.5 0 to 1 how much the rim is brightened: its light is taken as 1 - Amount of the "
          "centre's (0 leaves the frame)\n"
          " Power float 1 0.1 to 1.95 exponent of the fall-off: above 1 the gain rises sooner beyond the inner "
          "radius, below 1 later\n"
          " Inner Offset float 0 0 to 0.9 share of the half-diagonal around the centre that is left as it is\n"
          " Outer Offset float 0 0 to 0.9 share of the half-diagonal inside the corners that gets the full "
          "gain\n"})
        EXPECT_NE(params.find(block), std::string::npos) << block << "in\n" << params;
}

struct LanguageCase {
    const char* language;
    // This name and the next are written as prismend prints them, and are also handed back to it
    // as arguments.
    const char* vignettingName;
    const char* amountName;
};

const LanguageCase languageCases[] = {
    {"de", "Vignettierung", "Stärke"},   {"en", "Vignetting", "Amount"},         {"fr", "Vignettage", "Quantité"},
    {"ja", "ケラレ", "範囲"}, {"ru", "Виньетирование", "Величина"},
};

class Languages : public Prismend, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Languages, NamesFollowTheStringTable)
{
    const LanguageCase& c = GetParam();
    EXPECT_EQ(succeed({"list", "--lang", c.language}), expectedList(c.language)) << c.language;
    EXPECT_EQ(succeed({"--lang", c.language, "list"}), expectedList(c.language)) << c.language << " before the command";

    const std::string params = succeed({"list", "--params", "--lang", c.language});
    // The line break and two blanks before the name and the blank after it make sure that a whole
    // name matches, not part of a longer one.
    EXPECT_NE(params.find(std::string("\n  ") + c.amountName + " "), std::string::npos) << params;
    const std::string text = succeed({"settings", c.vignettingName, "--lang", c.language});
    // The first line of a settings text is the name of the first parameter, which for Vignetting
    // is Amount in the chosen language.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.amountName) << c.language;
}

// The same picture is made by local names, by English names under the same --lang, and without
// --lang as reference. Writing "vignetting" in lower case shows too that the filter is found
// whatever the case of its letters.
TEST_P(Languages, FiltersAndParametersByLocalOrEnglishNames)
{
    const LanguageCase& c = GetParam();
    succeed({"chart", path("chart.png"), "--size", "160x120"});
    succeed({"apply", "--lang", c.language, c.vignettingName, "-s", std::string(c.amountName) + "=0.9",
             path("chart.png"), "-o", path("local.png")});
    succeed({"apply", "--lang", c.language, "vignetting", "-s", "Amount=0.9", path("chart.png"), "-o",
             path("english.png")});
    succeed({"apply", "Vignetting", "-s", "Amount=0.9", path("chart.png"), "-o", path("reference.png")});
    const Picture reference = prismend::readPng(path("reference.png"));
    EXPECT_TRUE(prismend::readPng(path("local.png")).pixels == reference.pixels) << c.language;
    EXPECT_TRUE(prismend::readPng(path("english.png")).pixels == reference.pixels) << c.language;
}

TEST_F(Prismend, LocalNamesServeWhenTheEnglishOnesCannotBeLearnt)
{
    if (tool().windows)
        GTEST_SKIP() << "Wine gives a Windows program the temporary folder of the prefix's registry, whatever "
                        "TMPDIR, TMP or TEMP say, so it cannot be taken away";
    // The English names come from a temporary copy of the module; without a temporary
    // folder there is none.
    const std::vector<std::string> noTemporaryFolder = {"TMPDIR=" + path("missing").string()};
    // TMPDIR points to a folder that this test never makes. Listing still succeeds and prints
    // identifiers, and the lack of English names is only a note on standard error.
    const RunResult listed = run({"list", "--lang", "de"}, noTemporaryFolder);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, expectedList("de", true)) << "the identifiers need no English names";
    EXPECT_NE(listed.err.find("prismend: note: the English names are not known: "), std::string::npos) << listed.err;

    const RunResult settings =
        run({"settings", "Vignettierung", "--lang", "de", "-s", "Stärke=0.8"}, noTemporaryFolder);
    EXPECT_EQ(settings.status, 0) << settings.err;
    EXPECT_EQ(startOf(settings.out, "Stärke\nFLOAT\n0.8\n"), "Stärke\nFLOAT\n0.8\n");
    writePicture("io/grey.png", flat(PixelFormat::Y800, 32, 24, {90}));
    // Identifiers are found without the English names, in either case of letters, and without the
    // note: an empty error text means that the run had no need to look for them.
    for (const char* identifier : {"Vignetting", "perspectivedistortion"}) {
        const RunResult applied =
            run({"apply", identifier, "--lang", "de", path("io/grey.png"), "-o", path("out.png")}, noTemporaryFolder);
        EXPECT_EQ(applied.status, 0) << identifier << ": " << applied.err;
        EXPECT_EQ(applied.err, "") << identifier << ": found without the English names";
    }
    // "Perspective Distortion" is the English display name, not an identifier, so with English
    // unknown it matches nothing and the run ends with 2. The identifier, without the blank, was
    // accepted just above.
    const RunResult english = run({"settings", "Perspective Distortion", "--lang", "de"}, noTemporaryFolder);
    EXPECT_EQ(english.status, 2);
    EXPECT_NE(english.err.find("unknown filter \"Perspective Distortion\"; the filters are " + quotedList("de", true)),
              std::string::npos)
        << english.err;
}

TEST_F(Prismend, NamesInForceNeedNoSecondLoadOfTheModule)
{
    if (tool().windows)
        GTEST_SKIP() << "Wine gives a Windows program the temporary folder of the prefix's registry, whatever "
                        "TMPDIR, TMP or TEMP say, so it cannot be taken away";
    // Without a temporary folder a second load cannot be made, and would say so.
    const std::vector<std::string> noTemporaryFolder = {"TMPDIR=" + path("missing").string()};
    writePicture("io/grey.png", flat(PixelFormat::Y800, 32, 24, {90}));
    const RunResult local = run(
        {"apply", "--lang", "de", "Vignettierung", "-s", "Stärke=0.8", path("io/grey.png"), "-o", path("local.png")},
        noTemporaryFolder);
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.err, "") << "local names are found without the English ones";
    // Here LANGUAGE=en chooses the language instead of --lang, so the choice by environment is
    // covered as well.
    const RunResult english =
        run({"settings", "Vignetting", "-s", "Amount=0.8"}, {"LANGUAGE=en", "TMPDIR=" + path("missing").string()});
    EXPECT_EQ(english.status, 0) << english.err;
    EXPECT_EQ(english.err, "") << "English in force is known to be English";
}

INSTANTIATE_TEST_SUITE_P(StringTable, Languages, ::testing::ValuesIn(languageCases),
                         [](const auto& info) { return std::string(info.param.language); });

// The environment of a run in the locale of a language of the string table ("C" and
// "en" the C locale), the locale alone choosing it.
std::vector<std::string> localeOf(const std::string& language)
{
    // The lookup by at() throws for a language that is not listed, so a new language in a test
    // needs its locale here.
    static const std::map<std::string, std::string> locales = {{"C", "C.UTF-8"},      {"de", "de_DE.UTF-8"},
                                                               {"en", "C.UTF-8"},     {"fr", "fr_FR.UTF-8"},
                                                               {"ja", "ja_JP.UTF-8"}, {"ru", "ru_RU.UTF-8"}};
    // LC_ALL outranks LC_MESSAGES and LANG, but GNU gettext can put LANGUAGE before it. Clearing
    // the other three keeps a value inherited from the caller's environment from deciding.
    return {"LC_ALL=" + locales.at(language), "LANGUAGE=", "LC_MESSAGES=", "LANG="};
}

// Filters by identifier and parameters by English name, whatever the locale.
const std::vector<std::string> filterSettings[] = {
    {"Vignetting", "-s", "Amount=0.8", "-s", "power=0.5", "-s", "Inner Offset=0.25"},
    {"PerspectiveDistortion", "-s", "Strength=30", "-s", "XOffset=0.125"},
};

struct SettingsLanguageCase {
    const char* text; // the language the settings text is written in
    const char* run;  // the locale's language when it is restored
};

// Text and locale differ in every pair, so the restoring run has to deal with a text that was not
// written under its own language. C appears only on the restoring side, where it stands for
// English names.
const SettingsLanguageCase settingsLanguageCases[] = {
    {"ja", "de"}, {"ru", "de"}, {"ja", "C"},  {"ru", "C"},  {"de", "C"},
    {"fr", "ja"}, {"en", "ru"}, {"de", "fr"}, {"ja", "ru"}, {"ru", "ja"},
};

class SettingsLanguages : public Prismend, public ::testing::WithParamInterface<SettingsLanguageCase> {};

// The settings are written under one locale and read back under another. The expected text comes
// from a further run with the same -s arguments under the restoring locale, so the restored text
// must have its names in that language while the values stay.
TEST_P(SettingsLanguages, TextOfAnyLanguageRestoresUnderAnyLocale)
{
    const SettingsLanguageCase& c = GetParam();
    for (const std::vector<std::string>& setting : filterSettings) {
        std::vector<std::string> settings = {"settings"};
        settings.insert(settings.end(), setting.begin(), setting.end());
        const RunResult written = run(settings, localeOf(c.text));
        ASSERT_EQ(written.status, 0) << setting[0] << " under " << c.text << ": " << written.err;
        EXPECT_EQ(written.err, "") << setting[0] << " under " << c.text;
        writeFile(path("written.txt"), written.out);
        const RunResult expected = run(settings, localeOf(c.run));
        ASSERT_EQ(expected.status, 0) << setting[0] << " under " << c.run << ": " << expected.err;

        const RunResult restored =
            run({"settings", setting[0], "--settings", path("written.txt").string()}, localeOf(c.run));
        EXPECT_EQ(restored.status, 0) << setting[0] << " in " << c.text << " under " << c.run << ": " << restored.err;
        EXPECT_EQ(restored.err, "") << setting[0] << " in " << c.text << " under " << c.run;
        EXPECT_EQ(restored.out, expected.out) << setting[0] << " in " << c.text << " under " << c.run;
    }
}

INSTANTIATE_TEST_SUITE_P(TextAndLocale, SettingsLanguages, ::testing::ValuesIn(settingsLanguageCases),
                         [](const auto& info) { return std::string(info.param.text) + "_under_" + info.param.run; });

TEST_F(Prismend, FiltersByIdentifierAndParametersByEnglishNameUnderEveryLocale)
{
    succeed({"chart", path("chart.png"), "--size", "96x64"});
    // The second and third entries ask for the same correction, by display name and by identifier,
    // with parameter names in differing case. They share one reference, so their pictures have to
    // be identical too.
    const std::vector<std::vector<std::string>> named = {
        {"Vignetting", "-s", "Amount=0.9", "-s", "Outer Offset=0.3"},
        {"Perspective Distortion", "-s", "strength=40", "-s", "XOffset=0.1"},
        {"perspectivedistortion", "-s", "Strength=40", "-s", "xoffset=0.1"},
    };
    for (const char* locale : {"C", "de", "fr", "ja", "ru"})
        for (size_t i = 0; i < named.size(); ++i) {
            std::vector<std::string> args = {"apply"};
            args.insert(args.end(), named[i].begin(), named[i].end());
            args.insert(args.end(), {path("chart.png").string(), "-o", path("out.png").string()});
            const RunResult r = run(args, localeOf(locale));
            ASSERT_EQ(r.status, 0) << named[i][0] << " under " << locale << ": " << r.err;
            EXPECT_EQ(r.err, "") << named[i][0] << " under " << locale;
            // The first run of each correction, under C, becomes the reference; later ones are
            // compared with it byte by byte. Of 5 x 3 = 15 runs, two make a reference and 13 are
            // compared.
            const fs::path reference = path(i == 0 ? "vignetting.png" : "perspective.png");
            if (!fs::exists(reference))
                fs::copy_file(path("out.png"), reference);
            else
                EXPECT_TRUE(readFile(path("out.png")) == readFile(reference)) << named[i][0] << " under " << locale;
        }
}

TEST_F(Prismend, SettingsTextOfNoLanguageIsRefused)
{
    // Names of no parameter in any language, and the other filter's text.
    writeFile(path("unknown.txt"), "Radius\nFLOAT\n0.5\nBlur\nLONG\n3\n");
    // This text is valid for Vignetting and is refused only because it is given to
    // PerspectiveDistortion.
    writeFile(path("other.txt"), succeed({"settings", "Vignetting", "-s", "Amount=0.8"}));
    for (const char* locale : {"C", "de", "ja"}) {
        const RunResult unknown = run({"settings", "Vignetting", "--settings", path("unknown.txt")}, localeOf(locale));
        EXPECT_EQ(unknown.status, 2) << locale << ": " << unknown.err;
        // The message names the filter in the locale's language, while the list of languages in it
        // stays the same in every run.
        const std::string label = std::string(locale) == "C" ? "Vignetting"
            : std::string(locale) == "de"                    ? "Vignettierung"
                                                             : "ケラレ";
        EXPECT_EQ(unknown.err,
                  "prismend: " + path("unknown.txt").string() + " names no parameter of " + label +
                      " in any of the module's languages (de, en, fr, ja and ru)\n")
            << locale;
        const RunResult other =
            run({"settings", "PerspectiveDistortion", "--settings", path("other.txt")}, localeOf(locale));
        EXPECT_EQ(other.status, 2) << locale << ": " << other.err;
        EXPECT_NE(other.err.find(" names no parameter of "), std::string::npos) << locale << ": " << other.err;
    }
}

// --- Pictures in and out ------------------------------------------------------------

TEST_F(Prismend, SequenceIntoAFolder)
{
    std::vector<std::string> args = {"apply", "Vignetting", "-s", "Power=0.5"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "frame" + std::to_string(i) + ".png";
        // Greys of 60, 100 and 140 make each frame distinct, so a result stored under the wrong
        // name would show.
        writePicture("io/" + name, flat(PixelFormat::Y800, 64, 48, {uint8_t(60 + 40 * i)}));
        args.push_back(path("io/" + name));
    }
    // The folder does not exist and its name has no closing slash: with several inputs it is
    // created all the same.
    args.insert(args.end(), {"-o", path("sequence")});
    const RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when stderr is no terminal";
    ASSERT_EQ(filesIn(path("sequence")), (std::vector<std::string>{"frame0.png", "frame1.png", "frame2.png"}));
    for (int i = 0; i < 3; ++i) {
        const std::string name = "frame" + std::to_string(i) + ".png";
        // Each frame is run again alone with the same setting. Equal pixels show that nothing
        // carries over from one frame of a sequence to the next.
        succeed({"apply", "Vignetting", "-s", "Power=0.5", path("io/" + name), "-o", path("single.png")});
        EXPECT_TRUE(prismend::readPng(path("sequence/" + name)).pixels == prismend::readPng(path("single.png")).pixels)
            << name << " in a sequence and alone";
    }
}

TEST_F(Prismend, OneInputIntoAnExistingFolder)
{
    writePicture("io/grey.png", flat(PixelFormat::Y800, 32, 32, {50}));
    fs::create_directory(path("results"));
    // With an existing folder the closing slash is not needed for a single input.
    succeed({"apply", "Vignetting", path("io/grey.png"), "-o", path("results")});
    EXPECT_EQ(filesIn(path("results")), std::vector<std::string>{"grey.png"});
}

TEST_F(Prismend, PalettePicturesAreReadAsRgb)
{
    // A 4-bit palette picture of 3 x 2 pixels: indexes 0 1 2 / 2 1 0.
    writeSample(path("palette.png"),
                {PNG_COLOR_TYPE_PALETTE, 4, 3, 2, {0x01, 0x20, 0x21, 0x00}, {255, 0, 0, 0, 128, 0, 10, 20, 30}});
    // Strength is 0 by default, so the frame passes unchanged and the output shows how the input
    // was read. Index 0 is 255 0 0 and comes out as 0 0 255; index 1 is 0 128 0 and reads the same
    // either way; index 2, 10 20 30, becomes 30 20 10. The half-byte that fills up each row is not
    // taken as a pixel.
    succeed({"apply", "PerspectiveDistortion", path("palette.png"), "-o", path("out.png")});
    const Picture result = prismend::readPng(path("out.png"));
    ASSERT_EQ(result.format, PixelFormat::RGB24);
    // Frames hold RGB24 as B G R.
    EXPECT_EQ(describe(result.pixels), "0 0 255 0 128 0 30 20 10 30 20 10 0 128 0 0 0 255 ");
}

TEST_F(Prismend, SixteenBitGreyKeepsItsPrecision)
{
    // Big-endian samples 0x0102, 0xFFFE.
    writeSample(path("grey16.png"), {PNG_COLOR_TYPE_GRAY, 16, 2, 1, {0x01, 0x02, 0xFF, 0xFE}, {}});
    succeed({"apply", "PerspectiveDistortion", path("grey16.png"), "-o", path("out.png")});
    const Picture result = prismend::readPng(path("out.png"));
    ASSERT_EQ(result.format, PixelFormat::Y16);
    // 0x0102 is 1, 2 in the file and 2, 1 in the frame; 0xFFFE becomes 254, 255.
    EXPECT_EQ(describe(result.pixels), "2 1 254 255 ") << "little-endian in the frame";
    // In a PNG the 8-byte signature, the IHDR chunk's 8-byte head and 4 bytes each of width and
    // height come first, so byte 24 is the bit depth and byte 25 the colour type: 16, and 0 for
    // grey. The length is given because the string holds a null byte.
    EXPECT_EQ(readFile(path("out.png")).substr(24, 2), std::string("\x10\x00", 2)) << "written as 16-bit grey";
}

TEST_F(Prismend, CameraPicturesInTiffOut)
{
    std::vector<uint8_t> rows;
    // Red and green stay fixed while blue climbs from 30 to 93 across the 64 columns.
    for (int i = 0; i < 64 * 48; ++i)
        rows.insert(rows.end(), {200, 100, uint8_t(30 + i % 64)});
    writeJpegSample(path("io/photo.jpg"), {3, 64, 48, rows});
    // The JPEG's pixels as the tool decodes them (JPEG decoders differ in the last bit),
    // as a PNG, which Strength 0 copies: the same frame, so the same result.
    succeed({"apply", "PerspectiveDistortion", "-s", "Strength=0", path("io/photo.jpg"), "-o", path("io/photo.png")});
    succeed({"apply", "Vignetting", path("io/photo.jpg"), "-o", path("out.tif")});
    succeed({"apply", "Vignetting", path("io/photo.png"), "-o", path("out.png")});
    // II marks little-endian byte order and the asterisk, 42, the TIFF format; the explicit length
    // keeps the closing null byte in the comparison.
    EXPECT_EQ(readFile(path("out.tif")).substr(0, 4), std::string("II*\0", 4)) << "the output name asks for TIFF";
    const Picture fromJpeg = prismend::readPicture(path("out.tif"));
    EXPECT_EQ(fromJpeg.format, PixelFormat::RGB24);
    EXPECT_TRUE(fromJpeg.pixels == prismend::readPng(path("out.png")).pixels);

    // The samples are handed over low byte first, 0x0102 and 0xFFFE, the same values as in the
    // 16-bit PNG test, and have to reach the result with the same bytes.
    writeTiffSample(path("io/scan.tif"), {PHOTOMETRIC_MINISBLACK, 16, 1, 2, 1, {2, 1, 0xFE, 0xFF}});
    succeed({"apply", "PerspectiveDistortion", path("io/scan.tif"), path("io/photo.jpg"), "-o", path("results")});
    // In a folder each result keeps its input's name and format, where the tool writes that
    // format for its kind: prismend.exe writes no 16-bit grey TIFF.
    const std::string scanned = tool().windows ? "scan.png" : "scan.tif";
    EXPECT_EQ(filesIn(path("results")), (std::vector<std::string>{"photo.jpg", scanned}));
    const Picture scan = prismend::readPicture(path("results/" + scanned));
    ASSERT_EQ(scan.format, PixelFormat::Y16);
    EXPECT_EQ(describe(scan.pixels), "2 1 254 255 ");
}

TEST_F(Prismend, SheetCaptionsEveryPicture)
{
    writePicture("io/dark.png", flat(PixelFormat::Y800, 40, 30, {10}));
    writeJpegSample(path("io/light.jpg"), {1, 40, 30, std::vector<uint8_t>(40 * 30, 200)});
    succeed(
        {"sheet", path("sheet.png"), path("io/dark.png"), path("io/light.jpg"), "--caption", "Vignetting, Amount 0.5"});
    succeed({"sheet", path("names.png"), path("io/dark.png"), path("io/light.jpg")});
    const Picture captioned = prismend::readPng(path("sheet.png")), named = prismend::readPng(path("names.png"));
    // Each picture takes 40 pixels and a gap of 8, after a margin of 8: 8 + 2 * 48 = 104. In
    // height the margin, the picture's 30 rows, an 11-row caption band and the lower margin make
    // 57.
    ASSERT_EQ(captioned.width, 8 + 2 * 48);
    ASSERT_EQ(captioned.height, 8 + 30 + 11 + 8) << "a caption band under the row";
    const auto band = [](const Picture& sheet, int32_t left) {
        std::vector<uint8_t> bytes;
        // The band begins under the margin and the picture, at row 8 + 30 = 38, and has 11 rows,
        // up to 48. One byte of the three per pixel is enough to tell text from background.
        for (int32_t y = 38; y < 49; ++y)
            for (int32_t x = left; x < left + 40; ++x)
                bytes.push_back(sheet.pixels[size_t(y) * sheet.lineBytes() + size_t(x) * 3]);
        return bytes;
    };
    // A band without text: 40 * 11 = 440 background bytes of value 40.
    const std::vector<uint8_t> empty(40 * 11, 40);
    EXPECT_NE(band(captioned, 8), empty) << "the given caption";
    // One caption for two pictures goes to the first. That its band differs from the file name's,
    // while the second picture's band is the same in both sheets, shows which picture took it.
    EXPECT_NE(band(captioned, 8), band(named, 8)) << "the given caption is not the file name";
    EXPECT_NE(band(named, 56), empty) << "the file name where no caption is given";
    EXPECT_EQ(band(captioned, 56), band(named, 56)) << "the second picture has its file name in both";
}

// File names in any script: folders, inputs, outputs and settings files, and the
// messages that name them, in UTF-8.
TEST_F(Prismend, FileNamesInAnyScript)
{
    using prismend::pathOf, prismend::textOf;
    const fs::path stage = folder / pathOf("Bühne"), results = folder / pathOf("Ausgabe-ü");
    fs::create_directories(stage);
    const fs::path street = stage / pathOf("Straße.png"), lens = folder / pathOf("レンズ.png");
    const fs::path settings = stage / pathOf("Einstellungen-ä.txt");
    prismend::writePng(street, flat(PixelFormat::RGB24, 40, 30, {10, 120, 200}));
    prismend::writePng(lens, flat(PixelFormat::Y16, 40, 30, {0x34, 0x12}));
    writeFile(settings, succeed({"settings", "Vignetting", "-s", "Amount=0.7"}));

    succeed({"apply", "Vignetting", "--settings", textOf(settings), textOf(street), textOf(lens), "-o",
             textOf(results) + "/"});
    // The second input is also run alone into a plainly named file, so that its result under the
    // Japanese name can be checked against one with an ASCII name.
    succeed({"apply", "Vignetting", "--settings", textOf(settings), textOf(lens), "-o", textOf(folder / "lens.png")});
    EXPECT_EQ(prismend::readPng(results / pathOf("Straße.png")).format, PixelFormat::RGB24);
    EXPECT_TRUE(prismend::readPng(results / pathOf("レンズ.png")).pixels ==
                prismend::readPng(folder / "lens.png").pixels);
    succeed({"sheet", textOf(stage / pathOf("シート.png")), textOf(street), textOf(lens)});
    EXPECT_TRUE(fs::is_regular_file(stage / pathOf("シート.png")));

    struct Refusal {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const std::string missing = textOf(stage / pathOf("fehlt-ü.png"));
    const std::string nowhere = textOf(folder / pathOf("nö"));
    // Each case puts a name with letters outside ASCII where the error message has to repeat it.
    // The messages are written out in full and compared exactly, so a name that came back in
    // another encoding or with replaced characters would fail.
    const Refusal refusals[] = {
        {"MissingInput",
         {"apply", "Vignetting", missing, "-o", textOf(folder / "x.png")},
         "prismend: cannot read " + missing + ": No such file or directory\n"},
        {"MissingFolder",
         {"apply", "Vignetting", textOf(lens), "-o", nowhere + "/x.png"},
         "prismend: cannot write " + nowhere + "/x.png: No such file or directory (there is no folder " + nowhere +
             ")\n"},
        {"MissingSettingsFile",
         {"settings", "Vignetting", "--settings", missing},
         "prismend: cannot read the settings file " + missing + ": No such file or directory\n"},
        {"InputAsOutput",
         {"apply", "Vignetting", textOf(lens), "-o", textOf(lens)},
         "prismend: cannot write " + textOf(lens) + ": it is the input " + textOf(lens) +
             ", which is never overwritten\n"},
    };
    for (const Refusal& c : refusals) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
    }
}

// --- Errors -------------------------------------------------------------------------

struct ErrorCase {
    // Used unchanged as the gtest name, so it may hold letters, digits and underscores only.
    const char* name;
    std::vector<std::string> args;        // {in} and {out} stand for the folder's files
    const char* message;                  // a regular expression the error output must match
    const char* windowsMessage = nullptr; // prismend.exe's, where the reason is its decoder's
};

// clang-format off
const ErrorCase errorCases[] = {
    {"UnknownFilter", {"apply", "Blur", "{good}", "-o", "{out}"},
     R"(prismend: unknown filter "Blur"; the filters are ".*"\n)"}, // every one: ListsFiltersWithTheirParameters
    {"UnknownFilterForSettings", {"settings", "Vignettierung"}, R"(unknown filter "Vignettierung"; the filters are)"},
    {"UnknownParameter", {"apply", "Vignetting", "-s", "Radius=3", "{good}", "-o", "{out}"},
     R"(Vignetting has no parameter "Radius"; its parameters are "Amount", "Power", "Inner Offset" and "Outer Offset")"},
    {"ParameterOfTheOtherFilter", {"settings", "PerspectiveDistortion", "-s", "Amount=1"},
     R"(Perspective Distortion has no parameter "Amount"; its parameters are "Strength", "XOffset" and "YOffset")"},
    {"AssignmentWithoutValue", {"settings", "Vignetting", "-s", "Amount"}, R"(-s "Amount": expected NAME=VALUE)"},
    {"ValueThatIsNoNumber", {"apply", "Vignetting", "-s", "Amount=abc", "{good}", "-o", "{out}"},
     R"(-s "Amount=abc": "abc" is not a number\n)"},
    {"MissingPicture", {"apply", "Vignetting", "{missing}", "-o", "{out}"},
     R"(cannot read \S*missing\.png: No such file or directory\n)"},
    {"FolderAsPicture", {"apply", "Vignetting", "{io}", "-o", "{out}"}, R"(cannot read \S*io: it is a folder)"},
    {"TextAsPicture", {"apply", "Vignetting", "{text}", "-o", "{out}"}, R"(cannot read \S*notes\.txt: not a PNG, JPEG or TIFF file)"},
    {"TruncatedJpeg", {"apply", "Vignetting", "{truncatedJpeg}", "-o", "{out}"},
     R"(cannot read \S*truncated\.jpg: Premature end of JPEG file\n)",
     R"(cannot read \S*truncated\.jpg: the Windows Imaging Component cannot decode it\n)"},
    {"TruncatedTiff", {"apply", "Vignetting", "{truncatedTiff}", "-o", "{out}"},
     R"(cannot read \S*truncated\.tif: not a readable TIFF file)",
     R"(cannot read \S*truncated\.tif: the Windows Imaging Component cannot decode it\n)"},
    {"TruncatedPicture", {"apply", "Vignetting", "{truncated}", "-o", "{out}"}, R"(cannot read \S*truncated\.png: )"},
    {"GreyWithAlpha", {"apply", "Vignetting", "{greyAlpha}", "-o", "{out}"},
     R"(cannot read \S*grey_alpha\.png: grey with alpha is not supported)"},
    {"SixteenBitColour", {"apply", "Vignetting", "{rgb16}", "-o", "{out}"},
     R"(cannot read \S*rgb16\.png: 16-bit colour is not supported)"},
    {"FourBitGrey", {"apply", "Vignetting", "{grey4}", "-o", "{out}"},
     R"(cannot read \S*grey4\.png: 4-bit grey is not supported)"},
    {"SequenceIntoAFile", {"apply", "Vignetting", "{good}", "{good}", "-o", "{text}"},
     R"(several inputs need a folder, and this is a file)"},
    {"SameNameTwiceInASequence", {"apply", "Vignetting", "{good}", "{good}", "-o", "{outFolder}"},
     R"(good\.png and \S*good\.png would both be written to)"},
    {"OutputIntoAMissingFolder", {"apply", "Vignetting", "{good}", "-o", "{missingFolder}"},
     R"(cannot write \S*nowhere/out\.png: No such file or directory)"},
    {"SettingsOfAnotherFilter", {"apply", "PerspectiveDistortion", "--settings", "{vignettingSettings}", "{good}", "-o", "{out}"},
     R"(\S*vignetting\.txt names no parameter of Perspective Distortion in any of the module's languages)"},
    {"MissingSettingsFile", {"settings", "Vignetting", "--settings", "{missing}"},
     R"(cannot read the settings file \S*missing\.png)"},
    {"UnknownLanguage", {"list", "--lang", "it"}, R"(--lang: it not in \{de,en,fr,ja,ru\})"},
    {"MissingModule", {"list", "--module", "{missing}"}, R"(cannot load the module \S*missing\.png: )"},
    {"PictureAsModule", {"list", "--module", "{good}"}, R"(cannot load the module \S*good\.png: )"},
    {"BadChartSize", {"chart", "{out}", "--size", "10x10"}, R"(--size "10x10": expected WIDTHxHEIGHT, each 16 to 16384)"},
    {"MoreCaptionsThanPictures", {"sheet", "{out}", "{good}", "--caption", "a", "--caption", "b"},
     R"(--caption: more captions \(2\) than pictures \(1\))"},
    {"BadChartFormat", {"chart", "{out}", "--format", "uyvy"}, R"(--format: uyvy not in)"},
    {"NoOutput", {"apply", "Vignetting", "{good}"}, R"(--output is required)"},
};
// clang-format on

class Errors : public Prismend, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Every input that a case names by a placeholder is made here, apart from those that must be
    // absent at the start: {missing}, {out}, {outFolder} and {missingFolder}.
    void SetUp() override
    {
        Prismend::SetUp();
        writePicture("io/good.png", flat(PixelFormat::Y800, 32, 24, {90}));
        writeFile(path("io/notes.txt"), "Amount\nFLOAT\n0.5\n");
        const std::string good = readFile(path("io/good.png"));
        writeFile(path("io/truncated.png"), good.substr(0, good.size() / 2));
        // Two pixels of grey and alpha, 8 bits each, make 4 bytes; the next picture is one pixel
        // of three 16-bit samples, 6 bytes; the last packs two 4-bit greys into one byte.
        writeSample(path("io/grey_alpha.png"), {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 1, {1, 2, 3, 4}, {}});
        writeSample(path("io/rgb16.png"), {PNG_COLOR_TYPE_RGB, 16, 1, 1, {1, 2, 3, 4, 5, 6}, {}});
        writeSample(path("io/grey4.png"), {PNG_COLOR_TYPE_GRAY, 4, 2, 1, {0x12}, {}});
        writeFile(path("io/vignetting.txt"), "Amount\nFLOAT\n0.8\n");
        writeJpegSample(path("io/truncated.jpg"), {1, 32, 24, std::vector<uint8_t>(32 * 24, 90)});
        writeTiffSample(path("io/truncated.tif"),
                        {PHOTOMETRIC_MINISBLACK, 8, 1, 32, 24, std::vector<uint8_t>(32 * 24, 90)});
        // Both files are first written whole and then again with the first half of their bytes, so
        // the beginning that tells the format is still there.
        for (const char* name : {"io/truncated.jpg", "io/truncated.tif"}) {
            const std::string whole = readFile(path(name));
            writeFile(path(name), whole.substr(0, whole.size() / 2));
        }
    }

    // Only a whole argument that equals a placeholder is replaced. Anything else, such as a
    // filter's name or an option, is returned as it came.
    std::string expand(const std::string& arg) const
    {
        // clang-format off
        static const std::map<std::string, std::string> files = {
            {"{good}", "io/good.png"},          {"{missing}", "io/missing.png"},
            {"{text}", "io/notes.txt"},         {"{truncated}", "io/truncated.png"},
            {"{greyAlpha}", "io/grey_alpha.png"}, {"{rgb16}", "io/rgb16.png"},
            {"{grey4}", "io/grey4.png"},        {"{out}", "out.png"},
            {"{outFolder}", "results"},         {"{missingFolder}", "nowhere/out.png"},
            {"{io}", "io"},                     {"{vignettingSettings}", "io/vignetting.txt"},
            {"{truncatedJpeg}", "io/truncated.jpg"}, {"{truncatedTiff}", "io/truncated.tif"},
        };
        // clang-format on
        const auto it = files.find(arg);
        return it == files.end() ? arg : path(it->second).string();
    }
};

TEST_P(Errors, ExitWithTwoAndTheReasonAndWriteNothing)
{
    const ErrorCase& c = GetParam();
    // The listing is taken after the set-up and before the run, so a difference found afterwards
    // is the run's doing.
    const std::vector<std::string> before = filesIn(path("io"));
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a));
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    // Cases without a Windows message use the common one on both systems.
    const char* message = tool().windows && c.windowsMessage ? c.windowsMessage : c.message;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(message))) << c.name << ": " << r.err;
    // Standard output must stay empty on failure, since it can also be where a picture is sent.
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(fs::exists(path("out.png"))) << c.name;
    EXPECT_FALSE(fs::exists(path("results"))) << c.name;
    EXPECT_EQ(filesIn(path("io")), before) << c.name << ": nothing written beside the inputs";
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"io"})) << c.name << ": no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Errors, ::testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prismend, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    if (tool().windows)
        GTEST_SKIP() << "a folder's POSIX permission bits are no Windows program's to see (Windows has access lists)";
    writePicture("io/grey.png", flat(PixelFormat::Y800, 32, 24, {90}));
    writeFile(path("io/out.png"), "the old contents");
    // Without write permission on io neither can a temporary be created there nor an entry
    // replaced, though its files can still be read.
    fs::permissions(path("io"), fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = run({"apply", "Vignetting", path("io/grey.png"), "-o", path("io/out.png")});
    // Restored before anything is checked or skipped, so that neither a failed check nor the skip
    // leaves behind a folder whose files cannot be removed.
    fs::permissions(path("io"), fs::perms::owner_all);
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write " + path("io/out.png").string() + ": Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(path("io/out.png")), "the old contents");
    EXPECT_EQ(filesIn(path("io")), (std::vector<std::string>{"grey.png", "out.png"}));
}

// Works as root too, which may write into read-only folders.
TEST_F(Prismend, FailedRenameLeavesTheOldEntryAndNoTemporary)
{
    writePicture("io/a.png", flat(PixelFormat::Y800, 16, 16, {90}));
    writePicture("io/b.png", flat(PixelFormat::Y800, 16, 16, {90}));
    // The second target is a folder that holds a file, which a rename cannot replace, not even as
    // root. The first target is free.
    fs::create_directories(path("results/b.png"));
    writeFile(path("results/b.png/kept.txt"), "kept");
    const RunResult r = run({"apply", "Vignetting", path("io/a.png"), path("io/b.png"), "-o", path("results")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write " + shownIn(path("results"), "b.png") + ": "), std::string::npos) << r.err;
    // b.png here is the folder made above. An a.png beside it would mean that the first result was
    // written before the second target was looked at.
    EXPECT_EQ(filesIn(path("results")), std::vector<std::string>{"b.png"})
        << "every target checked before any is written";
    EXPECT_EQ(readFile(path("results/b.png/kept.txt")), "kept");
}

TEST_F(Prismend, TruncatedPictureLateInASequenceStopsBeforeItsOutput)
{
    writePicture("io/a.png", flat(PixelFormat::Y800, 64, 48, {90}));
    const std::string whole = readFile(path("io/a.png"));
    // Twenty bytes take away the closing IEND chunk of 12 bytes and the end of the chunk before
    // it.
    writeFile(path("io/b.png"), whole.substr(0, whole.size() - 20)); // the header reads, the pixels do not
    const RunResult r = run({"apply", "Vignetting", path("io/a.png"), path("io/b.png"), "-o", path("results")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read " + path("io/b.png").string() + ": "), std::string::npos) << r.err;
    // Unlike a bad target, bad pixels come to light only when the picture's turn comes, so the
    // first result stays. The second must leave neither a partial file nor a temporary.
    EXPECT_EQ(filesIn(path("results")), std::vector<std::string>{"a.png"}) << "no temporary, no part of b.png";
}

} // namespace
