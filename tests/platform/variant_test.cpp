// VARIANT and BSTR handling. The same table runs on both builds, so Wine's oleaut32
// checks the native layer; the rows marked nativeOnly are where we deliberately
// answer otherwise than Wine (see the comment at each).
#include "tests/platform/test_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A VARIANT value as a table can hold it.
struct Sample {
    VARTYPE vt = VT_EMPTY;
    // One double holds any LONG, SCODE, VARIANT_BOOL or finite float exactly, so makeVariant casts
    // back without loss: 16777217 survives here, although a float would make it 16777216.
    double number = 0;           // the payload of VT_I4, VT_R4, VT_BOOL and VT_ERROR
    // Borrowed, not owned: the characters must outlive the Sample, which for table rows means the
    // whole test run.
    const WCHAR* text = nullptr; // VT_BSTR: its characters, nullptr for a null BSTR
    // Counted in WCHARs without the terminator, and taken literally by makeVariant.
    UINT textLength = 0;         // VT_BSTR: its length when it holds a NUL
};

Sample empty() { return {VT_EMPTY}; }
Sample i4(LONG value) { return {VT_I4, double(value)}; }
Sample r4(float value) { return {VT_R4, double(value)}; }
// Keeps the raw value instead of folding it to true or false, so boolean(5) can stand for a
// VT_BOOL that is neither 0 nor -1.
Sample boolean(VARIANT_BOOL value) { return {VT_BOOL, double(value)}; }
// Codes such as E_FAIL are negative as an SCODE and stay negative in the double, so the cast back
// restores the same bits.
Sample error(SCODE value) { return {VT_ERROR, double(value)}; }
Sample text(const WCHAR* value)
{
    // Counts up to the first NUL, so a literal with a NUL inside needs textOfLength. A null
    // pointer would be dereferenced at once; nullText covers that case.
    size_t length = 0;
    while (value[length] != 0)
        ++length;
    return {VT_BSTR, 0, value, UINT(length)};
}
// The length includes embedded NULs: "12\0x" is passed with 4, and the BSTR then really holds four
// characters.
Sample textOfLength(const WCHAR* value, UINT length) { return {VT_BSTR, 0, value, length}; }
// Leaves the text pointer null, which makeVariant turns into a null BSTR. That differs from
// text(WSTR("")), which allocates an empty string.
Sample nullText() { return {VT_BSTR}; }
// For types the other helpers don't build. The payload 3 goes into lVal through the default case
// of makeVariant.
Sample ofType(VARTYPE vt) { return {vt, 3}; }

// Each call with a non-null text allocates a new BSTR that the caller must free. The other samples
// own nothing.
VARIANT makeVariant(const Sample& sample)
{
    VARIANT value;
    VariantInit(&value);
    // The type is stored directly, without a check, because some rows need a VARIANT with a type
    // number that no API call would produce.
    value.vt = sample.vt;
    switch (sample.vt) {
    case VT_R4:
        value.fltVal = float(sample.number);
        break;
    case VT_BOOL:
        value.boolVal = VARIANT_BOOL(sample.number);
        break;
    case VT_BSTR:
        // Copies exactly textLength characters, embedded NULs included. A null text must bypass
        // the allocation, since SysAllocStringLen with a null source gives a non-null string.
        value.bstrVal = sample.text ? SysAllocStringLen(sample.text, sample.textLength) : nullptr;
        break;
    case VT_ERROR:
        value.scode = SCODE(sample.number);
        break;
    default:
        // Serves VT_I4, VT_EMPTY with its payload of 0, and the type numbers made by ofType.
        value.lVal = LONG(sample.number);
        break;
    }
    return value;
}

// Names a type without needing a value, for the target side of a row's failure message. Types
// outside the six fall back to their hexadecimal number.
std::string typeName(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
        return "VT_EMPTY";
    case VT_I4:
        return "VT_I4";
    case VT_R4:
        return "VT_R4";
    case VT_BOOL:
        return "VT_BOOL";
    case VT_BSTR:
        return "VT_BSTR";
    case VT_ERROR:
        return "VT_ERROR";
    default:
        return "vt " + hexCode(vt);
    }
}

