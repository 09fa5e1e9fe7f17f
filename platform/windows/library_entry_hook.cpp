// The Windows module's entry point, around the C runtime's own: the runtime starts
// up and calls DllMain as usual. When FreeLibrary unloads the module, this then
// frees the C++ runtime's emergency exception pool, which the statically linked
// runtime never frees itself, so every load would leave it on the host's heap.
// It runs after the runtime's detach, so no destructor of the module can throw into
// the freed pool; and never at process exit (reserved not null), where other
// threads may still be throwing.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

namespace __gnu_cxx {
void __freeres();
}

extern "C" BOOL WINAPI prismendLibraryEntry(HANDLE instance, DWORD reason, LPVOID reserved)
{
    const BOOL result = DllMainCRTStartup(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        __gnu_cxx::__freeres();
    return result;
}
