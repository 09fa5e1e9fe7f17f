#include "module/module_handle.h"

HINSTANCE moduleHandle = nullptr;

// Runs under the loader lock: it only keeps the handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    moduleHandle = instance;
    return TRUE;
}
