/*
 * Reads numbers and truth words out of UTF-16 text and writes floats back as text. Parsing makes
 * one pass that leaves either significant decimal digits with a power of ten or, for a radix
 * literal, a 32-bit pattern; no target type is involved yet. The conversions to integer, float and
 * boolean then start from that record, so each decides range and rounding for itself and the same
 * text can succeed for one and overflow for another. Malformed text gives an empty optional, while
 * a well-formed number that does not fit gives DISP_E_OVERFLOW and leaves the output untouched.
 */
#include "platform/posix/automation_number.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace prismend::platform {
namespace {

// Unicode White_Space, the set oleaut32 skips around a number.
bool isSpace(char16_t c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int radixDigit(char16_t c, int radix)
{
    // 99 lies above both radixes, so a character that is no digit fails the same final test as a
    // digit too large for the radix: '9' in an octal literal also gives -1.
    int value = 99;
    if (c >= u'0' && c <= u'9')
        value = c - u'0';
    else if (c >= u'a' && c <= u'f')
        value = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        value = c - u'A' + 10;
    return value < radix ? value : -1;
}

// Far beyond any float or 32-bit value, small enough never to overflow.
constexpr long long exponentLimit = 1'000'000'000;

// The sign, parenthesis and currency marks seen around the digits.
struct Marks {
    // The signs are shared by both sides of the digits, so one seen in front uses up its only
    // occurrence: "5-" is accepted, "-5-" is not.
    bool plus = false;
    bool minus = false;
    bool openParenthesis = false;
    bool closedParenthesis = false;
    // Unlike the signs, currency is tracked separately for each side, so "$5$" is accepted.
    bool leadingCurrency = false;
    bool trailingCurrency = false;
};

// The characters allowed after the digits. Radix literals take no grouping or currency.
bool readTrailing(std::u16string_view text, size_t position, Marks& marks, bool radixLiteral)
{
    for (; position < text.size(); ++position) {
        const char16_t c = text[position];
        if (isSpace(c))
            continue;
        if (c == u',' && !radixLiteral)
            continue;
        if (c == u'+' && !marks.plus) {
            marks.plus = true;
            continue;
        }
        if (c == u'-' && !marks.minus) {
            marks.minus = true;
            continue;
        }
        if (c == u')' && marks.openParenthesis && !marks.closedParenthesis) {
            marks.closedParenthesis = true;
            continue;
        }
        if (c == u'$' && !radixLiteral && !marks.trailingCurrency) {
            marks.trailingCurrency = true;
            continue;
        }
        return false;
    }
    // An opening parenthesis left unclosed is refused here: "(5" fails, "(5)" passes.
    return marks.openParenthesis == marks.closedParenthesis;
}

std::optional<AutomationNumber> parseRadixLiteral(std::u16string_view text, size_t position, Marks& marks)
{
    // position is just past the '&'.
    if (position >= text.size())
        return std::nullopt;
    const char16_t kind = text[position++];
    const int radix = kind == u'H' || kind == u'h' ? 16 : kind == u'O' || kind == u'o' ? 8 : 0;
    if (radix == 0)
        return std::nullopt;
    AutomationNumber number;
    number.radixLiteral = true;
    size_t digits = 0;
    for (; position < text.size(); ++position, ++digits) {
        const int digit = radixDigit(text[position], radix);
        if (digit < 0)
            break;
        number.pattern = number.pattern * radix + digit;
        // The flag stays set once the value outgrows 32 bits, and the mask keeps the next
        // multiplication from overflowing. Scanning goes on so that malformed text after the
        // digits is still reported as no number, not as an overflow. Leading zeros do not count
        // towards the width.
        if (number.pattern > 0xFFFFFFFFu) {
            number.patternTooWide = true;
            number.pattern &= 0xFFFFFFFFu;
        }
    }
    if (digits == 0 || !readTrailing(text, position, marks, true))
        return std::nullopt;
    return number;
}

double toDouble(const AutomationNumber& number)
{
    // The pattern is read as a signed 32-bit value, so &HFFFFFFFF becomes -1.
    if (number.radixLiteral)
        return static_cast<int32_t>(static_cast<uint32_t>(number.pattern));
    double magnitude = 0.0;
    if (!number.digits.empty()) {
        // An integer mantissa with an exponent has no decimal point, so strtod reads
        // it the same in every C locale.
        const std::string text = number.digits + "e" + std::to_string(number.exponent);
        // An exponent too large for a double makes strtod return infinity, which the callers test
        // for.
        magnitude = std::strtod(text.c_str(), nullptr);
    }
    return number.negative ? -magnitude : magnitude;
}

} // namespace

std::optional<AutomationNumber> parseAutomationNumber(std::u16string_view text)
{
    // The text counts only up to its first NUL, as a C string would.
    const size_t end = text.find(u'\0');
    if (end != std::u16string_view::npos)
        text = text.substr(0, end);

    Marks marks;
    size_t position = 0;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position];
        if (isSpace(c))
            continue;
        if (c == u'+' && !marks.plus)
            marks.plus = true;
        else if (c == u'-' && !marks.minus)
            marks.minus = true;
        else if (c == u'(' && !marks.openParenthesis)
            marks.openParenthesis = true;
        else if (c == u'$' && !marks.leadingCurrency)
            marks.leadingCurrency = true;
        else
            break;
    }
    if (position < text.size() && text[position] == u'&') {
        // A currency mark cannot precede a radix literal, and readTrailing refuses one after it.
        if (marks.leadingCurrency)
            return std::nullopt;
        return parseRadixLiteral(text, position + 1, marks);
    }

    AutomationNumber number;
    bool anyDigit = false;
    bool decimalPoint = false;
    long long fractionDigits = 0;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position];
        if (isDigit(c)) {
            anyDigit = true;
            // Leading zeros are dropped but still counted as fraction digits: "0.0012" keeps the
            // digits "12" with four fraction digits, hence exponent -4. A number made of zeros
            // alone ends with no digits, which the conversions take as zero.
            if (!number.digits.empty() || c != u'0')
                number.digits.push_back(static_cast<char>(c));
            if (decimalPoint)
                ++fractionDigits;
        } else if (c == u',' && anyDigit) {
            continue; // digit grouping, also after the decimal point
        } else if (c == u'.' && !decimalPoint) {
            decimalPoint = true;
        } else {
            break;
        }
    }
    // "5." and ".5" are numbers, a lone "." is not.
    if (!anyDigit)
        return std::nullopt;

    long long exponent = 0;
    if (position < text.size() && (text[position] == u'e' || text[position] == u'E')) {
        ++position;
        while (position < text.size() && text[position] == u',')
            ++position;
        bool negativeExponent = false;
        if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
            negativeExponent = text[position++] == u'-';
        bool exponentDigit = false;
        for (; position < text.size(); ++position) {
            const char16_t c = text[position];
            if (c == u',')
                continue;
            if (!isDigit(c))
                break;
            exponentDigit = true;
            // Clamping at each step keeps a long run of exponent digits from overflowing, while
            // the result stays far out of range.
            exponent = std::min(exponent * 10 + (c - u'0'), exponentLimit);
        }
        // An 'e' must be followed by at least one digit, so "5e" is refused as a whole and not
        // read as 5.
        if (!exponentDigit)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (!readTrailing(text, position, marks, false))
        return std::nullopt;

    // Parentheses mean negative as in accounting; together with a minus they still negate once, so
    // "(-5)" is -5.
    number.negative = marks.minus || marks.openParenthesis;
    number.exponent = number.digits.empty() ? 0 : exponent - fractionDigits;
    return number;
}

