// The one platform header of the module. On Windows it is the system's API;
// on the native build it is our own layer with the same names and behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

// Wide literal in the platform's UTF-16 character type.
#define WSTR(s) L##s
#define PRISMEND_EXPORT extern "C"
#else
#include "posix/win_api.h"
#define WSTR(s) u##s
#define PRISMEND_EXPORT extern "C" __attribute__((visibility("default")))
#endif

static_assert(sizeof(WCHAR) == 2, "wide strings are UTF-16 at every interface");

using WString = std::basic_string<WCHAR>;
