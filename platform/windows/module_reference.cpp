#include "platform/thread.h"

namespace platform {

namespace {

void anchor() {}

} // namespace

// A counted reference (not pinned) to the module that holds this code, the same as a
// LoadLibrary of it; a program's own file takes one too, and gives it back alike.
ModuleReference::ModuleReference()
{
    HMODULE found = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&anchor), &found))
        module = found;
}

ModuleReference::~ModuleReference()
{
    if (module)
        FreeLibrary(module);
}

} // namespace platform