HRESULT automationNumberToI4(const AutomationNumber& number, LONG& value)
{
    if (number.radixLiteral) {
        if (number.patternTooWide)
            return DISP_E_OVERFLOW;
        value = static_cast<int32_t>(static_cast<uint32_t>(number.pattern));
        return S_OK;
    }
    if (number.digits.empty()) {
        value = 0;
        return S_OK;
    }
    // Rounded half to even on the exact decimal value, not on a binary approximation.
    const std::string& digits = number.digits;
    // The number of digits left of the decimal point: "12e3" has 2 + 3 = 5, "0.0012" has 2 - 4 =
    // -2. As the first stored digit is not zero, more than ten cannot fit 32 bits; refusing them
    // here also bounds the loop below.
    const long long integerDigits = static_cast<long long>(digits.size()) + number.exponent;
    if (integerDigits > 10)
        return DISP_E_OVERFLOW;
    long long magnitude = 0;
    // Places beyond the stored digits are filled with zeros, so "12e3" yields 12000.
    for (long long i = 0; i < integerDigits; ++i)
        magnitude = magnitude * 10 + (i < static_cast<long long>(digits.size()) ? digits[i] - '0' : 0);
    // A negative count means a value below 0.1, which rounds to zero without looking at the
    // digits. A count of zero still needs the test, as in "0.7".
    if (integerDigits >= 0 && integerDigits < static_cast<long long>(digits.size())) {
        const char first = digits[integerDigits];
        bool roundUp = first > '5';
        if (first == '5') {
            // A 5 is an exact tie only when nothing but zeros follow: "2.5" gives 2 and "1.5"
            // gives 2, but "2.501" gives 3.
            const bool moreThanHalf = digits.find_first_not_of('0', integerDigits + 1) != std::string::npos;
            roundUp = moreThanHalf || magnitude % 2 != 0;
        }
        magnitude += roundUp ? 1 : 0;
    }
    const long long signedValue = number.negative ? -magnitude : magnitude;
    // The range is tested after rounding and with the sign applied: "2147483647.5" rounds up to
    // 2147483648 and overflows, while "-2147483648" fits.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return DISP_E_OVERFLOW;
    value = static_cast<LONG>(signedValue);
    return S_OK;
}

