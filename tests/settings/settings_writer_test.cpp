/*
 * Checks the text that getSettingsText produces, and the calls it makes to get there. Most tests
 * describe parameters with entry and dataEntry, put them into a FakeParameters and compare the
 * whole text; the fake also shows what was requested and whether the lock was held. Others use
 * filter objects for the order and choice of parameters. Further tests cover records that cannot
 * be read, exceptions that leave the walk, and the float form, which is compared with the C
 * library and must not follow the process locale.
 */
#include "tests/settings/settings_fixtures.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

using namespace Tarnix;

namespace {

// The tests' own table of keywords, kept apart from the writer so that a changed keyword there
// makes a test fail.
std::string_view keywordOf(int32_t kind)
{
    switch (kind) {
    case PK_LONG:
        return "LONG";
    case PK_BOOL:
        return "BOOL";
    case PK_FLOAT:
        return "FLOAT";
    case PK_STRING:
        return "STRING";
    case PK_DATA:
        return "DATA";
    default:
        return "?";
    }
}

// For parameters read through getParameter. The kind is passed on unchecked, so tests can also
// report kinds that do not exist.
FakeParameters::Entry entry(const char* name, int32_t kind, Answer answer)
{
    FakeParameters::Entry e;
    e.name = wide(name);
    e.kind = kind;
    e.answer = std::move(answer);
    return e;
}

// Leaves the answer function empty: a getParameter call for a data entry would throw
// std::bad_function_call and fail the test.
FakeParameters::Entry dataEntry(const char* name, std::vector<uint8_t> data)
{
    FakeParameters::Entry e;
    e.name = wide(name);
    e.kind = PK_DATA;
    e.data = std::move(data);
    return e;
}

TEST(SettingsWriter, LevelAndShift)
{
    FilterObject<LevelShiftFilter> object;
    object->level = 42;
    object->shift = -0.125f;

    const std::string expected = "Level\nLONG\n42\nShift\nFLOAT\n-0.125\n";
    EXPECT_EQ(writeSettingsText(object.params()), expected);
    // The Level record takes 6 + 5 + 3 characters and the Shift record 6 + 6 + 7, which makes 33.
    EXPECT_EQ(expected.size(), 33u);

    WCHAR* text = nullptr;
    ASSERT_EQ(object.params().getSettingsText(&text), PARAM_OK);
    ASSERT_NE(text, nullptr);
    // Copied because the buffer belongs to the caller and is freed with CoTaskMemFree below.
    const WString got(text);
    EXPECT_EQ(got.size(), 33u);
    // The text is plain ASCII, so its 33 bytes are 33 code units and the terminating 0 has index
    // 33.
    EXPECT_EQ(text[33], 0);
    EXPECT_EQ(got, wide(expected));
    CoTaskMemFree(text);
}

struct WriterCase {
    const char* what;
    int32_t kind;
    // Null for data, which is taken from the next field instead.
    Answer answer;
    std::vector<uint8_t> data;
    // The expected value line without the line feed that ends it.
    std::string line;
};

// Answers of another type are converted to the parameter's kind first: 2.5 for a long is written
// as 2, and any value but 0 for a bool as 1. Floats get six significant digits without trailing
// zeros. The exponent form starts below 0.0001 and from 1e+06 on, judged after rounding: 999999
// stays as it is, but 999999.5 rounds up to 1e+06. A string ends at its first 0, but its line
// feeds, blanks and carriage returns are written unchanged.
TEST(SettingsWriter, ValueForms)
{
    // A NaN is written without its sign, while an infinity keeps it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    const WriterCase cases[] = {
        {"long 42", PK_LONG, answerI4(42), {}, "42"},
        {"long -7", PK_LONG, answerI4(-7), {}, "-7"},
        {"long 0", PK_LONG, answerI4(0), {}, "0"},
        {"long max", PK_LONG, answerI4(INT32_MAX), {}, "2147483647"},
        {"long min", PK_LONG, answerI4(INT32_MIN), {}, "-2147483648"},
        {"long answered as text", PK_LONG, answerText(wide("12")), {}, "12"},
        {"long answered as float rounds half to even", PK_LONG, answerR4(2.5f), {}, "2"},
        {"long answered as bool", PK_LONG, answerBool(VARIANT_TRUE), {}, "-1"},
        {"bool true", PK_BOOL, answerBool(VARIANT_TRUE), {}, "1"},
        {"bool false", PK_BOOL, answerBool(VARIANT_FALSE), {}, "0"},
        {"bool 1 is not 0", PK_BOOL, answerBool(1), {}, "1"},
        {"bool answered as long 5", PK_BOOL, answerI4(5), {}, "1"},
        {"bool answered as long 0", PK_BOOL, answerI4(0), {}, "0"},
        {"bool answered as float", PK_BOOL, answerR4(0.5f), {}, "1"},
        {"float -0.125", PK_FLOAT, answerR4(-0.125f), {}, "-0.125"},
        {"float one third", PK_FLOAT, answerR4(1.0f / 3.0f), {}, "0.333333"},
        {"float 1e-05", PK_FLOAT, answerR4(1e-05f), {}, "1e-05"},
        {"float 1.5e-05", PK_FLOAT, answerR4(1.5e-05f), {}, "1.5e-05"},
        {"float 0.0001", PK_FLOAT, answerR4(0.0001f), {}, "0.0001"},
        {"float 0.00012345", PK_FLOAT, answerR4(0.00012345f), {}, "0.00012345"},
        {"float 1234567", PK_FLOAT, answerR4(1234567.0f), {}, "1.23457e+06"},
        {"float 999999", PK_FLOAT, answerR4(999999.0f), {}, "999999"},
        {"float 999999.5 rounds up", PK_FLOAT, answerR4(999999.5f), {}, "1e+06"},
        {"float 100000", PK_FLOAT, answerR4(100000.0f), {}, "100000"},
        {"float 1e6", PK_FLOAT, answerR4(1e6f), {}, "1e+06"},
        {"float -1e10", PK_FLOAT, answerR4(-1e10f), {}, "-1e+10"},
        {"float 42", PK_FLOAT, answerR4(42.0f), {}, "42"},
        {"float 2.5", PK_FLOAT, answerR4(2.5f), {}, "2.5"},
        {"float 0", PK_FLOAT, answerR4(0.0f), {}, "0"},
        {"float -0", PK_FLOAT, answerR4(-0.0f), {}, "-0"},
        {"float max", PK_FLOAT, answerR4(FLT_MAX), {}, "3.40282e+38"},
        {"float smallest normal", PK_FLOAT, answerR4(FLT_MIN), {}, "1.17549e-38"},
        {"float smallest subnormal", PK_FLOAT, answerR4(std::numeric_limits<float>::denorm_min()), {}, "1.4013e-45"},
        {"float inf", PK_FLOAT, answerR4(inf), {}, "inf"},
        {"float -inf", PK_FLOAT, answerR4(-inf), {}, "-inf"},
        {"float nan", PK_FLOAT, answerR4(nan), {}, "nan"},
        {"float negative nan", PK_FLOAT, answerR4(std::copysign(nan, -1.0f)), {}, "nan"},
        {"float answered as long", PK_FLOAT, answerI4(3), {}, "3"},
        {"string", PK_STRING, answerText(wide("abc")), {}, "abc"},
        {"string empty", PK_STRING, answerText(WString()), {}, ""},
        {"string null BSTR", PK_STRING, answerText(std::nullopt), {}, ""},
        {"string up to its first 0", PK_STRING, answerText(WString(WSTR("ab\0cd"), 5)), {}, "ab"},
        {"string with line feed unchanged", PK_STRING, answerText(wide("line\nfeed")), {}, "line\nfeed"},
        {"string blanks and carriage return kept", PK_STRING, answerText(wide(" padded\t\r")), {}, " padded\t\r"},
        {"string in UTF-8", PK_STRING, answerText(WSTR("Gr\u00FC\u00DFe \u20AC \U0001D11E")), {},
         "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {"string answered as long", PK_STRING, answerI4(42), {}, "42"},
        {"data empty", PK_DATA, nullptr, {}, ""},
        {"data two bytes", PK_DATA, nullptr, {0x01, 0xAB}, "01AB"},
        {"data upper-case pairs", PK_DATA, nullptr, {0x00, 0x0F, 0xF0, 0xFF, 0x5a}, "000FF0FF5A"},
    };
    // clang-format on
    for (const WriterCase& c : cases) {
        FakeParameters fake;
        // The kind decides which source the fake serves: the bytes or the answer function.
        fake.entries.push_back(c.kind == PK_DATA ? dataEntry("p", c.data) : entry("p", c.kind, c.answer));
        const std::string expected = "p\n" + std::string(keywordOf(c.kind)) + "\n" + c.line + "\n";
        EXPECT_EQ(textFromHost(fake), expected) << c.what;
    }
}

// Every byte value in its two-digit form.
TEST(SettingsWriter, DataOfEveryByte)
{
    std::vector<uint8_t> bytes(256);
    std::string expected = "all\nDATA\n";
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i) {
        bytes[size_t(i)] = uint8_t(i);
        char pair[3];
        // The precision pads with a zero, so 10 becomes "0A". The buffer has room for two digits
        // and the terminating 0.
        std::snprintf(pair, sizeof pair, "%.2X", unsigned(i));
        expected += pair;
    }
    expected += '\n';
    FakeParameters fake;
    fake.entries.push_back(dataEntry("all", bytes));
    EXPECT_EQ(textFromHost(fake), expected);
}