// The tests compare these texts instead of the VARIANTs themselves. That makes NaN equal to NaN,
// keeps -0 apart from 0, and shows both values readably when a comparison fails. Nothing in the
// VARIANT is changed or released.
std::string describe(const VARIANT& value)
{
    char text[64];
    switch (value.vt) {
    case VT_EMPTY:
        return "VT_EMPTY";
    case VT_I4:
        return "VT_I4 " + std::to_string(value.lVal);
    case VT_R4: {
        uint32_t bits;
        // The bit pattern is part of the text because the printed number alone can't tell one NaN
        // from another. Copying the bytes is the well-defined way to read a float's bits.
        std::memcpy(&bits, &value.fltVal, sizeof bits);
        // Nine significant digits are enough to tell any two finite floats apart.
        std::snprintf(text, sizeof text, "VT_R4 %.9g (%s)", double(value.fltVal), hexCode(bits).c_str());
        return text;
    }
    case VT_BOOL:
        // Prints the stored number, so a VT_BOOL of 5 doesn't pass for one of -1.
        return "VT_BOOL " + std::to_string(value.boolVal);
    case VT_BSTR:
        // The explicit length keeps characters after an embedded NUL visible, and the null case
        // stays distinct from "". The rows converting a null BSTR to an empty string depend on
        // that distinction.
        return value.bstrVal ? "VT_BSTR " + readable(value.bstrVal, SysStringLen(value.bstrVal)) : "VT_BSTR null";
    case VT_ERROR:
        return "VT_ERROR " + hexCode(uint32_t(value.scode));
    default:
        // For other types only the type is compared; the payload isn't shown.
        return typeName(value.vt);
    }
}

// Builds the VARIANT first, so expected and actual values pass through the same formatting. The
// temporary string is freed here, and the caller gets only the text.
std::string describe(const Sample& sample)
{
    VARIANT value = makeVariant(sample);
    std::string result = describe(value);
    // Only a BSTR owns memory here. Freeing it directly also keeps this helper independent of
    // VariantClear, which is itself under test.
    if (value.vt == VT_BSTR)
        SysFreeString(value.bstrVal);
    return result;
}

struct Conversion {
    Sample from;
    // Stored apart from the expected value because a failing row has no expected value to take the
    // type from.
    VARTYPE to;
    HRESULT status;
    Sample expected; // when status is S_OK
    // Such rows are skipped when the table runs against Wine's oleaut32.
    bool nativeOnly = false;
};

// The target type comes from the expected sample, so the two can't disagree within a row.
Conversion gives(Sample from, Sample expected) { return {from, expected.vt, S_OK, expected}; }
// The expected sample stays VT_EMPTY and isn't read for these rows; the test checks that the
// target was left alone instead.
Conversion fails(Sample from, VARTYPE to, HRESULT status) { return {from, to, status, {}}; }
// Takes a finished row and returns a marked copy, so it can wrap either gives or fails inside the
// table.
Conversion nativeOnly(Conversion conversion)
{
    conversion.nativeOnly = true;
    return conversion;
}

