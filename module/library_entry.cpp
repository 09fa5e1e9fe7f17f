#include "framework/resource_strings.h"

// Runs under the loader lock: it only keeps the handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    moduleHandle = instance;
    return TRUE;
}