// A kind, an answer that fits it, and the VARIANT type the writer has to pass in.
struct RequestCase {
    const char* what;
    int32_t kind;
    Answer answer;
    VARTYPE type;
};

// Each kind is asked for with a VARIANT of its own type holding zero or an empty string.
TEST(SettingsWriter, RequestsByKind)
{
    const RequestCase cases[] = {
        {"long", PK_LONG, answerI4(1), VT_I4},
        {"bool", PK_BOOL, answerBool(VARIANT_TRUE), VT_BOOL},
        {"float", PK_FLOAT, answerR4(1.0f), VT_R4},
        {"string", PK_STRING, answerText(wide("x")), VT_BSTR},
    };
    for (const RequestCase& c : cases) {
        FakeParameters fake;
        fake.entries.push_back(entry("p", c.kind, c.answer));
        // The text is ignored here; only the recorded request matters.
        textFromHost(fake);
        ASSERT_EQ(fake.requests.size(), 1u) << c.what;
        // The fake copies the VARIANT before it answers, so this is what the writer passed in.
        const VARIANT& request = fake.requests[0].value.get();
        EXPECT_EQ(fake.requests[0].name, WSTR("p")) << c.what;
        ASSERT_EQ(V_VT(&request), c.type) << c.what;
        switch (c.type) {
        case VT_I4:
            EXPECT_EQ(V_I4(&request), 0) << c.what;
            break;
        case VT_BOOL:
            EXPECT_EQ(V_BOOL(&request), VARIANT_FALSE) << c.what;
            break;
        case VT_R4:
            EXPECT_EQ(V_R4(&request), 0.0f) << c.what;
            break;
        case VT_BSTR:
            // The empty string has to be a real BSTR of length 0, not a null pointer.
            ASSERT_NE(V_BSTR(&request), nullptr) << c.what;
            EXPECT_EQ(SysStringLen(V_BSTR(&request)), 0u) << c.what;
            break;
        }
    }
}