// The table also uses it negated: the sign bit alone decides between the texts "NAN" and
// "-NAN(IND)".
const float quietNaN = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Some rows sit on exact boundaries. 0.49999997f must give 0, although adding 0.5 in float
// arithmetic reaches 1. 2147483520 is the largest float below 2^31, and -2147483904 the next float
// below -2^31, so the first fits a LONG and the second overflows. 16777217 is 2^24 + 1, halfway
// between two floats, and goes to the even one, 16777216.
const std::vector<Conversion>& conversions()
{
    // Range is checked after rounding: "2147483647.5" ties to the even 2147483648 and overflows,
    // while "-2147483648.5" ties to -2147483648 and fits. Tiny values fall into two groups:
    // "1e-50" is nonzero as a double but too small for a float, so VT_R4 overflows and VT_BOOL is
    // true; "1e-400" lies below even the smallest double and counts as plain zero, giving 0 and
    // false.
    static const std::vector<Conversion> table = {
        // VT_EMPTY becomes zero of every kind, but never an error code.
        gives(empty(), empty()),
        gives(empty(), i4(0)),
        gives(empty(), r4(0)),
        gives(empty(), boolean(VARIANT_FALSE)),
        gives(empty(), text(WSTR(""))),
        fails(empty(), VT_ERROR, DISP_E_TYPEMISMATCH),

        gives(i4(5), empty()),
        gives(i4(5), i4(5)),
        gives(i4(5), r4(5)),
        gives(i4(5), boolean(VARIANT_TRUE)),
        gives(i4(-1), boolean(VARIANT_TRUE)),
        gives(i4(0), boolean(VARIANT_FALSE)),
        gives(i4(5), text(WSTR("5"))),
        gives(i4(INT_MIN), text(WSTR("-2147483648"))),
        gives(i4(INT_MAX), r4(2147483648.0f)),
        gives(i4(16777217), r4(16777216.0f)),
        fails(i4(5), VT_ERROR, DISP_E_TYPEMISMATCH),

        // A float rounds to an integer half to even.
        gives(r4(2.5f), i4(2)),
        gives(r4(3.5f), i4(4)),
        gives(r4(1.5f), i4(2)),
        gives(r4(0.5f), i4(0)),
        gives(r4(-0.5f), i4(0)),
        gives(r4(-1.5f), i4(-2)),
        gives(r4(-2.5f), i4(-2)),
        gives(r4(0.49999997f), i4(0)),
        gives(r4(1.4999999f), i4(1)),
        gives(r4(999999.875f), i4(1000000)),
        gives(r4(-12.75f), i4(-13)),
        gives(r4(-0.0f), i4(0)),
        gives(r4(2147483520.0f), i4(2147483520)),
        gives(r4(-2147483648.0f), i4(INT_MIN)),
        fails(r4(2147483648.0f), VT_I4, DISP_E_OVERFLOW),
        fails(r4(-2147483904.0f), VT_I4, DISP_E_OVERFLOW),
        fails(r4(1e30f), VT_I4, DISP_E_OVERFLOW),
        fails(r4(infinity), VT_I4, DISP_E_OVERFLOW),
        fails(r4(-infinity), VT_I4, DISP_E_OVERFLOW),
        // Wine answers S_OK with 2147483647; NaN has no integer value.
        nativeOnly(fails(r4(quietNaN), VT_I4, DISP_E_OVERFLOW)),
        gives(r4(quietNaN), r4(quietNaN)),
        gives(r4(-0.0f), r4(-0.0f)),
        gives(r4(0.0f), boolean(VARIANT_FALSE)),
        gives(r4(-0.0f), boolean(VARIANT_FALSE)),
        gives(r4(0.5f), boolean(VARIANT_TRUE)),
        gives(r4(FLT_TRUE_MIN), boolean(VARIANT_TRUE)),
        gives(r4(quietNaN), boolean(VARIANT_TRUE)),
        // Seven significant digits in printf's %G layout.
        gives(r4(0.1f), text(WSTR("0.1"))),
        gives(r4(1e-5f), text(WSTR("1E-05"))),
        gives(r4(1e-4f), text(WSTR("0.0001"))),
        gives(r4(123456789.0f), text(WSTR("1.234568E+08"))),
        gives(r4(2.5f), text(WSTR("2.5"))),
        gives(r4(1e7f), text(WSTR("1E+07"))),
        gives(r4(1e6f), text(WSTR("1000000"))),
        gives(r4(999999.875f), text(WSTR("999999.9"))),
        gives(r4(1.0f / 3), text(WSTR("0.3333333"))),
        gives(r4(0.49999997f), text(WSTR("0.5"))),
        gives(r4(-12.75f), text(WSTR("-12.75"))),
        gives(r4(-0.0f), text(WSTR("0"))),
        gives(r4(1e30f), text(WSTR("1E+30"))),
        gives(r4(FLT_MAX), text(WSTR("3.402823E+38"))),
        gives(r4(FLT_TRUE_MIN), text(WSTR("1.401298E-45"))),
        gives(r4(-FLT_TRUE_MIN), text(WSTR("-1.401298E-45"))),
        gives(r4(infinity), text(WSTR("INF"))),
        gives(r4(-infinity), text(WSTR("-INF"))),
        gives(r4(quietNaN), text(WSTR("NAN"))),
        gives(r4(-quietNaN), text(WSTR("-NAN(IND)"))),
        gives(r4(2.5f), empty()),
        fails(r4(2.5f), VT_ERROR, DISP_E_TYPEMISMATCH),

        // True is -1; a VT_BOOL keeps its raw value where no conversion is needed.
        gives(boolean(VARIANT_TRUE), i4(-1)),
        gives(boolean(VARIANT_TRUE), r4(-1)),
        gives(boolean(VARIANT_FALSE), i4(0)),
        gives(boolean(VARIANT_TRUE), text(WSTR("-1"))),
        gives(boolean(VARIANT_FALSE), text(WSTR("0"))),
        gives(boolean(5), i4(5)),
        gives(boolean(5), boolean(5)),
        gives(boolean(5), text(WSTR("5"))),
        fails(boolean(VARIANT_TRUE), VT_ERROR, DISP_E_TYPEMISMATCH),

        // A string converts when it spells a number.
        gives(text(WSTR("12")), i4(12)),
        gives(text(WSTR("12")), r4(12)),
        gives(text(WSTR("12")), boolean(VARIANT_TRUE)),
        gives(text(WSTR(" 12")), i4(12)),
        gives(text(WSTR(" 12")), r4(12)),
        gives(text(WSTR("12 ")), i4(12)),
        gives(text(WSTR("\t12\r\n")), i4(12)),
        gives(text(WSTR("\u00A012\u3000")), i4(12)),
        fails(text(WSTR("\u200B12")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("\uFF11\uFF12")), VT_I4, DISP_E_TYPEMISMATCH),
        gives(text(WSTR("1e3")), i4(1000)),
        gives(text(WSTR("1e3")), r4(1000)),
        gives(text(WSTR("1E+3")), i4(1000)),
        gives(text(WSTR("1e-3")), i4(0)),
        gives(text(WSTR("1e-3")), r4(0.001f)),
        fails(text(WSTR("abc")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("abc")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("abc")), VT_BOOL, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("")), VT_BOOL, DISP_E_TYPEMISMATCH),
        fails(text(WSTR(" ")), VT_I4, DISP_E_TYPEMISMATCH),
        gives(text(WSTR("2.5")), i4(2)),
        gives(text(WSTR("2.5")), r4(2.5f)),
        gives(text(WSTR("3.5")), i4(4)),
        gives(text(WSTR("3.5")), r4(3.5f)),
        gives(text(WSTR("-2.5")), i4(-2)),
        gives(text(WSTR("0.5")), i4(0)),
        gives(text(WSTR("1.5")), i4(2)),
        gives(text(WSTR("-0.5")), i4(0)),
        // Rounded on the decimal digits, not on their nearest double.
        gives(text(WSTR("2.5000000000000000001")), i4(3)),
        gives(text(WSTR("2.4999999999999999999")), i4(2)),
        gives(text(WSTR("2147483646.5000000000001")), i4(2147483647)),
        gives(text(WSTR("-0")), i4(0)),
        gives(text(WSTR("-0")), r4(-0.0f)),
        gives(text(WSTR("-0")), boolean(VARIANT_FALSE)),
        gives(text(WSTR("00012")), i4(12)),
        gives(text(WSTR("+5")), i4(5)),
        gives(text(WSTR("  -12  ")), i4(-12)),
        gives(text(WSTR("12-")), i4(-12)),
        gives(text(WSTR("(12)")), i4(-12)),
        gives(text(WSTR("$12")), i4(12)),
        gives(text(WSTR("$ -12")), i4(-12)),
        gives(text(WSTR("(1,000.5)")), r4(-1000.5f)),
        fails(text(WSTR("(12")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("--1")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("-12-")), VT_I4, DISP_E_TYPEMISMATCH),
        // ',' groups digits, in US English as oleaut32 reads them here.
        gives(text(WSTR("1,5")), i4(15)),
        gives(text(WSTR("1,5")), r4(15)),
        gives(text(WSTR("1,000")), i4(1000)),
        fails(text(WSTR(",5")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("1 000")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("1.2.3")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("12abc")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("1 2")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("1d3")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("1e")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("e5")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR(".")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("inf")), VT_R4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("nan")), VT_R4, DISP_E_TYPEMISMATCH),
        // Hexadecimal and octal only in the Basic forms; the sign around them is ignored.
        fails(text(WSTR("0x1F")), VT_I4, DISP_E_TYPEMISMATCH),
        gives(text(WSTR("&H1F")), i4(31)),
        gives(text(WSTR("&H1F")), r4(31)),
        gives(text(WSTR("&h1f")), i4(31)),
        gives(text(WSTR("&O17")), i4(15)),
        gives(text(WSTR("-&H1F")), i4(31)),
        gives(text(WSTR("&HFFFFFFFF")), i4(-1)),
        gives(text(WSTR("&H80000000")), i4(INT_MIN)),
        gives(text(WSTR("&H80000000")), r4(-2147483648.0f)),
        fails(text(WSTR("&H100000000")), VT_I4, DISP_E_OVERFLOW),
        fails(text(WSTR("&H")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("&B101")), VT_I4, DISP_E_TYPEMISMATCH),
        // Wine refuses 32-bit patterns above &H80000000 for VT_R4 and VT_BOOL with
        // DISP_E_OVERFLOW while it reads them as negative numbers for VT_I4.
        nativeOnly(gives(text(WSTR("&HFFFFFFFF")), r4(-1))),
        nativeOnly(gives(text(WSTR("&HFFFFFFFF")), boolean(VARIANT_TRUE))),
        // Truth words convert to VT_BOOL only.
        gives(text(WSTR("True")), boolean(VARIANT_TRUE)),
        gives(text(WSTR("tRUE")), boolean(VARIANT_TRUE)),
        gives(text(WSTR("False")), boolean(VARIANT_FALSE)),
        gives(text(WSTR("#TRUE#")), boolean(VARIANT_TRUE)),
        gives(text(WSTR("#FALSE#")), boolean(VARIANT_FALSE)),
        fails(text(WSTR("#true#")), VT_BOOL, DISP_E_TYPEMISMATCH),
        fails(text(WSTR(" True")), VT_BOOL, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("yes")), VT_BOOL, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("True")), VT_I4, DISP_E_TYPEMISMATCH),
        fails(text(WSTR("False")), VT_R4, DISP_E_TYPEMISMATCH),
        // The 32-bit range, after rounding.
        gives(text(WSTR("2147483647")), i4(INT_MAX)),
        fails(text(WSTR("2147483648")), VT_I4, DISP_E_OVERFLOW),
        gives(text(WSTR("2147483648")), r4(2147483648.0f)),
        gives(text(WSTR("-2147483648")), i4(INT_MIN)),
        fails(text(WSTR("-2147483649")), VT_I4, DISP_E_OVERFLOW),
        fails(text(WSTR("2147483647.5")), VT_I4, DISP_E_OVERFLOW),
        gives(text(WSTR("2147483646.5")), i4(2147483646)),
        gives(text(WSTR("-2147483648.5")), i4(INT_MIN)),
        fails(text(WSTR("-2147483648.6")), VT_I4, DISP_E_OVERFLOW),
        // The float range: beyond FLT_MAX after rounding, or below the smallest denormal.
        gives(text(WSTR("3.4028235e38")), r4(FLT_MAX)),
        fails(text(WSTR("3.4028236e38")), VT_R4, DISP_E_OVERFLOW),
        fails(text(WSTR("1e39")), VT_R4, DISP_E_OVERFLOW),
        fails(text(WSTR("1e39")), VT_I4, DISP_E_OVERFLOW),
        gives(text(WSTR("1e39")), boolean(VARIANT_TRUE)),
        gives(text(WSTR("1e-40")), r4(9.99994610e-41f)),
        gives(text(WSTR("1.5e-45")), r4(FLT_TRUE_MIN)),
        fails(text(WSTR("1e-46")), VT_R4, DISP_E_OVERFLOW),
        fails(text(WSTR("1e-50")), VT_R4, DISP_E_OVERFLOW),
        gives(text(WSTR("1e-50")), i4(0)),
        gives(text(WSTR("1e-50")), boolean(VARIANT_TRUE)),
        gives(text(WSTR("1e-400")), r4(0)),
        gives(text(WSTR("1e-400")), boolean(VARIANT_FALSE)),
        fails(text(WSTR("1e400")), VT_I4, DISP_E_OVERFLOW),
        fails(text(WSTR("1e400")), VT_R4, DISP_E_OVERFLOW),
        fails(text(WSTR("1e400")), VT_BOOL, DISP_E_OVERFLOW),
        gives(text(WSTR("0.1")), r4(0.1f)),
        gives(text(WSTR("16777217")), r4(16777216.0f)),
        // Wine rounds a value below 1 whose first digit comes after a zero as if that
        // digit stood right after the point: "0.07" gives 1 there.
        nativeOnly(gives(text(WSTR("0.07")), i4(0))),
        nativeOnly(gives(text(WSTR("9e-20")), i4(0))),
        // The text ends at its first NUL; a null BSTR is no number but the empty string.
        gives(textOfLength(WSTR("12\0x"), 4), i4(12)),
        gives(textOfLength(WSTR("12\0x"), 4), textOfLength(WSTR("12\0x"), 4)),
        fails(nullText(), VT_I4, DISP_E_TYPEMISMATCH),
        fails(nullText(), VT_R4, DISP_E_TYPEMISMATCH),
        fails(nullText(), VT_BOOL, DISP_E_TYPEMISMATCH),
        gives(nullText(), text(WSTR(""))),
        gives(text(WSTR("abc")), empty()),
        fails(text(WSTR("12")), VT_ERROR, DISP_E_TYPEMISMATCH),

        // An error code converts to nothing else, not even to VT_EMPTY.
        gives(error(5), error(5)),
        gives(error(E_FAIL), error(E_FAIL)),
        fails(error(5), VT_EMPTY, DISP_E_TYPEMISMATCH),
        fails(error(5), VT_I4, DISP_E_TYPEMISMATCH),
        fails(error(5), VT_BOOL, DISP_E_TYPEMISMATCH),
        fails(error(5), VT_BSTR, DISP_E_TYPEMISMATCH),

        // Types that are no VARIANT type at all.
        fails(i4(5), 0x7FFF, DISP_E_BADVARTYPE),
        fails(i4(5), 15, DISP_E_BADVARTYPE),
        fails(ofType(0x7FFF), VT_I4, DISP_E_BADVARTYPE),
        // oleaut32 knows many more types; the native layer only these six.
        nativeOnly(fails(i4(5), VT_I2, DISP_E_BADVARTYPE)),
        nativeOnly(fails(i4(5), VT_R8, DISP_E_BADVARTYPE)),
        nativeOnly(fails(ofType(VT_I2), VT_I4, DISP_E_BADVARTYPE)),
    };
    // Built on the first call and shared by reference afterwards. Rows hold no VARIANTs, so
    // running one leaves nothing behind for the next.
    return table;
}

