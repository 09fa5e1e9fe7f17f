/*
 * Builds GStreamer names byte by byte. propertyName splits its input into words, while elementName
 * and typeName share one filter that drops every sign and puts a fixed prefix in front.
 */
#include "host/gstreamer/property_names.h"

#include <cctype>

namespace prismend::gst {

namespace {

// The cast matters: the cctype functions are undefined for a negative char, which a UTF-8 byte can
// be.
bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool isLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

} // namespace

std::string propertyName(std::string_view name)
{
    std::string result;
    bool pendingDash = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!isAlnum(c)) {
            // Signs only note a dash, written before the next letter or digit. So leading and
            // trailing signs leave none, and a run of them gives one.
            pendingDash = !result.empty();
            continue;
        }
        // A capital begins a word after a small letter or digit ("xOffset"), or after
        // capitals when a small letter follows it ("XOffset", "RGBValue").
        const bool beginsWord = isUpper(c) && i > 0 && isAlnum(name[i - 1]) &&
            (!isUpper(name[i - 1]) || (i + 1 < name.size() && isLower(name[i + 1])));
        // "RGBValue" gets its dash at V, the capital followed by a small letter: "rgb-value".
        if ((pendingDash || beginsWord) && !result.empty())
            result.push_back('-');
        pendingDash = false;
        result.push_back(lower(c));
    }
    return result;
}

namespace {

std::string prefixedLettersAndDigits(std::string prefix, std::string_view identifier, bool lowerCase)
{
    for (char c : identifier)
        if (isAlnum(c))
            prefix.push_back(lowerCase ? lower(c) : c);
    return prefix;
}

} // namespace

std::string elementName(std::string_view identifier) { return prefixedLettersAndDigits("prismend", identifier, true); }

std::string typeName(std::string_view identifier) { return prefixedLettersAndDigits("GstPrismend", identifier, false); }

} // namespace prismend::gst