// A parameter of a kind without a keyword is passed over without a getParameter call, and the walk
// goes on with the next one.
TEST(SettingsWriter, UnknownKindIsNotRead)
{
    FakeParameters fake;
    fake.entries.push_back(entry("odd", 9, answerI4(1)));
    fake.entries.push_back(entry("n", PK_LONG, answerI4(2)));
    EXPECT_EQ(textFromHost(fake), "n\nLONG\n2\n");
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].name, WSTR("n"));
}

struct DataReadCase {
    const char* what;
    // What getParameterDataSize reports, and with it the size of the buffer.
    size_t reportedSize;
    // Stands in for the fake's own copying and may change the size it is given.
    std::function<int32_t(uint8_t*, size_t*)> getData;
    std::string line;
};

TEST(SettingsWriter, DataBuffer)
{
    const DataReadCase cases[] = {
        {"buffer arrives zero-filled with its size", 2,
         [](uint8_t* buffer, size_t* size) {
             // The size goes in as the buffer's length and comes out as the number of bytes used.
             EXPECT_EQ(*size, 2u);
             EXPECT_EQ(buffer[0], 0);
             EXPECT_EQ(buffer[1], 0);
             return 0;
         },
         "0000"},
        {"a smaller size counts", 3,
         [](uint8_t* buffer, size_t* size) {
             // Fills all three bytes but reports one, so only "01" may be written.
             buffer[0] = 0x01, buffer[1] = 0x02, buffer[2] = 0x03;
             *size = 1;
             return 0;
         },
         "01"},
        {"never more than the buffer", 2,
         [](uint8_t* buffer, size_t* size) {
             // Reports 100 for a buffer of 2; the writer takes the smaller number and writes two
             // bytes.
             buffer[0] = 0xC0, buffer[1] = 0xDE;
             *size = 100;
             return 0;
         },
         "C0DE"},
        {"the data read's result is not examined", 1,
         [](uint8_t* buffer, size_t*) {
             // The byte counts even though the call answers 1001. A failing getParameterDataSize
             // is different: it drops the record, as the next test shows.
             buffer[0] = 0x7F;
             return 1001;
         },
         "7F"},
    };
    for (const DataReadCase& c : cases) {
        FakeParameters fake;
        // Only the length of this vector matters, since getData supplies the contents.
        FakeParameters::Entry e = dataEntry("d", std::vector<uint8_t>(c.reportedSize));
        e.getData = c.getData;
        fake.entries.push_back(e);
        EXPECT_EQ(textFromHost(fake), "d\nDATA\n" + c.line + "\n") << c.what;
    }
}

