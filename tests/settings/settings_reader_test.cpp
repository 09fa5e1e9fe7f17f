/*
 * Hands settings texts to setSettingsText and checks what it writes. A text is a run of three-line
 * records: name, keyword, value. Some tests use filter objects and look at their fields
 * afterwards; the others use FakeParameters, which records the set calls, so that type, text and
 * bytes can be compared before a filter converts them. For the value forms, small builders make
 * the expected call of each table row, and checkCall compares it with the recorded one. The
 * remaining tests cover locking, exceptions and records that fall out of step.
 */
#include "tests/settings/settings_fixtures.h"

#include <cfloat>
#include <cmath>
#include <limits>

using namespace Tarnix;
using namespace std::literals;

namespace {

// One settings text and the state a LevelShiftFilter must have after it.
struct ExampleCase {
    const char* what;
    std::string_view text;
    int32_t level; // expected afterwards; the filter starts at 7 and 7.5
    float shift;
    // The write counts tell a parameter that was left alone from one that was written with the
    // value it already had.
    int levelWrites;
    int shiftWrites;
};

// A record counts only when its third line is there. Names and keywords must match exactly,
// including case, blanks and carriage returns, so a text with CRLF lines changes nothing. A record
// that cannot be applied still uses up its three lines: after "Level", "INT", "1" the Shift record
// is read in step and gives 2. Values are converted to the parameter's own type: 7 under BOOL
// becomes VARIANT_TRUE, which the long parameter stores as -1.
TEST(SettingsReader, LevelAndShift)
{
    // The last case needs its sv suffix. A string_view made from a plain literal would end at the
    // embedded 0, and the Shift record behind it would not be part of the text.
    const ExampleCase cases[] = {
        {"as written", "Level\nLONG\n42\nShift\nFLOAT\n-0.125\n", 42, -0.125f, 1, 1},
        {"42abc", "Level\nLONG\n42abc\nShift\nFLOAT\n-0.125\n", 42, -0.125f, 1, 1},
        {"abc as float", "Level\nLONG\n42\nShift\nFLOAT\nabc\n", 42, 0.0f, 1, 1},
        {"ends after line 5", "Level\nLONG\n42\nShift\nFLOAT\n", 42, 7.5f, 1, 0},
        {"ends inside line 5", "Level\nLONG\n42\nShift\nFLOAT", 42, 7.5f, 1, 0},
        {"ends after line 4", "Level\nLONG\n42\nShift\n", 42, 7.5f, 1, 0},
        {"last line without line feed", "Level\nLONG\n42\nShift\nFLOAT\n-0.125", 42, -0.125f, 1, 1},
        {"CRLF lines", "Level\r\nLONG\r\n42\r\nShift\r\nFLOAT\r\n-0.125\r\n", 7, 7.5f, 0, 0},
        {"keyword with carriage return", "Level\nLONG\r\n42\n", 7, 7.5f, 0, 0},
        {"name with carriage return", "Level\r\nLONG\n42\n", 7, 7.5f, 0, 0},
        {"lower-case keyword", "Level\nlong\n42\n", 7, 7.5f, 0, 0},
        {"keyword with trailing blank", "Level\nLONG \n42\n", 7, 7.5f, 0, 0},
        {"keyword with leading blank", "Level\n LONG\n42\n", 7, 7.5f, 0, 0},
        {"keyword prefix", "Level\nLON\n42\n", 7, 7.5f, 0, 0},
        {"name in another case", "level\nLONG\n42\n", 7, 7.5f, 0, 0},
        {"unknown keyword takes three lines", "Level\nINT\n1\nShift\nFLOAT\n2\n", 7, 2.0f, 0, 1},
        {"unknown name, reading goes on", "Gain\nLONG\n3\nShift\nFLOAT\n2\n", 7, 2.0f, 0, 1},
        {"empty value line is skipped", "Level\nLONG\n\nShift\nFLOAT\n2\n", 7, 2.0f, 0, 1},
        {"blank value lines are skipped", "Level\nLONG\n \t \nShift\nFLOAT\n   \n", 7, 7.5f, 0, 0},
        {"empty text", "", 7, 7.5f, 0, 0},
        {"a lone line feed", "\n", 7, 7.5f, 0, 0},
        {"three empty lines", "\n\n\n", 7, 7.5f, 0, 0},
        {"records apply in order", "Level\nLONG\n1\nLevel\nLONG\n2\n", 2, 7.5f, 2, 0},
        {"long record to a float", "Shift\nLONG\n3\n", 7, 3.0f, 0, 1},
        {"float record to a long rounds half to even", "Level\nFLOAT\n2.5\n", 2, 7.5f, 1, 0},
        {"float record to a long rounds", "Level\nFLOAT\n3.5\n", 4, 7.5f, 1, 0},
        {"bool record to a long", "Level\nBOOL\n7\n", -1, 7.5f, 1, 0},
        {"string record spelling a number", "Level\nSTRING\n12\n", 12, 7.5f, 1, 0},
        {"string record spelling no number", "Level\nSTRING\nabc\n", 7, 7.5f, 0, 0},
        {"data record to a value parameter", "Level\nDATA\n01\n", 7, 7.5f, 0, 0},
        {"text ends at its first 0", "Level\nLONG\n42\n\0Shift\nFLOAT\n1\n"sv, 42, 7.5f, 1, 0},
    };
    for (const ExampleCase& c : cases) {
        FilterObject<LevelShiftFilter> object;
        // Assigning the fields directly leaves the write counters at 0, which the cases without a
        // write rely on.
        object->level = 7;
        object->shift = 7.5f;
        textToHost(object.params(), c.text);
        EXPECT_EQ(object->level, c.level) << c.what;
        // Exact comparison works here because the expected shifts, such as 7.5 and -0.125, have an
        // exact binary form.
        EXPECT_EQ(object->shift, c.shift) << c.what;
        EXPECT_EQ(object->levelWrites, c.levelWrites) << c.what;
        EXPECT_EQ(object->shiftWrites, c.shiftWrites) << c.what;
    }
}

// What one value line makes the reader send.
struct Expected {
    // Nothing means that no set call arrives at all, which differs from a call with an empty
    // value.
    enum Kind { Nothing, SetValue, SetData } kind = Nothing;
    VARTYPE type = VT_EMPTY;
    // Holds the VARIANT_BOOL of a BOOL record as well, so -1 or 0 there.
    int32_t i4 = 0;
    float r4 = 0.0f;
    WString text;
    // Set when setParameterData must receive a null pointer; bytes then stays empty.
    bool nullBlock = false;
    std::vector<uint8_t> bytes;
};

// A default Expected already has the kind Nothing.
Expected nothing() { return {}; }
// clang-format off
Expected i4(int32_t value) { Expected e; e.kind = Expected::SetValue; e.type = VT_I4; e.i4 = value; return e; }
// Starts from i4 so that kind and number are set in one place, then changes the type; checkCall
// compares V_BOOL with the i4 field.
Expected boolean(bool value) { Expected e = i4(value ? VARIANT_TRUE : VARIANT_FALSE); e.type = VT_BOOL; return e; }
Expected r4(float value) { Expected e; e.kind = Expected::SetValue; e.type = VT_R4; e.r4 = value; return e; }
Expected text(WString value) { Expected e; e.kind = Expected::SetValue; e.type = VT_BSTR; e.text = std::move(value); return e; }
Expected bytes(std::vector<uint8_t> value) { Expected e; e.kind = Expected::SetData; e.bytes = std::move(value); return e; }
Expected nullBlock() { Expected e; e.kind = Expected::SetData; e.nullBlock = true; return e; }
// clang-format on

struct ValueCase {
    // Written as the second line of the record, exactly as it stands here.
    const char* keyword;
    // The value line without its line feed, which ValueForms appends.
    std::string_view line;
    Expected expected;
};

// Compares the calls that one record caused with the expected one. A failing ASSERT returns from
// this helper only, so the loop in ValueForms goes on with its next case.
void checkCall(const ValueCase& c, const FakeParameters& fake)
{
    const std::string what = std::string(c.keyword) + " \"" + visible(c.line) + "\"";
    if (c.expected.kind == Expected::Nothing) {
        EXPECT_TRUE(fake.setCalls.empty()) << what << ": no set call";
        return;
    }
    // Must stop here on a mismatch, since the next line takes the first element.
    ASSERT_EQ(fake.setCalls.size(), 1u) << what;
    const FakeParameters::SetCall& call = fake.setCalls[0];
    EXPECT_EQ(call.name, WSTR("p")) << what;
    // Decides which half of SetCall is filled: the bytes of setParameterData or the VARIANT of
    // setParameter.
    ASSERT_EQ(call.isData, c.expected.kind == Expected::SetData) << what;
    if (call.isData) {
        EXPECT_EQ(call.nullBlock, c.expected.nullBlock) << what;
        EXPECT_EQ(call.bytes, c.expected.bytes) << what;
        return;
    }
    const VARIANT& v = call.value.get();
    // The value macros read a union, so the type has to be right before one of them is used.
    ASSERT_EQ(V_VT(&v), c.expected.type) << what;
    switch (c.expected.type) {
    case VT_I4:
        EXPECT_EQ(V_I4(&v), c.expected.i4) << what;
        break;
    case VT_BOOL:
        EXPECT_EQ(V_BOOL(&v), c.expected.i4) << what;
        break;
    // NaN is unequal to itself and needs its own check. The plain comparison treats 0 and -0 as
    // equal, so for "-1e40" either zero would pass.
    case VT_R4:
        if (std::isnan(c.expected.r4))
            EXPECT_TRUE(std::isnan(V_R4(&v))) << what;
        else
            EXPECT_EQ(V_R4(&v), c.expected.r4) << what;
        break;
    case VT_BSTR:
        // An empty STRING line must still deliver a BSTR of length 0, not a null one. SysStringLen
        // alone could not tell them apart, as it returns 0 for both.
        ASSERT_NE(V_BSTR(&v), nullptr) << what;
        EXPECT_EQ(WString(V_BSTR(&v), SysStringLen(V_BSTR(&v))), c.expected.text) << what;
        break;
    }
}

// Numbers may start with white space and one sign, and end at the first character that does not
// fit: "42abc" gives 42, "abc" gives 0. LONG clamps to the 32-bit range, while FLOAT turns an
// overflow such as "1e40" into 0. Blank lines send nothing for LONG, BOOL and FLOAT, but STRING
// and DATA still make a call. DATA reads two characters at a time as a signed hexadecimal number,
// so "-1" is FF and " f" is 0F; a character left over is dropped, and "1" alone therefore gives a
// null block.
TEST(SettingsReader, ValueForms)
{
    // clang-format off
    const ValueCase cases[] = {
        {"LONG", "42", i4(42)},
        {"LONG", " 5", i4(5)},
        {"LONG", "\t\v\f\r5", i4(5)},
        {"LONG", "+5", i4(5)},
        {"LONG", "-5", i4(-5)},
        {"LONG", "007", i4(7)},
        {"LONG", "0x1F", i4(0)},
        {"LONG", "999999999999", i4(INT32_MAX)},
        {"LONG", "-999999999999", i4(INT32_MIN)},
        {"LONG", "999999999999999999999999999999", i4(INT32_MAX)},
        {"LONG", "2147483647", i4(INT32_MAX)},
        {"LONG", "2147483648", i4(INT32_MAX)},
        {"LONG", "-2147483648", i4(INT32_MIN)},
        {"LONG", "-2147483649", i4(INT32_MIN)},
        {"LONG", "42abc", i4(42)},
        {"LONG", "1,5", i4(1)},
        {"LONG", "5 6", i4(5)},
        {"LONG", "abc", i4(0)},
        {"LONG", "+-5", i4(0)},
        {"LONG", "--5", i4(0)},
        {"LONG", "- 5", i4(0)},
        {"LONG", "-", i4(0)},
        {"LONG", "+", i4(0)},
        {"LONG", "", nothing()},
        {"LONG", "   ", nothing()},
        {"LONG", "\r", nothing()},
        {"BOOL", "1", boolean(true)},
        {"BOOL", "2", boolean(true)},
        {"BOOL", "-1", boolean(true)},
        {"BOOL", " 3", boolean(true)},
        {"BOOL", "99999999999", boolean(true)},
        {"BOOL", "0", boolean(false)},
        {"BOOL", "yes", boolean(false)},
        {"BOOL", "true", boolean(false)},
        {"BOOL", "0x1", boolean(false)},
        {"BOOL", "", nothing()},
        {"BOOL", " ", nothing()},
        {"FLOAT", "-0.125", r4(-0.125f)},
        {"FLOAT", "0.333333", r4(0.333333f)},
        {"FLOAT", "1,5", r4(1.0f)},
        {"FLOAT", "1e40", r4(0.0f)},
        {"FLOAT", "-1e40", r4(0.0f)},
        {"FLOAT", "1e-50", r4(0.0f)},
        {"FLOAT", "1e-40", r4(1e-40f)},
        {"FLOAT", "3.4028235e38", r4(FLT_MAX)},
        {"FLOAT", "abc", r4(0.0f)},
        {"FLOAT", " +2.5", r4(2.5f)},
        {"FLOAT", "\t-2.5", r4(-2.5f)},
        {"FLOAT", ".5", r4(0.5f)},
        {"FLOAT", "5.", r4(5.0f)},
        {"FLOAT", "1e-05", r4(1e-05f)},
        {"FLOAT", "1.23457e+06", r4(1.23457e+06f)},
        {"FLOAT", "2.5e+3x", r4(2500.0f)},
        {"FLOAT", "1e", r4(1.0f)},
        {"FLOAT", "1e+", r4(1.0f)},
        {"FLOAT", "0x1F", r4(0.0f)},
        // Words start no number, whatever strtof makes of them.
        {"FLOAT", "inf", r4(0.0f)},
        {"FLOAT", "-inf", r4(0.0f)},
        {"FLOAT", "+INF", r4(0.0f)},
        {"FLOAT", "INFINITY", r4(0.0f)},
        {"FLOAT", "infinity", r4(0.0f)},
        {"FLOAT", "nan", r4(0.0f)},
        {"FLOAT", "-NaN", r4(0.0f)},
        {"FLOAT", "nan(123)", r4(0.0f)},
        {"FLOAT", " \tnan", r4(0.0f)},
        {"FLOAT", "-.5", r4(-0.5f)},
        {"FLOAT", ".e1", r4(0.0f)},
        {"FLOAT", "-", r4(0.0f)},
        {"FLOAT", ".", r4(0.0f)},
        {"FLOAT", "--1", r4(0.0f)},
        {"FLOAT", "+-1", r4(0.0f)},
        {"FLOAT", "", nothing()},
        {"FLOAT", " \t", nothing()},
        {"STRING", "text", text(WSTR("text"))},
        {"STRING", "", text(WSTR(""))},
        {"STRING", " padded \t", text(WSTR(" padded \t"))},
        {"STRING", "x\r", text(WSTR("x\r"))},
        {"STRING", "LONG", text(WSTR("LONG"))},
        {"STRING", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E", text(WSTR("Gr\u00FC\u00DFe \U0001D11E"))},
        {"STRING", "bad \xFF", text(WSTR("bad \uFFFD"))},
        {"DATA", "01ab", bytes({0x01, 0xAB})},
        {"DATA", "01AB", bytes({0x01, 0xAB})},
        {"DATA", "01a", bytes({0x01})},
        {"DATA", "FFff00", bytes({0xFF, 0xFF, 0x00})},
        {"DATA", "0102030", bytes({0x01, 0x02, 0x03})},
        {"DATA", " f", bytes({0x0F})},
        {"DATA", "f ", bytes({0x0F})},
        {"DATA", "+a", bytes({0x0A})},
        {"DATA", "-1", bytes({0xFF})},
        {"DATA", "1g", bytes({0x01})},
        {"DATA", "0x", bytes({0x00})},
        {"DATA", "zz", bytes({0x00})},
        {"DATA", "g1", bytes({0x00})},
        {"DATA", "  ", bytes({0x00})},
        {"DATA", "1", nullBlock()},
        {"DATA", "", nullBlock()},
    };
    // clang-format on
    for (const ValueCase& c : cases) {
        // No entries are needed: the fake records a set call before it looks up the name.
        FakeParameters fake;
        textToHost(fake, "p\n" + std::string(c.keyword) + "\n" + std::string(c.line) + "\n");
        checkCall(c, fake);
    }
}

// The reader takes no lock and does not look at the results of its set calls.
TEST(SettingsReader, NoLockAndResultsIgnored)
{
    FakeParameters fake; // has no parameters: every set call answers 1001
    // The third record goes through setParameterData, so both kinds of set call are covered.
    textToHost(fake, "a\nLONG\n1\nb\nFLOAT\n2\nc\nDATA\n03\n");
    // Three calls arrive although the first two were already answered with an error, and
    // textToHost has checked that the overall result is still PARAM_OK.
    ASSERT_EQ(fake.setCalls.size(), 3u);
    EXPECT_EQ(fake.setCalls[0].name, WSTR("a"));
    EXPECT_EQ(fake.setCalls[1].name, WSTR("b"));
    EXPECT_EQ(fake.setCalls[2].name, WSTR("c"));
    EXPECT_EQ(fake.locks, 0);
    // Counts set calls made while the lock was held.
    EXPECT_EQ(fake.setsUnderLock, 0);
}

// Values are set while the text is being read, with no undo: when the second record throws, the
// first stays applied and the third is not reached.
TEST(SettingsReader, AnExceptionLeavesAndAppliedValuesStay)
{
    FakeParameters fake;
    // Runs after the call has been recorded, so the throwing call for "b" is counted too and two
    // calls are expected below.
    fake.onSet = [](const FakeParameters::SetCall& call) {
        if (call.name == WSTR("b"))
            throw hresult_error(E_OUTOFMEMORY);
    };
    EXPECT_THROW(fake.setSettingsText(WSTR("a\nLONG\n1\nb\nLONG\n2\nc\nLONG\n3\n")), hresult_error);
    ASSERT_EQ(fake.setCalls.size(), 2u);
    EXPECT_EQ(fake.setCalls[0].name, WSTR("a"));
    EXPECT_EQ(V_I4(fake.setCalls[0].value.ptr()), 1);
}

// A line feed inside a string value ends the line: the rest becomes the next
// record's name and every later record shifts.
TEST(SettingsReader, StringWithLineFeedShiftsLaterRecords)
{
    FakeParameters source;
    source.entries.push_back({WSTR("s"), PK_STRING, answerText(wide("a\nb")), {}, 0, nullptr});
    source.entries.push_back({WSTR("n"), PK_LONG, answerI4(5), {}, 0, nullptr});
    const std::string text = textFromHost(source);
    // The writer does not escape the line feed, so the value takes up two lines.
    EXPECT_EQ(text, "s\nSTRING\na\nb\nn\nLONG\n5\n");

    FakeParameters target;
    textToHost(target, text);
    ASSERT_EQ(target.setCalls.size(), 1u) << "then \"b\" \"n\" \"LONG\", an unknown keyword, and \"5\" alone";
    EXPECT_EQ(target.setCalls[0].name, WSTR("s"));
    EXPECT_EQ(WString(V_BSTR(target.setCalls[0].value.ptr())), WSTR("a"));
}

// The parameter with the long name can be set by its full name, and the write ends up in shift.
TEST(SettingsReader, FullLongNameSetsTheParameter)
{
    FilterObject<TestFilter> object;
    textToHost(object.params(), narrow(TestFilter::longName) + "\nFLOAT\n2.5\n");
    EXPECT_EQ(object->shift, 2.5f);
}

TEST(SettingsReader, DataParametersOfTheRegistry)
{
    FilterObject<DataFilter> object;
    // Starts with a byte, so that the clearing shows.
    object->blob = {0x01};
    // The hexadecimal digits of Table mix upper and lower case. The single "7" makes no pair, so
    // Blob receives a null block and ends up empty. Count shows that a value record after the data
    // records is still read in step.
    textToHost(object.params(), "Table\nDATA\n0a0B0c\nBlob\nDATA\n7\nCount\nLONG\n9\n");
    EXPECT_EQ(object->table, (std::vector<uint8_t>{0x0A, 0x0B, 0x0C}));
    EXPECT_TRUE(object->blob.empty());
    EXPECT_EQ(object->count, 9);
}

} // namespace
