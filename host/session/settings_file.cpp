/*
 * Reads a settings file whole, refuses it unless it is valid text of bounded size, and prepares it
 * for the module. The steps build on each other: readSettingsFile gives the bytes as stored,
 * normalisedSettingsText drops the byte-order mark and the carriage returns before line feeds, and
 * settingsLines splits at line feeds alone, so it needs the normalised form.
 */
#include "host/session/settings_file.h"

#include "host/session/errors.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace prismend {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong forms, no
// surrogates, nothing above U+10FFFF.
size_t sequenceLength(const std::string& text, size_t at)
{
    // Past the end this gives 0, which no continuation range holds, so a sequence cut off by the
    // end of the text is refused.
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // After E0 a second byte below A0 would be overlong, after ED one above 9F a surrogate; F0 and
    // F4 are narrowed likewise.
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

void checkText(const std::string& path, const std::string& text)
{
    size_t line = 1;
    for (size_t at = 0; at < text.size();) {
        // Tested first, as sequenceLength takes NUL for an ordinary one-byte character.
        if (text[at] == '\0')
            throw UsageError("cannot read the settings file " + path + ": line " + std::to_string(line) +
                             " holds a NUL byte");
        const size_t length = sequenceLength(text, at);
        if (length == 0)
            throw UsageError("cannot read the settings file " + path + ": line " + std::to_string(line) +
                             " is not valid UTF-8");
        line += text[at] == '\n';
        at += length;
    }
}

} // namespace

std::string readSettingsFile(const std::string& path)
{
    // Far above any settings text, and read once: a pipe or device gives its bytes once.
    constexpr size_t sizeLimit = 1 << 20;
    if (std::filesystem::is_directory(pathOf(path)))
        throw UsageError("cannot read the settings file " + path + ": " + std::strerror(EISDIR));
    std::ifstream in(pathOf(path), std::ios::binary);
    std::string text;
    if (in) {
        char block[65536];
        // A last short read fails the stream yet still counts its bytes, so the count decides, not
        // the stream's state.
        while (text.size() <= sizeLimit && in.read(block, sizeof block).gcount() > 0)
            text.append(block, size_t(in.gcount()));
    }
    // Without end of file the opening or a read failed, unless the size limit stopped the loop.
    if (!in.eof() && text.size() <= sizeLimit)
        throw UsageError("cannot read the settings file " + path + ": " + std::strerror(errno ? errno : EIO));
    if (text.size() > sizeLimit)
        throw UsageError("cannot read the settings file " + path + ": it holds more than " +
                         std::to_string(sizeLimit >> 20) + " MiB, which no settings text does");
    checkText(path, text);
    return text;
}

std::string normalisedSettingsText(const std::string& original)
{
    const std::string text = original.substr(original.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    std::string normalised;
    // Only the carriage return right before a line feed goes: "a\r\r\nb" becomes "a\r\nb".
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            normalised.push_back(text[i]);
    return normalised;
}

std::vector<std::string> settingsLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace prismend
