/*
 * Reads decimal numbers strictly: the text is trimmed, its start is checked by hand, and
 * std::from_chars must then use up all the rest. The failure message runs the same reader again to
 * find out whether a comma stood for the decimal point.
 */
#include "host/prismend/commands/number_text.h"

#include <charconv>
#include <cmath>

namespace prismend {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<double> readNumber(std::string_view text)
{
    text = trimmed(text);
    // from_chars takes a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // from_chars takes "inf", "nan" and a leading ".": only digit-led decimals here.
    const size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
    // A leading point needs a digit after it: ".5" and "-.5" pass, while ".", "-" and "-inf" do
    // not.
    if (text.size() <= first ||
        !(isDigit(text[first]) || (text[first] == '.' && text.size() > first + 1 && isDigit(text[first + 1]))))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters refuse the text: "0x10" stops after the 0 and "1,5" after the 1.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string whyNoNumber(std::string_view text)
{
    std::string why = "\"" + std::string(text) + "\" is not a number";
    // Only the first comma is replaced: "0,15" earns the hint 0.15, but "1,000,5" stays unreadable
    // and gets none.
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        std::string dotted(text);
        dotted[comma] = '.';
        if (readNumber(dotted))
            why += "; the decimal point is '.': " + dotted;
    }
    return why;
}

} // namespace prismend
