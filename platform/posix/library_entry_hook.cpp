// The native build's library entry: the loader runs this constructor when the
// module is loaded and the destructor when it is unloaded, as Windows calls DllMain.
#include "platform/platform.h"

#include <dlfcn.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

HINSTANCE thisModule()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&thisModule), &info);
    return static_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void onLoad() { DllMain(thisModule(), DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void onUnload() { DllMain(thisModule(), DLL_PROCESS_DETACH, nullptr); }

} // namespace
