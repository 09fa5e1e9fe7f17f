// The few declarations of Microsoft's C and C++ run time that the test host uses,
// written from the documented ABI (no headers of that run time exist here). The
// functions are exported by Wine's vcruntime140.dll, ucrtbase.dll and msvcp140.dll.
#pragma once

using size_t = decltype(sizeof(0));

extern "C" {
struct __std_exception_data {
    const char* _What;
    bool _DoFree;
};
void __cdecl __std_exception_copy(const __std_exception_data* from, __std_exception_data* to);
void __cdecl __std_exception_destroy(__std_exception_data* data);

struct __std_type_info_data {
    const char* _UndecoratedName;
    const char _DecoratedName[1];
};
// Holds the names that type_info::name() makes; an SLIST_HEADER, 16-byte aligned.
struct alignas(16) __type_info_node {
    unsigned long long header[2];
};
const char* __cdecl __std_type_info_name(__std_type_info_data* data, __type_info_node* root);
int __cdecl __std_type_info_compare(const __std_type_info_data* left, const __std_type_info_data* right);

void* __cdecl malloc(size_t size);
void __cdecl free(void* block);
void* __cdecl memcpy(void* target, const void* source, size_t size);
void* __cdecl memset(void* target, int value, size_t size);
int __cdecl memcmp(const void* left, const void* right, size_t size);
int __cdecl strcmp(const char* left, const char* right);
size_t __cdecl strlen(const char* text);
}

// msvcp140: std::exception_ptr is two pointers handled by these.
void __cdecl __ExceptionPtrCreate(void* pointer);
void __cdecl __ExceptionPtrDestroy(void* pointer);
void __cdecl __ExceptionPtrCopy(void* target, const void* source);
void __cdecl __ExceptionPtrAssign(void* target, const void* source);
void __cdecl __ExceptionPtrCurrentException(void* pointer);
[[noreturn]] void __cdecl __ExceptionPtrRethrow(const void* pointer);
bool __cdecl __ExceptionPtrToBool(const void* pointer);