// A record that cannot be read is dropped whole, name and keyword included, and the walk
// continues. The readable entries "a", "g" and "h" stand around the failing ones to show that.
TEST(SettingsWriter, UnreadableRecordsAreLeftOut)
{
    FakeParameters fake;
    fake.entries.push_back(entry("a", PK_LONG, answerI4(5)));
    fake.entries.push_back(entry("b", PK_LONG, answerResult(PARAM_E_NOT_FOUND)));
    fake.entries.push_back(entry("c", PK_FLOAT, answerResult(PARAM_E_TYPE_MISMATCH)));
    // 55 is positive and so no failing HRESULT; the record is dropped because the result is not 0.
    fake.entries.push_back(entry("d", PK_BOOL, answerResult(55)));
    // Fails after writing a string into the answer, which the writer still clears.
    fake.entries.push_back(entry("e", PK_STRING, [](VARIANT& v) {
        answerText(wide("lost"))(v);
        return -1;
    }));
    FakeParameters::Entry noSize = dataEntry("f", {0x01});
    // The size call fails although the entry has a byte, so its data must not appear.
    noSize.sizeResult = PARAM_E_NOT_FOUND;
    fake.entries.push_back(noSize);
    fake.entries.push_back(dataEntry("g", {0x10}));
    fake.entries.push_back(entry("h", PK_FLOAT, answerR4(0.5f)));
    EXPECT_EQ(textFromHost(fake), "a\nLONG\n5\ng\nDATA\n10\nh\nFLOAT\n0.5\n");
}

// With no record at all, the result is PARAM_E_NOT_FOUND instead of an empty text. This holds both
// without parameters and with parameters that cannot be read.
TEST(SettingsWriter, NothingReadableIsNotFound)
{
    FakeParameters none;
    FakeParameters unreadable;
    unreadable.entries.push_back(entry("a", PK_LONG, answerResult(PARAM_E_NOT_FOUND)));
    unreadable.entries.push_back(entry("b", 17, answerI4(1)));
    for (FakeParameters* fake : {&none, &unreadable}) {
        WCHAR sentinel[1] = {};
        // Points at something other than null, so that even a null written to it would be noticed.
        WCHAR* text = sentinel;
        EXPECT_EQ(fake->getSettingsText(&text), PARAM_E_NOT_FOUND);
        EXPECT_EQ(text, sentinel) << "the pointer is untouched";
        // The lock is taken and released once even when there is nothing to walk through.
        EXPECT_EQ(fake->locks, 1);
        EXPECT_EQ(fake->unlocks, 1);
    }
}

