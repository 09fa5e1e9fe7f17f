#include "params/settings_text.h"

#include "platform/text_conversion.h"
#include "params/variant_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace Tarnix {

namespace {

constexpr std::string_view keywordLong = "LONG";
constexpr std::string_view keywordBool = "BOOL";
constexpr std::string_view keywordFloat = "FLOAT";
constexpr std::string_view keywordString = "STRING";
constexpr std::string_view keywordData = "DATA";

// Value forms. All of them follow the classic C locale whatever the process locale
// is: to_chars and from_chars never consult it.

std::string formatLong(int32_t value)
{
    char buffer[16];
    const char* end = std::to_chars(buffer, std::end(buffer), value).ptr;
    return std::string(buffer, size_t(end - buffer));
}

// printf's "%g": to_chars with the general format and a precision is defined as that
// conversion in the C locale, independent of the C library (MinGW's msvcrt printf
// would write three exponent digits).
std::string formatFloat(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    const char* end = std::to_chars(buffer, std::end(buffer), double(value), std::chars_format::general, 6).ptr;
    return std::string(buffer, size_t(end - buffer));
}

// "%.2X" per byte.
std::string formatData(const uint8_t* data, size_t size)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

// isspace() of the C locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view skipSpace(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

// Takes an optional sign off the front; true when it was a minus.
bool takeSign(std::string_view& text)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// strtol in the C locale, saturated to 32 bits. The text starts after the blanks.
int32_t parseLong(std::string_view text)
{
    const bool negative = takeSign(text);
    uint64_t magnitude = 0; // the unsigned parse takes no second sign
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::invalid_argument)
        return 0;
    if (error == std::errc::result_out_of_range)
        magnitude = std::numeric_limits<uint64_t>::max();
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    magnitude = std::min(magnitude, limit);
    return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number in the C locale: an optional sign, digits with an optional '.' and
// an optional exponent. Anything else ("inf", "nan", hexadecimal, a second sign)
// starts no number and gives 0, as does a number that does not fit a float
// (overflow, or underflow to zero).
float parseFloat(std::string_view text)
{
    const bool negative = takeSign(text);
    const bool startsNumber =
        !text.empty() && (isDigit(text.front()) || (text.front() == '.' && text.size() > 1 && isDigit(text[1])));
    if (!startsNumber)
        return 0.0f;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return 0.0f;
    return negative ? -value : value;
}

// "%X" on one pair of characters: blanks, a sign, hexadecimal digits; the low
// 8 bits count. A pair without a digit gives 0.
uint8_t parseHexPair(std::string_view pair)
{
    pair = skipSpace(pair);
    const bool negative = takeSign(pair);
    unsigned value = 0; // left as it is when no digit follows
    std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
    return uint8_t(negative ? 0u - value : value);
}

// The writer.

class InterfaceLock {
public:
    explicit InterfaceLock(IParameterCtrl& parameters) : parameters(parameters) { parameters.lock(); }
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;
    ~InterfaceLock() { parameters.unlock(); }

private:
    IParameterCtrl& parameters;
};

std::vector<ParameterInfo> collectParameterInfo(IParameterCtrl& parameters)
{
    std::vector<ParameterInfo> infos;
    ParameterInfo info;
    for (uint32_t index = 0; parameters.getParameterInfo(index, &info); ++index)
        infos.push_back(info);
    return infos;
}

// Never reads past the field, even when a caller left it unterminated.
WStringView nameOf(const ParameterInfo& info)
{
    const WCHAR* end = std::find(std::begin(info.name), std::end(info.name), WCHAR(0));
    return WStringView(info.name, size_t(end - info.name));
}

// The answer itself when it has the type, otherwise its conversion in scratch.
VARIANT& answerAs(ScopedVariant& answer, ScopedVariant& scratch, VARTYPE type)
{
    if (V_VT(answer.ptr()) == type)
        return answer.get();
    throwIfFailed(VariantChangeType(scratch.ptr(), answer.ptr(), 0, type));
    return scratch.get();
}

// Reads one value parameter with a request of the given type and formats the
// answer; nothing when getParameter answers non-zero.
template <class Format>
std::optional<std::string> readValue(IParameterCtrl& parameters, const WCHAR* name, ScopedVariant& request,
                                     VARTYPE type, Format format)
{
    if (parameters.getParameter(name, request.ptr()) != PARAM_OK) {
        throwIfFailed(request.clear());
        return std::nullopt;
    }
    ScopedVariant scratch;
    std::string text = format(answerAs(request, scratch, type));
    throwIfFailed(scratch.clear());
    throwIfFailed(request.clear());
    return text;
}

std::optional<std::string> readLong(IParameterCtrl& parameters, const WCHAR* name)
{
    ScopedVariant request;
    V_VT(request.ptr()) = VT_I4;
    V_I4(request.ptr()) = 0;
    return readValue(parameters, name, request, VT_I4, [](VARIANT& v) { return formatLong(V_I4(&v)); });
}

std::optional<std::string> readBool(IParameterCtrl& parameters, const WCHAR* name)
{
    ScopedVariant request;
    V_VT(request.ptr()) = VT_BOOL;
    V_BOOL(request.ptr()) = VARIANT_FALSE;
    if (parameters.getParameter(name, request.ptr()) != PARAM_OK) {
        throwIfFailed(request.clear());
        return std::nullopt;
    }
    bool value;
    if (V_VT(request.ptr()) == VT_BOOL) {
        value = V_BOOL(request.ptr()) != VARIANT_FALSE;
    } else {
        ScopedVariant converted;
        throwIfFailed(VariantChangeType(converted.ptr(), request.ptr(), 0, VT_BOOL));
        value = V_BOOL(converted.ptr()) == VARIANT_TRUE;
        throwIfFailed(converted.clear());
    }
    throwIfFailed(request.clear());
    return std::string(value ? "1" : "0");
}

std::optional<std::string> readFloat(IParameterCtrl& parameters, const WCHAR* name)
{
    ScopedVariant request;
    V_VT(request.ptr()) = VT_R4;
    V_R4(request.ptr()) = 0.0f;
    return readValue(parameters, name, request, VT_R4, [](VARIANT& v) { return formatFloat(V_R4(&v)); });
}

std::optional<std::string> readString(IParameterCtrl& parameters, const WCHAR* name)
{
    ScopedVariant request;
    const BSTR empty = SysAllocString(WSTR(""));
    if (!empty)
        throw hresult_error(E_OUTOFMEMORY);
    V_VT(request.ptr()) = VT_BSTR;
    V_BSTR(request.ptr()) = empty;
    return readValue(parameters, name, request, VT_BSTR, [](VARIANT& v) {
        const BSTR text = V_BSTR(&v); // a null BSTR is an empty string
        const WCHAR* begin = text;
        const WCHAR* end = text ? std::find(begin, begin + SysStringLen(text), WCHAR(0)) : begin;
        return utf8FromUtf16(WStringView(begin, size_t(end - begin)));
    });
}

std::optional<std::string> readData(IParameterCtrl& parameters, const WCHAR* name)
{
    size_t size = 0;
    if (parameters.getParameterDataSize(name, &size) != PARAM_OK)
        return std::nullopt;
    std::vector<uint8_t> buffer(size);
    size_t filled = size;
    parameters.getParameterData(name, buffer.data(), &filled); // its result is not examined
    return formatData(buffer.data(), std::min(filled, size));
}

// The reader.

// Lines end at a line feed only; the last one may lack it.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest(text) {}

