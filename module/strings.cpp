/*
 * Looks strings up in the module's own resources; one longer than 255 characters comes back cut.
 */
#include "module/strings.h"

#include "module/module_handle.h"

WString loadResourceString(UINT id)
{
    WCHAR buffer[256];
    const int length = LoadStringW(moduleHandle, id, buffer, 256);
    return length > 0 ? WString(buffer, size_t(length)) : WString();
}
