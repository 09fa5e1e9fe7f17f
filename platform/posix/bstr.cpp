// BSTR: a 32-bit byte length directly before the characters, and a terminator after
// them. The block starts 8 bytes before the characters so that they are 8-aligned,
// as oleaut32's are.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t headerSize = 8;
// Byte lengths stay below 2^31; oleaut32 refuses such lengths too.
constexpr UINT maximumLength = 0x3FFFFFFF;

char* blockOf(BSTR text) { return reinterpret_cast<char*>(text) - headerSize; }

} // namespace

BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    if (length > maximumLength)
        return nullptr;
    const size_t bytes = size_t{length} * sizeof(WCHAR);
    char* block = static_cast<char*>(std::malloc(headerSize + bytes + sizeof(WCHAR)));
    if (!block)
        return nullptr;
    const uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block + headerSize - sizeof prefix, &prefix, sizeof prefix);
    BSTR result = reinterpret_cast<BSTR>(block + headerSize);
    // Without a source the characters are zeroed rather than left undefined.
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

BSTR SysAllocString(const WCHAR* text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (length > maximumLength)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(blockOf(text));
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - sizeof prefix, sizeof prefix);
    return prefix / sizeof(WCHAR);
}
