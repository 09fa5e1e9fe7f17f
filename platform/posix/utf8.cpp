// UTF-8 <-> UTF-16 for code page 65001.
//
// Invalid input is replaced by U+FFFD per maximal subpart (Unicode's recommended
// practice): a truncated but so far valid sequence becomes one U+FFFD, and the byte
// that breaks it starts the next character. Wine 8 deviates from this for some
// sequences (it can swallow the byte after a bad E0/ED/F0/F4 prefix); we keep the
// standard rule, which never loses a valid character.
#include "platform/platform.h"

#include <cstdint>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one character at text[0..length), length > 0; returns the bytes consumed.
size_t decodeUtf8(const unsigned char* text, size_t length, char32_t& character)
{
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    size_t trailing;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        character = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0; // overlong below U+0800
        else if (lead == 0xED)
            secondHigh = 0x9F; // surrogates D800..DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        character = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90; // overlong below U+10000
        else if (lead == 0xF4)
            secondHigh = 0x8F; // above U+10FFFF
    } else {
        character = replacementCharacter; // continuation byte, C0, C1, F5..FF
        return 1;
    }
    size_t used = 1;
    for (; used <= trailing; ++used) {
        if (used == length) {
            character = replacementCharacter;
            return used;
        }
        const unsigned char next = text[used];
        const unsigned char low = used == 1 ? secondLow : 0x80;
        const unsigned char high = used == 1 ? secondHigh : 0xBF;
        if (next < low || next > high) {
            character = replacementCharacter;
            return used;
        }
        character = (character << 6) | (next & 0x3F);
    }
    return used;
}

// Decodes one character at text[0..length), length > 0; lone surrogates become U+FFFD.
size_t decodeUtf16(const WCHAR* text, size_t length, char32_t& character)
{
    const char32_t first = static_cast<uint16_t>(text[0]);
    if (first < 0xD800 || first > 0xDFFF) {
        character = first;
        return 1;
    }
    if (first <= 0xDBFF && length > 1) {
        const char32_t second = static_cast<uint16_t>(text[1]);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            character = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
            return 2;
        }
    }
    character = replacementCharacter;
    return 1;
}

size_t encodeUtf16(char32_t character, WCHAR* out)
{
    if (character < 0x10000) {
        out[0] = static_cast<WCHAR>(character);
        return 1;
    }
    character -= 0x10000;
    out[0] = static_cast<WCHAR>(0xD800 + (character >> 10));
    out[1] = static_cast<WCHAR>(0xDC00 + (character & 0x3FF));
    return 2;
}

size_t encodeUtf8(char32_t character, char* out)
{
    if (character < 0x80) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = static_cast<char>(0xC0 | (character >> 6));
        out[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (character >> 12));
        out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (character & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (character >> 18));
    out[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (character & 0x3F));
    return 4;
}

// The checks both directions share. A negative source length means "up to and
// including the terminator" (Wine accepts any negative value, not only -1).
template <typename Char>
bool validArguments(UINT codePage, DWORD flags, const Char* source, int sourceLength, const void* target,
                    int targetLength)
{
    return codePage == CP_UTF8 && flags == 0 && source && sourceLength != 0 && targetLength >= 0 &&
        (target || targetLength == 0);
}

template <typename Char>
size_t sourceSize(const Char* source, int sourceLength)
{
    if (sourceLength >= 0)
        return static_cast<size_t>(sourceLength);
    size_t length = 0;
    while (source[length] != 0)
        ++length;
    return length + 1;
}

} // namespace

// Returns the units written (or needed, for targetLength 0), 0 on error. When the
// target is too small, the characters that fit whole are written and 0 is returned.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target, int targetLength)
{
    if (!validArguments(codePage, flags, source, sourceLength, target, targetLength))
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    const size_t length = sourceSize(source, sourceLength);
    size_t produced = 0;
    for (size_t position = 0; position < length;) {
        char32_t character;
        position += decodeUtf8(bytes + position, length - position, character);
        WCHAR units[2];
        const size_t count = encodeUtf16(character, units);
        if (targetLength > 0) {
            if (produced + count > static_cast<size_t>(targetLength))
                return 0;
            for (size_t i = 0; i < count; ++i)
                target[produced + i] = units[i];
        }
        produced += count;
        if (produced > INT32_MAX)
            return 0;
    }
    return static_cast<int>(produced);
}

// defaultChar does not apply to UTF-8; usedDefault, when given, tells whether a lone
// surrogate was replaced (as Wine answers; Windows wants it null for UTF-8).
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target, int targetLength,
                        LPCSTR, BOOL* usedDefault)
{
    if (!validArguments(codePage, flags, source, sourceLength, target, targetLength))
        return 0;
    if (usedDefault)
        *usedDefault = FALSE;
    const size_t length = sourceSize(source, sourceLength);
    size_t produced = 0;
    for (size_t position = 0; position < length;) {
        char32_t character;
        const size_t used = decodeUtf16(source + position, length - position, character);
        if (usedDefault && character == replacementCharacter && source[position] != WCHAR(0xFFFD))
            *usedDefault = TRUE;
        position += used;
        char bytes[4];
        const size_t count = encodeUtf8(character, bytes);
        if (targetLength > 0) {
            if (produced + count > static_cast<size_t>(targetLength))
                return 0;
            for (size_t i = 0; i < count; ++i)
                target[produced + i] = bytes[i];
        }
        produced += count;
        if (produced > INT32_MAX)
            return 0;
    }
    return static_cast<int>(produced);
}
