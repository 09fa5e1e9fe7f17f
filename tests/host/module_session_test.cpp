// The module session as a host of its own uses it, linking nothing of the tool: the
// module loaded, a filter found by its identifier, values set by English name, a frame
// through the filter object, one at a time or negotiated once for many, a settings text
// of another language, and the session's warnings in the host's own sink.
#include "host/session/errors.h"
#include "host/session/module_host.h"
#include "host/session/module_languages.h"
#include "host/session/notices.h"
#include "host/session/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace prismend;

struct Notice {
    NoticeKind kind;
    std::string text;
};

class ModuleSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setNoticeSink([this](NoticeKind kind, const std::string& text) { notices.push_back({kind, text}); });
    }
    void TearDown() override { setNoticeSink(nullptr); }

    std::vector<Notice> notices;
};

TEST_F(ModuleSessionTest, RunsAFrameThroughAFilterFoundByIdentifier)
{
    ModuleHost host(ModuleOptions{"", "en"});
    const auto session = host.open(host.find("vignetting"));
    session->set(session->find("Amount"), "0.7");
    EXPECT_EQ(session->valueText(session->find("Amount")), "0.7");

    Frame source = makeFrame(PixelFormat::Y800, 64, 48);
    std::fill(source.pixels.begin(), source.pixels.end(), uint8_t(200));
    const Frame result = session->transform(std::move(source));
    ASSERT_EQ(result.format, PixelFormat::Y800);
    ASSERT_EQ(result.width, 64);
    ASSERT_EQ(result.height, 48);
    ASSERT_EQ(result.pixels.size(), result.lineBytes() * 48);
    EXPECT_GT(result.pixels[0], result.pixels[24 * 64 + 32]) << "the corner lifted above the centre";
}

// A stream's frames, negotiated once, come out as the one-frame path makes them: in every
// format (RGB32's fourth byte, which a kernel may leave alone, from the source, whatever
// the destination held), frame after frame into the same memory.
TEST_F(ModuleSessionTest, RunsNegotiatedFramesAsTheFramePathDoes)
{
    ModuleHost host(ModuleOptions{"", "en"});
    const std::pair<const char*, const char*> filters[] = {{"Vignetting", "Amount=0.7"},
                                                           {"PerspectiveDistortion", "Strength=40"}};
    for (const auto& [name, setting] : filters) {
        const auto session = host.open(host.find(name));
        const std::string text(setting);
        session->set(session->find(text.substr(0, text.find('='))), text.substr(text.find('=') + 1));
        for (const PixelFormat format : {PixelFormat::Y800, PixelFormat::Y16, PixelFormat::RGB24, PixelFormat::RGB32}) {
            const int32_t width = 37, height = 23; // odd: a vector kernel's remainder too
            const FrameTypes types = session->negotiate(format, width, height);
            Frame destination = makeFrame(format, width, height);
            for (int frame = 0; frame < 2; ++frame) {
                Frame source = makeFrame(format, width, height);
                for (size_t i = 0; i < source.pixels.size(); ++i)
                    source.pixels[i] = uint8_t(i * 7 + size_t(frame) * 91);
                const Frame expected = session->transform(Frame(source));
                std::fill(destination.pixels.begin(), destination.pixels.end(), uint8_t(0xA5));
                session->transform(types, source, destination);
                EXPECT_TRUE(destination.pixels == expected.pixels) << name << " " << formatName(format) << " frame " << frame;
            }
        }
    }
}

TEST_F(ModuleSessionTest, RefusesNegotiatedFramesSmallerThanTheirTypes)
{
    ModuleHost host(ModuleOptions{"", "en"});
    const auto session = host.open(host.find("Vignetting"));
    const FrameTypes types = session->negotiate(PixelFormat::RGB24, 16, 8);
    Frame whole = makeFrame(PixelFormat::RGB24, 16, 8), shorter = makeFrame(PixelFormat::RGB24, 16, 7);
    EXPECT_THROW(session->transform(types, whole, shorter), ModuleError);
    EXPECT_THROW(session->transform(types, shorter, whole), ModuleError);
}