TEST(VariantChangeType, ConvertsByTheAutomationRules)
{
    // Each row gets its own source and target. The checks are EXPECTs, so one wrong row doesn't
    // hide the results of those after it.
    for (const Conversion& row : conversions()) {
        if (row.nativeOnly && !testingNativeLayer)
            continue;
        // Identifies the row in a failure message, for instance "VT_I4 5 to VT_BSTR".
        const std::string name = describe(row.from) + " to " + typeName(row.to);
        VARIANT source = makeVariant(row.from);
        VARIANT target;
        VariantInit(&target);
        // The target starts with a recognisable value that no row expects as its result. A success
        // that wrote nothing and a failure that wrote something both show up. It owns no memory,
        // so overwriting it can't leak.
        target.vt = VT_I4;
        target.lVal = 777;
        const HRESULT status = VariantChangeType(&target, &source, 0, row.to);
        // Compared as hexadecimal text, because HRESULTs printed as signed decimals are hard to
        // recognise.
        EXPECT_EQ(hexCode(status), hexCode(row.status)) << name;
        if (row.status == S_OK)
            EXPECT_EQ(describe(target), describe(row.expected)) << name;
        else
            EXPECT_EQ(describe(target), "VT_I4 777") << name << ": a failure leaves the target";
        // Checked after failures as well as successes: conversion must read the source without
        // altering its type or value.
        EXPECT_EQ(describe(source), describe(row.from)) << name << ": the source stays";
        // Releases the string of a successful conversion to VT_BSTR. After a failure the target
        // still holds the plain 777.
        VariantClear(&target);
        // Only strings need releasing. Some rows carry a source type that VariantClear refuses, so
        // the others are simply dropped.
        if (source.vt == VT_BSTR)
            VariantClear(&source);
    }
}

