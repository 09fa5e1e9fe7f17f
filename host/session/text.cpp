/*
 * Converts between the user's UTF-8 and the module's UTF-16, and compares, measures and joins
 * text. The conversions go through the platform's own; widths count terminal columns, not bytes,
 * and take valid UTF-8 for granted.
 */
#include "host/session/text.h"

#include "platform/text_conversion.h"

namespace prismend {

// WCHAR is char16_t natively and wchar_t (of 16 bits) on Windows: the same code units.
std::u16string toUtf16(std::string_view text)
{
    const WString wideText = utf16FromUtf8(text);
    return std::u16string(wideText.begin(), wideText.end());
}

std::string toUtf8(std::u16string_view text)
{
    return utf8FromUtf16(WStringView(reinterpret_cast<const WCHAR*>(text.data()), text.size()));
}

std::u16string fromWide(const WCHAR* text, size_t maxUnits)
{
    std::u16string result;
    // The limit is tested before the unit is read, so a fixed array filled without a terminator is
    // not overrun.
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i)
        result.push_back(char16_t(text[i]));
    return result;
}

std::string withoutBlanks(std::string_view text)
{
    std::string result;
    for (char c : text)
        if (c != ' ')
            result.push_back(c);
    return result;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Bytes outside A to Z stay as they are, so "Ä" and "ä" differ.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

size_t displayWidth(std::string_view utf8)
{
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t units = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 2, 3 or 4 units. E4 B8 AD
        // gives 4, then 0x138, then U+4E2D, which counts two columns.
        char32_t c = units == 1 ? lead : lead & (0x3F >> (units - 1));
        for (size_t k = 1; k < units && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += units;
        const bool wideChar = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
            (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) ||
            (c >= 0xFFE0 && c <= 0xFFE6);
        width += wideChar ? 2 : 1;
    }
    return width;
}

std::string padded(std::string_view utf8, size_t width)
{
    std::string result(utf8);
    const size_t used = displayWidth(utf8);
    // A text already as wide as asked, or wider, is returned whole, not cut.
    if (used < width)
        result.append(width - used, ' ');
    return result;
}

std::string listText(const std::vector<std::string>& items)
{
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        // The last item takes "and" even with two: "a and b"; a single one stands alone.
        if (i > 0)
            result += i + 1 == items.size() ? " and " : ", ";
        result += items[i];
    }
    return result;
}

std::string inQuotes(std::string_view text) { return '"' + std::string(text) + '"'; }

} // namespace prismend