TEST(SettingsWriter, HoldsTheLockForTheWholeWalk)
{
    FakeParameters fake;
    fake.entries.push_back(entry("a", PK_LONG, answerI4(1)));
    fake.entries.push_back(entry("b", PK_STRING, answerText(wide("x"))));
    // Data needs two reads, one for the size and one for the bytes, and both must run under the
    // lock.
    fake.entries.push_back(dataEntry("c", {1, 2}));
    fake.entries.push_back(entry("d", PK_LONG, answerResult(PARAM_E_NOT_FOUND)));
    EXPECT_EQ(textFromHost(fake), "a\nLONG\n1\nb\nSTRING\nx\nc\nDATA\n0102\n");
    // A single lock covers all four parameters; locking for each one would let values change
    // between two records.
    EXPECT_EQ(fake.locks, 1);
    EXPECT_EQ(fake.unlocks, 1);
    EXPECT_EQ(fake.depth, 0);
    EXPECT_EQ(fake.readsOutsideLock, 0) << "every getParameterInfo and read ran under the lock";
}

struct ThrowCase {
    const char* what;
    FakeParameters::Entry failing;
    // True if std::bad_alloc must arrive, false for hresult_error.
    bool badAlloc;
};

// Whatever leaves the walk, the lock is released.
TEST(SettingsWriter, ReleasesTheLockWhenAnExceptionLeaves)
{
    // The size read succeeds here, so the exception comes from the second read.
    FakeParameters::Entry throwingData = dataEntry("t", {1});
    throwingData.getData = [](uint8_t*, size_t*) -> int32_t { throw std::bad_alloc(); };
    // Text that spells no number makes the conversion throw, unlike an error result from
    // getParameter, which only drops the record.
    const ThrowCase cases[] = {
        {"getParameter throws hresult_error",
         entry("t", PK_LONG, [](VARIANT&) -> int32_t { throw hresult_error(E_FAIL); }), false},
        {"getParameter throws bad_alloc", entry("t", PK_FLOAT, [](VARIANT&) -> int32_t { throw std::bad_alloc(); }),
         true},
        {"a long answered as text that spells no number", entry("t", PK_LONG, answerText(wide("abc"))), false},
        {"a bool answered as text that spells no number", entry("t", PK_BOOL, answerText(wide("abc"))), false},
        {"getParameterData throws bad_alloc", throwingData, true},
    };
    for (const ThrowCase& c : cases) {
        FakeParameters fake;
        // A readable record comes first, so the exception interrupts a walk that has already
        // produced text.
        fake.entries.push_back(entry("first", PK_LONG, answerI4(1)));
        fake.entries.push_back(c.failing);
        WCHAR* text = nullptr;
        try {
            fake.getSettingsText(&text);
            // Reached only when the call returns normally.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const hresult_error& error) {
            EXPECT_FALSE(c.badAlloc) << c.what;
            EXPECT_TRUE(FAILED(error.code)) << c.what;
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(c.badAlloc) << c.what;
        }
        // The caller gets no text to free when the call throws.
        EXPECT_EQ(text, nullptr) << c.what;
        EXPECT_EQ(fake.locks, 1) << c.what;
        EXPECT_EQ(fake.unlocks, 1) << c.what;
        EXPECT_EQ(fake.depth, 0) << c.what;
    }
}

// The parameter TestFilter::longName can be set by its full name, but the text has no record for
// it. The other four are written, including the two limits -10 and 10.
TEST(SettingsWriter, LongNameIsLeftOut)
{
    FilterObject<TestFilter> object;
    object->level = 5;
    object->shift = -0.5f;
    EXPECT_EQ(textFromHost(object.params()),
              "Level\nLONG\n5\nShift\nFLOAT\n-0.5\n_MinLevel\nLONG\n-10\n_MaxLevel\nLONG\n10\n");
}

// A name field without its terminating 0 is read to its end and no further.
TEST(SettingsWriter, UnterminatedNameField)
{
    // Thirty characters fill the name field completely, so the fake's copy leaves no 0 behind
    // them.
    const std::string name(30, 'n');
    FakeParameters fake;
    fake.entries.push_back(entry(name.c_str(), PK_LONG, answerI4(3)));
    EXPECT_EQ(textFromHost(fake), name + "\nLONG\n3\n");
    ASSERT_EQ(fake.requests.size(), 1u);
    // getParameter takes a terminated string, so the writer has to add the 0 itself when it passes
    // the name on.
    EXPECT_EQ(fake.requests[0].name, wide(name));
}

