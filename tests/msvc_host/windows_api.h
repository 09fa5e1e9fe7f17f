// The Windows and COM functions that the test host calls, declared by hand from
// their documented signatures (exported by Wine's kernel32, ole32 and oleaut32).
#pragma once

#include <stdint.h>

using DWORD = unsigned long;
using BOOL = int;
using HANDLE = void*;
using HMODULE = void*;
using HRESULT = long;
using BSTR = wchar_t*;

// The members pack to 4 + 2 + 2 + 8 = 16 bytes without padding, so two GUIDs can be compared byte
// by byte.
struct GUID {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
};

// 24 bytes: the type, three reserved words, then the value.
struct VARIANT {
    // The tag decides which union member is valid, for example fltVal when it holds VT_R4, so it
    // has to be read before the value.
    uint16_t vt;
    uint16_t reserved1, reserved2, reserved3;
    union {
        int32_t lVal;
        float fltVal;
        int16_t boolVal;
        BSTR bstrVal;
        uint8_t bytes[16];
    };
};
// 2 + 3 * 2 + 16 = 24, with the union at offset 8. oleaut32 reads and writes through VARIANT
// pointers by its own layout, so a different size here would corrupt the caller's memory.
static_assert(sizeof(VARIANT) == 24);

enum : uint16_t { VT_EMPTY = 0, VT_I4 = 3, VT_R4 = 4, VT_BSTR = 8 };

extern "C" {
HMODULE __stdcall LoadLibraryW(const wchar_t* name);
BOOL __stdcall FreeLibrary(HMODULE module);
void* __stdcall GetProcAddress(HMODULE module, const char* name);
HMODULE __stdcall GetModuleHandleW(const wchar_t* name);
DWORD __stdcall GetModuleFileNameW(HMODULE module, wchar_t* path, DWORD size);
HANDLE __stdcall GetStdHandle(DWORD which);
BOOL __stdcall WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL __stdcall ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped);
HANDLE __stdcall CreateFileW(const wchar_t* path, DWORD access, DWORD share, void* security, DWORD disposition,
                             DWORD flags, HANDLE templateFile);
BOOL __stdcall CloseHandle(HANDLE handle);
[[noreturn]] void __stdcall ExitProcess(unsigned int code);
const wchar_t* __stdcall GetCommandLineW();

struct STARTUPINFOW {
    DWORD cb;
    wchar_t* lpReserved;
    wchar_t* lpDesktop;
    wchar_t* lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    uint16_t wShowWindow, cbReserved2;
    uint8_t* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
// The sum holds with 8-byte pointers only: cb and padding 8, three pointers 24, eight DWORDs 32,
// two 16-bit fields and padding 8, then four pointers 32, which makes 104.
static_assert(sizeof(STARTUPINFOW) == 104);
struct PROCESS_INFORMATION {
    HANDLE hProcess, hThread;
    DWORD dwProcessId, dwThreadId;
};
// CreateProcessW may write into commandLine, so it must be a modifiable buffer and not a literal.
// The two handles returned in process are the caller's to close.
BOOL __stdcall CreateProcessW(const wchar_t* application, wchar_t* commandLine, void* processSecurity,
                              void* threadSecurity, BOOL inheritHandles, DWORD flags, void* environment,
                              const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* process);
DWORD __stdcall WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL __stdcall GetExitCodeProcess(HANDLE process, DWORD* code);
DWORD __stdcall GetLastError();

void __stdcall CoTaskMemFree(void* block);
BSTR __stdcall SysAllocString(const wchar_t* text);
// Takes only strings from the SysAllocString family, because a BSTR has a length prefix in front
// of its first character. VariantClear already frees the string of a VT_BSTR value.
void __stdcall SysFreeString(BSTR text);
void __stdcall VariantInit(VARIANT* value);
HRESULT __stdcall VariantClear(VARIANT* value);
}

// The negative number wraps in the unsigned type: DWORD(-10) is 0xfffffff6.
inline constexpr DWORD STD_INPUT_HANDLE = DWORD(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = DWORD(-11);
inline constexpr DWORD STD_ERROR_HANDLE = DWORD(-12);
inline constexpr DWORD STARTF_USESTDHANDLES = 0x100;
inline constexpr DWORD INFINITE = 0xffffffff;
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD OPEN_EXISTING = 3;
// Not constexpr, because a constant expression cannot contain a reinterpret_cast. CreateFileW
// reports failure with this value and not with null.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
