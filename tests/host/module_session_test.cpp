// The module session as a host of its own uses it, linking nothing of the tool: the
// module loaded, a filter found by its identifier, values set by English name, a frame
// through the filter object, one at a time or negotiated once for many, and the
// session's warnings in the host's own sink.
#include "host/session/errors.h"
#include "host/session/module_host.h"
#include "host/session/notices.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
