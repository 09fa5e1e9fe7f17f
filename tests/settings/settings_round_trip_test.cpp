/*
 * Writes the settings of one object as text, hands that text to a second object and compares the
 * two. Filter objects are compared through their readings or fields, while a FakeParameters target
 * shows the type and value of each set call. Floats are written with six significant digits, so
 * the first trip may change a value; a further trip must not.
 */
#include "tests/settings/settings_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Tarnix;

namespace {

// Every reading of the test filter, by the names a host would use.
std::vector<std::string> readings(IParameterCtrl& parameters)
{
    // Each entry contains the result code and the float's bits, so a lookup that fails on one side
    // only, or a 0 in place of -0, shows up as a difference.
    std::vector<std::string> all;
    for (const WCHAR* name : {WSTR("Level"), WSTR("Shift"), WSTR("_MinLevel"), WSTR("_MaxLevel"), TestFilter::longName})
        all.push_back(describeReading(parameters, name));
    return all;
}

// Holds floats that six digits reproduce exactly, since the readings are compared bit by bit.
struct TestFilterCase {
    int32_t level;
    float shift;
};

TEST(SettingsRoundTrip, TestFilterReadingsStayAsTheyWere)
{
    const TestFilterCase cases[] = {
        {0, 0.0f},          {-5, 0.5f},  {42, -0.125f}, {INT32_MIN, -1e-05f}, {INT32_MAX, 1.23457e+06f},
        {17, 3.40282e+38f}, {-1, -0.0f},
    };
    for (const TestFilterCase& c : cases) {
        const std::string what = "Level " + std::to_string(c.level) + " Shift " + std::to_string(c.shift);
        FilterObject<TestFilter> source;
        source->level = c.level;
        source->shift = c.shift;
        const std::string text = textFromHost(source.params());

        FilterObject<TestFilter> target;
        // 99 and 9.5 occur in none of the cases, so a record that was not applied cannot pass
        // unnoticed.
        target->level = 99;
        target->shift = 9.5f;
        textToHost(target.params(), text);
        EXPECT_EQ(readings(target.params()), readings(source.params())) << what << "\n" << visible(text);
        // Writing the target again must give the same text, which also covers the _MinLevel and
        // _MaxLevel records.
        EXPECT_EQ(textFromHost(target.params()), text) << what;
    }
}

// One third is written as 0.333333, and that text names a different float from the one that was
// stored.
TEST(SettingsRoundTrip, FloatsComeBackWithSixDigits)
{
    FilterObject<TestFilter> source;
    source->shift = 1.0f / 3.0f;
    const std::string text = textFromHost(source.params());
    // The line feed in the search text makes sure that no further digit follows.
    EXPECT_NE(text.find("Shift\nFLOAT\n0.333333\n"), std::string::npos) << visible(text);

    FilterObject<TestFilter> target;
    textToHost(target.params(), text);
    EXPECT_EQ(target->shift, 0.333333f);
    EXPECT_NE(target->shift, 1.0f / 3.0f);
}

TEST(SettingsRoundTrip, EveryKindThroughTheInterface)
{
    // Blanks at both ends, a tab and a carriage return must survive, as must a character outside
    // the 16-bit range. A line feed is missing because it would end the value line.
    const WString string = WSTR(" Gr\u00FC\u00DFe\t\U0001D11E\r ");
    const std::vector<uint8_t> data = {0x00, 0x01, 0xAB, 0xFF};
    FakeParameters source;
    source.entries.push_back({WSTR("n"), PK_LONG, answerI4(-7), {}, 0, nullptr});
    source.entries.push_back({WSTR("b"), PK_BOOL, answerBool(VARIANT_TRUE), {}, 0, nullptr});
    source.entries.push_back({WSTR("f"), PK_FLOAT, answerR4(0.1f), {}, 0, nullptr});
    source.entries.push_back({WSTR("s"), PK_STRING, answerText(string), {}, 0, nullptr});
    // Data entries have no answer function; calling the empty one would throw, so this also shows
    // that data is not asked for through getParameter.
    source.entries.push_back({WSTR("d"), PK_DATA, nullptr, data, 0, nullptr});
    // Empty data becomes an empty value line, which comes back as a null block.
    source.entries.push_back({WSTR("e"), PK_DATA, nullptr, {}, 0, nullptr});
    // Comes after the empty value line to show that this line still counts as the third of its
    // record.
    source.entries.push_back({WSTR("z"), PK_BOOL, answerBool(VARIANT_FALSE), {}, 0, nullptr});

    FakeParameters target;
    textToHost(target, textFromHost(source));
    ASSERT_EQ(target.setCalls.size(), 7u);
    const auto& calls = target.setCalls;
    EXPECT_EQ(calls[0].name, WSTR("n"));
    EXPECT_EQ(V_VT(calls[0].value.ptr()), VT_I4);
    EXPECT_EQ(V_I4(calls[0].value.ptr()), -7);
    EXPECT_EQ(calls[1].name, WSTR("b"));
    EXPECT_EQ(V_VT(calls[1].value.ptr()), VT_BOOL);
    EXPECT_EQ(V_BOOL(calls[1].value.ptr()), VARIANT_TRUE);
    EXPECT_EQ(calls[2].name, WSTR("f"));
    EXPECT_EQ(V_VT(calls[2].value.ptr()), VT_R4);
    // 0.1f is written as "0.1", which reads back as the same float.
    EXPECT_EQ(V_R4(calls[2].value.ptr()), 0.1f);
    EXPECT_EQ(calls[3].name, WSTR("s"));
    ASSERT_EQ(V_VT(calls[3].value.ptr()), VT_BSTR);
    EXPECT_EQ(WString(V_BSTR(calls[3].value.ptr()), SysStringLen(V_BSTR(calls[3].value.ptr()))), string);
    EXPECT_EQ(calls[4].name, WSTR("d"));
    EXPECT_TRUE(calls[4].isData);
    EXPECT_EQ(calls[4].bytes, data);
    EXPECT_EQ(calls[5].name, WSTR("e"));
    EXPECT_TRUE(calls[5].isData);
    EXPECT_TRUE(calls[5].nullBlock);
    EXPECT_EQ(calls[6].name, WSTR("z"));
    EXPECT_EQ(V_BOOL(calls[6].value.ptr()), VARIANT_FALSE);
}

TEST(SettingsRoundTrip, DataParametersOfTheRegistry)
{
    FilterObject<DataFilter> source;
    source->count = -3;
    source->table = {0xDE, 0xAD, 0xBE, 0xEF};
    // A single zero byte is written as "00" and must not come back as an empty blob.
    source->blob = {0x00};
    const std::string text = textFromHost(source.params());

    FilterObject<DataFilter> target;
    // The old byte must be replaced by the four new ones, not kept in front of them.
    target->table = {0x01};
    textToHost(target.params(), text);
    EXPECT_EQ(target->count, -3);
    EXPECT_EQ(target->table, source->table);
    EXPECT_EQ(target->blob, source->blob);
}

// Over many floats: each comes back as the float nearest to its six digits (the C
// library's strtof in the C locale), and writing that again gives the same text.
TEST(SettingsRoundTrip, FloatsAreAFixedPointAfterOneTrip)
{
    FakeParameters source;
    // A fixed start value makes each run use the same floats.
    uint32_t state = 2024;
    while (source.entries.size() < 3000) {
        // The unsigned arithmetic wraps at 32 bits. The state is then taken as the bits of a
        // float, which spreads the values over signs and exponents.
        state = state * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &state, sizeof value);
        // Infinities and NaNs are written as words, which the reader turns into 0, so they could
        // not give the same text again.
        if (std::isfinite(value))
            source.entries.push_back(
                {wide(numberedName(source.entries.size())), PK_FLOAT, answerR4(value), {}, 0, nullptr});
    }
    const std::string text = textFromHost(source);

    FakeParameters target;
    textToHost(target, text);
    ASSERT_EQ(target.setCalls.size(), source.entries.size());
    FakeParameters again;
    // Walks through the text in step with the calls. In "f0\nFLOAT\n" the two skips go from 0 to 3
    // and then to 9, where the value starts.
    size_t lineStart = 0;
    for (const FakeParameters::SetCall& call : target.setCalls) {
        // The value line of this record: after the name and the keyword.
        for (int skip = 0; skip < 2; ++skip)
            lineStart = text.find('\n', lineStart) + 1;
        const size_t lineEnd = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        // Moves on to the name line of the next record.
        lineStart = lineEnd + 1;
        ASSERT_EQ(V_VT(call.value.ptr()), VT_R4) << line;
        EXPECT_EQ(V_R4(call.value.ptr()), std::strtof(line.c_str(), nullptr)) << line;
        // Collects the values that came back, under their old names, for the second writing.
        again.entries.push_back({call.name, PK_FLOAT, answerR4(V_R4(call.value.ptr())), {}, 0, nullptr});
    }
    EXPECT_EQ(textFromHost(again), text);
}

} // namespace