TEST(SettingsWriter, NamesInUtf8)
{
    // The characters beyond ASCII take two, three and four bytes in UTF-8; the last one needs two
    // UTF-16 code units.
    const char* name = "Verst\xC3\xA4rkung \xE2\x86\x92 \xF0\x9D\x84\x9E";
    FakeParameters fake;
    fake.entries.push_back(entry(name, PK_LONG, answerI4(1)));
    EXPECT_EQ(textFromHost(fake), std::string(name) + "\nLONG\n1\n");
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].name, wide(name));
}

// Data parameters come after the value parameter, Blob before Table. The empty Blob keeps its
// record, with an empty value line.
TEST(SettingsWriter, DataParametersOfTheRegistryFollowInNameOrder)
{
    FilterObject<DataFilter> object;
    object->count = 3;
    object->table = {0x01, 0x02};
    EXPECT_EQ(textFromHost(object.params()), "Count\nLONG\n3\nBlob\nDATA\n\nTable\nDATA\n0102\n");
}

// The float form against the C library's own "%g", where that library prints the
// exponent with two digits.
TEST(SettingsWriter, FloatFormIsPrintfG)
{
    char probe[16];
    // Some C libraries write three exponent digits, as in 1e-005, and the comparison would then
    // fail for a reason that has nothing to do with the writer.
    std::snprintf(probe, sizeof probe, "%g", 1e-05);
    if (std::string(probe) != "1e-05")
        GTEST_SKIP() << "this C library writes " << probe;

    FakeParameters fake;
    // Chosen for the borders of the form: 123456.5 lies halfway between two six-digit numbers, and
    // for 9.999995e-5 the rounding decides between 9.99999e-05 and 0.0001.
    std::vector<float> values = {0.5f, 1e-5f, 1.23456789e6f, 123456.5f, 0.1f, 1e-4f, 9.999995e-5f};
    uint32_t state = 12345;
    while (values.size() < 4000) {
        state = state * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &state, sizeof value);
        // The C library may print a negative NaN with its sign, which the writer leaves out.
        if (std::isfinite(value))
            values.push_back(value);
    }
    std::string expected;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string name = numberedName(i);
        fake.entries.push_back(entry(name.c_str(), PK_FLOAT, answerR4(values[i])));
        char line[32];
        // Widening a float to double is exact, so both sides format the same value.
        std::snprintf(line, sizeof line, "%g", double(values[i]));
        expected += name + "\nFLOAT\n" + line + "\n";
    }
    EXPECT_EQ(textFromHost(fake), expected);
}

// Switches the process locale for a test and back to "C" afterwards.
class ProcessLocale {
public:
    // Takes the first name the system accepts. A setlocale call that fails returns null and leaves
    // the locale as it was.
    explicit ProcessLocale(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (std::setlocale(LC_ALL, name)) {
                active = name;
                break;
            }
    }
    // Runs on an early return as well, such as a skip or a failed ASSERT, so that later tests do
    // not inherit the locale.
    ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
    // Stays null if none of the names was accepted.
    const char* active = nullptr;
};

// The same locale has different names on different systems.
const std::initializer_list<const char*> germanLocales = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252",
                                                          "German"};

TEST(SettingsLocale, GermanLocaleStillWritesAndReadsAPoint)
{
    const ProcessLocale german(germanLocales);
    if (!german.active)
        GTEST_SKIP() << "no German locale here";
    char probe[16];
    // Makes sure that the locale really changes number formatting; otherwise the checks below
    // would prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << german.active << " has a decimal comma";

    FilterObject<LevelShiftFilter> object;
    // Seven digits, so that a thousands separator would show.
    object->level = 1234567;
    object->shift = -0.125f;
    EXPECT_EQ(textFromHost(object.params()), "Level\nLONG\n1234567\nShift\nFLOAT\n-0.125\n");

    // Under German rules "1.000" could mean one thousand; here the point ends the number, and
    // Level becomes 1.
    textToHost(object.params(), "Shift\nFLOAT\n2.5\nLevel\nLONG\n1.000\n");
    EXPECT_EQ(object->shift, 2.5f);
    EXPECT_EQ(object->level, 1);
    // The comma ends the number even where the locale uses it as the decimal sign, so the result
    // is 1.
    textToHost(object.params(), "Shift\nFLOAT\n1,5\n");
    EXPECT_EQ(object->shift, 1.0f);
}

} // namespace