// Source and target are the same VARIANT here, so the old value must be fully read before the
// result replaces it.
TEST(VariantChangeType, ConvertsInPlace)
{
    VARIANT value = makeVariant(i4(42));
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(value), "VT_BSTR \"42\"");
    // The delicate direction: the characters "42" have to be parsed before their BSTR is released
    // to make room for the float.
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_R4), S_OK);
    // The value is a plain float again, so nothing is left to release.
    EXPECT_EQ(describe(value), describe(r4(42)));

    VARIANT word = makeVariant(text(WSTR("abc")));
    // With one VARIANT in both roles, a failure must preserve the source and the target at once,
    // so the string may not be released before parsing has succeeded.
    EXPECT_EQ(VariantChangeType(&word, &word, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(describe(word), "VT_BSTR \"abc\"");
    VariantClear(&word);
}

TEST(VariantChangeType, FailureKeepsTheTargetString)
{
    VARIANT source = makeVariant(text(WSTR("abc")));
    VARIANT target = makeVariant(text(WSTR("keep")));
    // The address is remembered as well as the type, because a target that was released and
    // rebuilt with the same characters would normally differ only in its pointer.
    const BSTR kept = target.bstrVal;
    EXPECT_EQ(VariantChangeType(&target, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(target.vt, VT_BSTR);
    EXPECT_EQ(target.bstrVal, kept);

    // Success replaces it; the sanitizer build sees a leak if the old string stays.
    VARIANT number = makeVariant(r4(2.5f));
    // The target still owns "keep" from the failed call above, which makes this the case where an
    // old string has to be released.
    EXPECT_EQ(VariantChangeType(&target, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(target), "VT_BSTR \"2.5\"");
    VariantClear(&target);
    VariantClear(&source);
}

// A valid source and a valid requested type aren't enough: the target's present type has to be
// known too, since its old contents must be released before they are replaced.
TEST(VariantChangeType, RefusesATargetOfUnknownType)
{
    VARIANT source = makeVariant(i4(3));
    VARIANT target = makeVariant(ofType(0x7FFF));
    EXPECT_EQ(VariantChangeType(&target, &source, 0, VT_I4), DISP_E_BADVARTYPE);
    // The refused target keeps its type number. Neither VARIANT owns memory, so no cleanup
    // follows.
    EXPECT_EQ(target.vt, 0x7FFF);
}

TEST(VariantCopy, CopiesStringsByValue)
{
    // The NUL in the middle catches a copy that stops at the terminator: it would yield "a"
    // instead of three characters.
    VARIANT source = makeVariant(textOfLength(WSTR("a\0b"), 3));
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    // The two must not share one BSTR, or each VariantClear would free the same memory.
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(describe(copy), "VT_BSTR \"a\\u0000b\"");
    // Cleared before the copy is read again, so a copy that still leaned on the source's memory
    // would be noticed.
    ASSERT_EQ(VariantClear(&source), S_OK);
    EXPECT_EQ(source.vt, VT_EMPTY);
    EXPECT_EQ(describe(copy), "VT_BSTR \"a\\u0000b\"") << "the copy outlives its source";

    // Copying into a VARIANT that holds a string releases that string first.
    VARIANT number = makeVariant(i4(7));
    // The copy still owns its three characters at this point, so this call has to free them before
    // storing the 7.
    ASSERT_EQ(VariantCopy(&copy, &number), S_OK);
    EXPECT_EQ(describe(copy), "VT_I4 7");

    // The source is a VT_BSTR that owns nothing, while the copy becomes a real empty string that
    // the last VariantClear has to release.
    VARIANT nothing = makeVariant(nullText());
    ASSERT_EQ(VariantCopy(&copy, &nothing), S_OK);
    EXPECT_EQ(describe(copy), "VT_BSTR \"\"") << "a null BSTR is copied as an empty one";
    VariantClear(&copy);
}

TEST(VariantCopy, KeepsTheTargetOnBadTypes)
{
    VARIANT self = makeVariant(text(WSTR("x")));
    const BSTR original = self.bstrVal;
    // Copying onto itself must succeed without touching the string: releasing the target first
    // would destroy the source before it is read.
    EXPECT_EQ(VariantCopy(&self, &self), S_OK);
    EXPECT_EQ(self.bstrVal, original);

    VARIANT bad = makeVariant(ofType(0x7FFF));
    // The source type has to be checked before the target is released, otherwise "x" would be lost
    // although the copy fails.
    EXPECT_EQ(VariantCopy(&self, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(describe(self), "VT_BSTR \"x\"");
    VARIANT number = makeVariant(i4(1));
    // Now the target has the unknown type. It can't be cleared, so the copy is refused and the
    // type number stays.
    EXPECT_EQ(VariantCopy(&bad, &number), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, 0x7FFF);
    // The string survived both the self-copy and the refused copy, so it is still owned here.
    VariantClear(&self);
}

TEST(VariantClear, EmptiesKnownTypesOnly)
{
    // One sample for each of the six types the native layer knows; only the text one has memory to
    // release.
    for (const Sample& sample : {empty(), i4(5), r4(1), boolean(VARIANT_TRUE), text(WSTR("s")), error(5)}) {
        VARIANT value = makeVariant(sample);
        // The message describes the sample, not the value, which is already cleared when the
        // message is built.
        EXPECT_EQ(VariantClear(&value), S_OK) << describe(sample);
        EXPECT_EQ(value.vt, VT_EMPTY) << describe(sample);
    }
    VARIANT bad = makeVariant(ofType(0x7FFF));
    // An unknown type gives no hint of what the payload owns, so the call fails and leaves the
    // VARIANT as it was instead of marking it empty.
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, 0x7FFF);

    VARIANT fresh;
    // Nonzero bytes make sure the type isn't VT_EMPTY by chance. VariantInit must overwrite them
    // without interpreting them, unlike VariantClear, which acts on the type it finds.
    std::memset(&fresh, 0xAB, sizeof fresh);
    VariantInit(&fresh);
    EXPECT_EQ(fresh.vt, VT_EMPTY);
}

TEST(Bstr, HasLengthPrefixAndTerminator)
{
    const BSTR hello = SysAllocString(WSTR("hello"));
    ASSERT_NE(hello, nullptr);
    uint32_t prefix;
    // A BSTR points at its first character, with the 32-bit length stored in the four bytes before
    // it. The bytes are copied out to avoid reading them through a mismatched pointer type.
    std::memcpy(&prefix, reinterpret_cast<const char*>(hello) - 4, sizeof prefix);
    // Five characters of two bytes each make 10; the terminator isn't counted. SysStringLen
    // reports the same string as 5.
    EXPECT_EQ(prefix, 10u) << "the prefix counts bytes";
    EXPECT_EQ(SysStringLen(hello), 5u);
    EXPECT_EQ(hello[5], 0);
    SysFreeString(hello);

    // An empty string needs its own allocation, because null means that there is no string, or
    // that allocation failed.
    const BSTR blank = SysAllocString(WSTR(""));
    ASSERT_NE(blank, nullptr) << "an empty string is still a string";
    EXPECT_EQ(SysStringLen(blank), 0u);
    SysFreeString(blank);

    // The given length decides, not the first NUL: the 'b' behind it must arrive too.
    const BSTR embedded = SysAllocStringLen(WSTR("a\0b"), 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    EXPECT_EQ(embedded[2], WCHAR('b'));
    SysFreeString(embedded);

    // A null source reserves room for three characters to be filled in later. The length is
    // already 3, and the terminator must stand behind that room.
    const BSTR reserved = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ(SysStringLen(reserved), 3u);
    EXPECT_EQ(reserved[3], 0);
    // Only the native layer promises the contents of the reserved characters, so Wine's build
    // checks just the length and the terminator.
    if (testingNativeLayer) {
        EXPECT_EQ(readable(reserved, 3), "\"\\u0000\\u0000\\u0000\"") << "zeroed, not left undefined";
    }
    SysFreeString(reserved);
}

TEST(Bstr, IsNullSafe)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    // Null counts as a string of length 0, so callers needn't test for it before asking.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // The characters alone would take 0xFFFFFFE0 bytes. The request has to be refused before
    // copying starts, because the source literal holds only three characters and a terminator.
    EXPECT_EQ(SysAllocStringLen(WSTR("abc"), 0x7FFFFFF0u), nullptr) << "too long for a BSTR";
}

TEST(Variant, NativeLayerRefusesNullPointersAndFlags)
{
    if (!testingNativeLayer)
        GTEST_SKIP() << "oleaut32 faults on null pointers and knows the flags";
    VARIANT value = makeVariant(i4(1));
    // There is no status to check: the call passes by returning at all.
    VariantInit(nullptr);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&value, nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(nullptr, &value, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&value, nullptr, 0, VT_I4), E_INVALIDARG);
    // The conversion itself would succeed with flags 0; it is the nonzero flag that is refused.
    EXPECT_EQ(VariantChangeType(&value, &value, 2, VT_BSTR), E_INVALIDARG);
    // The VARIANT served as source or target in the refused calls above and must have come through
    // them unchanged.
    EXPECT_EQ(describe(value), "VT_I4 1");
}

} // namespace