HRESULT automationNumberToR4(const AutomationNumber& number, float& value)
{
    if (number.radixLiteral && number.patternTooWide)
        return DISP_E_OVERFLOW;
    const double exact = toDouble(number);
    // oleaut32 also refuses a non-zero value below the smallest float denormal.
    if (std::isinf(exact) || (exact != 0.0 && std::fabs(exact) < FLT_TRUE_MIN))
        return DISP_E_OVERFLOW;
    const float narrowed = static_cast<float>(exact);
    // A finite double can still be too large for a float: 1e39 becomes infinity only in the
    // narrowing.
    if (std::isinf(narrowed))
        return DISP_E_OVERFLOW;
    value = narrowed;
    return S_OK;
}

HRESULT automationNumberToBool(const AutomationNumber& number, VARIANT_BOOL& value)
{
    if (number.radixLiteral && number.patternTooWide)
        return DISP_E_OVERFLOW;
    const double exact = toDouble(number);
    if (std::isinf(exact))
        return DISP_E_OVERFLOW;
    // No rounding to an integer comes first, so "0.4" is true although it converts to the integer
    // 0.
    value = exact != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

std::optional<VARIANT_BOOL> parseAutomationBoolWord(std::u16string_view text)
{
    const size_t end = text.find(u'\0');
    if (end != std::u16string_view::npos)
        text = text.substr(0, end);
    // Only A to Z are folded, independent of the locale. Blanks are not skipped, so " true" is no
    // match, and the forms with '#' must be in capitals.
    const auto equalsIgnoringCase = [text](std::u16string_view word) {
        if (text.size() != word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            const char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? text[i] + (u'a' - u'A') : text[i];
            if (c != word[i])
                return false;
        }
        return true;
    };
    if (text == u"#TRUE#" || equalsIgnoringCase(u"true"))
        return VARIANT_TRUE;
    if (text == u"#FALSE#" || equalsIgnoringCase(u"false"))
        return VARIANT_FALSE;
    return std::nullopt;
}

std::u16string formatAutomationFloat(float value)
{
    if (std::isnan(value))
        return std::signbit(value) ? u"-NAN(IND)" : u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";
    // Catches negative zero too, which to_chars would write as "-0".
    if (value == 0.0f)
        return u"0";
    // to_chars is printf's %.7G in the C locale, whatever the process locale is.
    char buffer[32];
    // Seven significant digits take at most 13 characters, so the buffer suffices and the error
    // code need not be examined. 16777216 comes out as "1.677722e+07", and the loop below turns
    // the 'e' into 'E'.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    std::u16string text;
    for (const char* c = buffer; c != result.ptr; ++c)
        text.push_back(*c == 'e' ? u'E' : static_cast<char16_t>(*c));
    return text;
}

} // namespace prismend::platform