TEST_F(ModuleSessionTest, GivesItsWarningsToTheHostsSink)
{
    ModuleHost host(ModuleOptions{"", "en"});
    const auto session = host.open(host.find("Vignetting"));
    const std::string text = "Nothing Such\nfloat\n1\n" + session->settingsText();
    session->restoreSettings(text, "settings.txt");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, NoticeKind::warning);
    EXPECT_EQ(notices[0].text, "settings.txt: \"Nothing Such\" is no parameter of Vignetting; ignored");
}

TEST_F(ModuleSessionTest, RefusesAnUnknownFilterNamingTheFilters)
{
    ModuleHost host(ModuleOptions{"", "en"});
    try {
        host.find("Sharpen");
        FAIL() << "found a filter named Sharpen";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("unknown filter \"Sharpen\""), std::string::npos) << error.what();
    }
}

TEST_F(ModuleSessionTest, RestoresASettingsTextOfAnotherLanguage)
{
    ModuleHost host(ModuleOptions{"", "en"});
    const FilterEntry& entry = host.find("Vignetting");
    const auto session = host.open(entry);
    host.restoreSettings(*session, entry, "範囲\r\nFLOAT\r\n0.75\r\n強さ\r\nFLOAT\r\n0.5\r\n", "ja.txt");
    EXPECT_EQ(session->valueText(session->find("Amount")), "0.75");
    EXPECT_EQ(session->valueText(session->find("Power")), "0.5");
    EXPECT_TRUE(notices.empty()) << notices.front().text;
    try {
        host.restoreSettings(*session, entry, "Radius\nFLOAT\n2\n", "other.txt");
        FAIL() << "restored a text that names no parameter";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(),
                     "other.txt names no parameter of Vignetting in any of the module's languages "
                     "(de, en, fr, ja and ru)");
    }
}

struct SettingsLanguageCase {
    const char* name;
    const char* text;
    std::optional<std::string> inForce; // the text under the names in force; none: of no language
    std::vector<std::string> asked;     // the languages whose names were asked, in order
};

const SettingsLanguageCase settingsLanguageCases[] = {
    {"NamesInForceAskNoOtherLanguage", "B\nFLOAT\n1\nA\nLONG\n2\n", "B\nFLOAT\n1\nA\nLONG\n2\n", {}},
    {"OtherLanguageRenamed", "Ax\nLONG\n2\nBx\nFLOAT\n1\n", "A\nLONG\n2\nB\nFLOAT\n1\n", {"de", "en", "fr"}},
    // "B" names B in force and A in the text's language.
    {"TextLanguageBeforeTheNamesInForce",
     "B\nLONG\n2\nBy\nFLOAT\n1\n",
     "A\nLONG\n2\nB\nFLOAT\n1\n",
     {"de", "en", "fr", "ja"}},
    {"UnknownRecordsStayForTheFilterToWarn",
     "Ax\nLONG\n2\nBlur\nLONG\n3\n",
     "A\nLONG\n2\nBlur\nLONG\n3\n",
     {"de", "en", "fr", "ja", "ru"}},
    {"IncompleteRecordLeftAsItIs", "Ax\nLONG\n2\nBx\n", "A\nLONG\n2\nBx\n", {"de", "en", "fr"}},
    {"NoLanguage", "Blur\nLONG\n3\n", std::nullopt, {"de", "en", "fr", "ja", "ru"}},
    {"NoRecords", "", "", {}},
};

class SettingsLanguages : public ::testing::TestWithParam<SettingsLanguageCase> {};

TEST_P(SettingsLanguages, RecordsNamedInForce)
{
    const SettingsLanguageCase& c = GetParam();
    // Two parameters, A and B, in force; "fr" names them "Ax" and "Bx", "ja" "B" and "By";
    // "de" and "ru" give the names of another filter, "en" none.
    const std::map<std::string, std::vector<std::string>> names = {
        {"de", {"P", "Q", "R"}}, {"fr", {"Ax", "Bx"}}, {"ja", {"B", "By"}}, {"ru", {"P", "Q", "R"}}};
    std::vector<std::string> asked;
    const auto namesIn = [&](const std::string& language) -> std::optional<std::vector<std::string>> {
        asked.push_back(language);
        const auto found = names.find(language);
        return found == names.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(settingsInForce(settingsLines(c.text), {"A", "B"}, namesIn), c.inForce) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsLanguages, ::testing::ValuesIn(settingsLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
