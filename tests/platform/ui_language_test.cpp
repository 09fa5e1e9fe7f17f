// The native layer's choice of UI language (Wine's SetThreadUILanguage changes
// nothing, and its resource language comes from the locale alone).
#include "platform/posix/ui_language.h"
#include "tests/platform/test_text.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using prismend::platform::languageOfEnvironment;
using prismend::platform::languageOfLocaleName;

// MAKELANGID puts the primary language in the low ten bits and the sublanguage above them: German
// 0x07 with default sublanguage 1 gives 0x0407. The expected values all use the default
// sublanguage, so de_AT and de_CH must also give 0x0407.
constexpr LANGID german = MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
constexpr LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
constexpr LANGID french = MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT);
constexpr LANGID japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr LANGID russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

TEST(UiLanguage, FollowsTheLocaleEnvironment)
{
    // The columns stand in order of precedence: the first variable that is neither null nor empty
    // decides. LANGUAGE is a colon-separated list whose empty leading entry is skipped, so ":ja"
    // gives Japanese.
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LANGID expected;
    } table[] = {
        {nullptr, nullptr, nullptr, nullptr, english},
        {"", "", "", "", english},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", german},
        {nullptr, nullptr, nullptr, "de_AT", german},
        {nullptr, nullptr, nullptr, "fr_CA.ISO-8859-1", french},
        {nullptr, nullptr, nullptr, "ja_JP.eucJP", japanese},
        {nullptr, nullptr, nullptr, "ru", russian},
        {nullptr, nullptr, nullptr, "ru_RU@latin", russian},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", english},
        {nullptr, nullptr, nullptr, "C", english},
        {nullptr, nullptr, nullptr, "POSIX", english},
        {nullptr, nullptr, nullptr, "C.UTF-8", english},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", english}, // no table: English
        {nullptr, nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", japanese},
        {nullptr, "ru_RU.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", russian},
        {nullptr, "C", nullptr, "de_DE.UTF-8", english}, // LC_ALL=C overrides LANG
        {"", "", "", "fr_FR.UTF-8", french},             // empty ones are skipped
        {"fr:de", "ru_RU.UTF-8", nullptr, "ja_JP.UTF-8", french},
        {"de_CH:fr", nullptr, nullptr, nullptr, german},
        {":ja", nullptr, nullptr, "de_DE.UTF-8", japanese},
        {"pt_BR:de", nullptr, nullptr, "ru_RU.UTF-8", english}, // only the first entry counts
    };
    // Building a std::string from null is undefined, so null is shown as unset, which also tells
    // it apart from an empty value.
    const auto show = [](const char* value) { return value ? '"' + std::string(value) + '"' : std::string("unset"); };
    for (const auto& row : table)
        EXPECT_EQ(hexCode(languageOfEnvironment(row.language, row.lcAll, row.lcMessages, row.lang)),
                  hexCode(row.expected))
            << "LANGUAGE " << show(row.language) << ", LC_ALL " << show(row.lcAll) << ", LC_MESSAGES "
            << show(row.lcMessages) << ", LANG " << show(row.lang);
    // 0 means that the name gives no language; the fallback to English shows only in
    // languageOfEnvironment.
    EXPECT_EQ(languageOfLocaleName(nullptr), 0);
    EXPECT_EQ(languageOfLocaleName(""), 0);
}

WString loadString(UINT id)
{
    WCHAR buffer[256];
    // The returned length excludes the terminator, and a result of 0 or less becomes an empty
    // string.
    const int length = LoadStringW(nullptr, id, buffer, 256);
    return WString(buffer, length > 0 ? length : 0);
}

// Returns the thread to the process default however the test ends.
struct ThreadLanguageReset {
    // The choice belongs to the thread and outlasts the test body, so without this a later test on
    // the same thread would load strings in the leftover language.
    ~ThreadLanguageReset() { SetThreadUILanguage(0); }
};

TEST(SetThreadUILanguage, ChoosesTheStringsOfItsThreadOnly)
{
    ThreadLanguageReset reset;
    // Both defaults are read before the first change, because they depend on the environment of
    // the run.
    const LANGID processDefault = GetThreadUILanguage();
    const WString defaultStrength = loadString(104);

    // Sublanguage 1 shifted left by ten is 0x0400; with Russian 0x19 that makes 0x0419.
    EXPECT_EQ(SetThreadUILanguage(MAKELANGID(LANG_RUSSIAN, 0x01)), 0x0419);
    EXPECT_EQ(GetThreadUILanguage(), 0x0419);
    EXPECT_EQ(readable(loadString(104)), readable(WSTR("Сила")));

    LANGID otherLanguage = 0;
    WString otherStrength;
    // The new thread chooses no language itself, so it shows whether the Russian choice leaked.
    // Its results are compared after the join.
    std::thread other([&] {
        otherLanguage = GetThreadUILanguage();
        otherStrength = loadString(104);
    });
    other.join();
    EXPECT_EQ(otherLanguage, processDefault) << "another thread keeps the default";
    EXPECT_EQ(readable(otherStrength), readable(defaultStrength));

    // Any sublanguage selects its primary language's table.
    EXPECT_EQ(SetThreadUILanguage(0x0C07), 0x0C07);
    // 0x0C07 is sublanguage 3 of primary language 0x07, German.
    EXPECT_EQ(readable(loadString(104)), readable(WSTR("Stärke")));

    // A language without a table reads the English one.
    EXPECT_EQ(SetThreadUILanguage(0x0416), 0x0416);
    EXPECT_EQ(readable(loadString(104)), readable(WSTR("Strength")));

    // The call answers with the language now in effect, not with the 0 passed in.
    EXPECT_EQ(SetThreadUILanguage(0), processDefault) << "0 returns to the process default";
    EXPECT_EQ(GetThreadUILanguage(), processDefault);
    EXPECT_EQ(readable(loadString(104)), readable(defaultStrength));
}

} // namespace
