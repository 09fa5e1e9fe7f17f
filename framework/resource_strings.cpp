/*
 * Looks up strings in moduleHandle's resources, cutting each to 255 characters plus terminator.
 */
#include "framework/resource_strings.h"

HINSTANCE moduleHandle = nullptr;

WString loadResourceString(UINT id)
{
    WCHAR buffer[256];
    const int length = LoadStringW(moduleHandle, id, buffer, 256);
    return length > 0 ? WString(buffer, size_t(length)) : WString();
}