    // False when not a single character, not even a line feed, is left.
    bool next(std::string_view& line)
    {
        if (rest.empty())
            return false;
        const size_t end = rest.find('\n');
        line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return true;
    }

private:
    std::string_view rest;
};

void setVariant(IParameterCtrl& parameters, std::string_view name, ScopedVariant& value)
{
    parameters.setParameter(utf16FromUtf8(name).c_str(), value.ptr()); // the result is not examined
    throwIfFailed(value.clear());
}

void applyData(IParameterCtrl& parameters, std::string_view name, std::string_view line)
{
    const WString wideName = utf16FromUtf8(name);
    std::vector<uint8_t> block(line.size() / 2);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = parseHexPair(line.substr(2 * i, 2));
    parameters.setParameterData(wideName.c_str(), block.empty() ? nullptr : block.data(), block.size());
}

void applyString(IParameterCtrl& parameters, std::string_view name, std::string_view line)
{
    const WString text = utf16FromUtf8(line);
    ScopedVariant value;
    const BSTR copy = SysAllocStringLen(text.c_str(), UINT(text.size()));
    if (!copy)
        throw hresult_error(E_OUTOFMEMORY);
    V_VT(value.ptr()) = VT_BSTR;
    V_BSTR(value.ptr()) = copy;
    setVariant(parameters, name, value);
}

void applyRecord(IParameterCtrl& parameters, std::string_view name, std::string_view keyword, std::string_view line)
{
    if (keyword == keywordData)
        return applyData(parameters, name, line);
    if (keyword == keywordString)
        return applyString(parameters, name, line);
    if (keyword != keywordLong && keyword != keywordBool && keyword != keywordFloat)
        return;

    // A blank value line holds no number; such a record is skipped.
    const std::string_view number = skipSpace(line);
    if (number.empty())
        return;
    ScopedVariant value;
    if (keyword == keywordLong) {
        V_VT(value.ptr()) = VT_I4;
        V_I4(value.ptr()) = parseLong(number);
    } else if (keyword == keywordBool) {
        V_VT(value.ptr()) = VT_BOOL;
        V_BOOL(value.ptr()) = parseLong(number) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        V_VT(value.ptr()) = VT_R4;
        V_R4(value.ptr()) = parseFloat(number);
    }
    setVariant(parameters, name, value);
}

} // namespace

std::string writeSettingsText(IParameterCtrl& parameters)
{
    const InterfaceLock hold(parameters);
    std::string text;
    for (const ParameterInfo& info : collectParameterInfo(parameters)) {
        const std::string name = utf8FromUtf16(nameOf(info));
        const WString wideName = utf16FromUtf8(name);
        std::string_view keyword;
        std::optional<std::string> value;
        switch (info.kind) {
        case PK_LONG:
            keyword = keywordLong;
            value = readLong(parameters, wideName.c_str());
            break;
        case PK_BOOL:
            keyword = keywordBool;
            value = readBool(parameters, wideName.c_str());
            break;
        case PK_FLOAT:
            keyword = keywordFloat;
            value = readFloat(parameters, wideName.c_str());
            break;
        case PK_STRING:
            keyword = keywordString;
            value = readString(parameters, wideName.c_str());
            break;
        case PK_DATA:
            keyword = keywordData;
            value = readData(parameters, wideName.c_str());
            break;
        default:
            break;
        }
        if (!value)
            continue;
        text.append(name).append(1, '\n');
        text.append(keyword).append(1, '\n');
        text.append(*value).append(1, '\n');
    }
    return text;
}

void readSettingsText(IParameterCtrl& parameters, std::string_view text)
{
    LineReader lines(text);
    std::string_view name, keyword, value;
    while (lines.next(name) && lines.next(keyword) && lines.next(value))
        applyRecord(parameters, name, keyword, value);
}

} // namespace Tarnix
