// Linked only into PrismendFaults.efx, the test variant of the module: its own
// operator new and its imports of the VARIANT and BSTR functions count every call,
// and when armed the chosen one fails once (std::bad_alloc, or a failure result of
// the system function). The host controls it through the exports below.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" BYTE __ImageBase[]; // the module's own headers

namespace {

enum Kind : int32_t { None = 0, Allocation = 1, VariantOperation = 2 };

std::atomic<int32_t> armedKind{None};
std::atomic<uint64_t> failAt{0};
std::atomic<uint64_t> calls[3];
std::atomic<bool> fired{false};
std::atomic<int64_t> live{0};
std::atomic<int32_t> reportedCode{0};
std::atomic<const char*> failedFunction{""};

// Whether this call of the kind is the one that fails.
bool failsNow(Kind kind, const char* function)
{
    const uint64_t n = calls[kind].fetch_add(1) + 1;
    if (armedKind.load() != kind || n != failAt.load())
        return false;
    failedFunction.store(function);
    fired.store(true);
    return true;
}

void* allocate(std::size_t size)
{
    if (failsNow(Allocation, "operator new"))
        return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block)
        live.fetch_add(1);
    return block;
}

void release(void* block)
{
    if (!block)
        return;
    live.fetch_sub(1);
    std::free(block);
}

// The real functions, and the ones that the module's import table is pointed at.
using VariantCopyFn = HRESULT(WINAPI*)(VARIANTARG*, const VARIANTARG*);
using VariantChangeTypeFn = HRESULT(WINAPI*)(VARIANTARG*, const VARIANTARG*, USHORT, VARTYPE);
using VariantClearFn = HRESULT(WINAPI*)(VARIANTARG*);
using SysAllocStringFn = BSTR(WINAPI*)(const OLECHAR*);
using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);

VariantCopyFn realVariantCopy;
VariantChangeTypeFn realVariantChangeType;
VariantClearFn realVariantClear;
SysAllocStringFn realSysAllocString;
SysAllocStringLenFn realSysAllocStringLen;

constexpr HRESULT injectedVariantFailure = DISP_E_OVERFLOW;

HRESULT WINAPI variantCopy(VARIANTARG* target, const VARIANTARG* source)
{
    if (failsNow(VariantOperation, "VariantCopy"))
        return reportedCode.store(injectedVariantFailure), injectedVariantFailure;
    return realVariantCopy(target, source);
}
HRESULT WINAPI variantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE type)
{
    if (failsNow(VariantOperation, "VariantChangeType"))
        return reportedCode.store(injectedVariantFailure), injectedVariantFailure;
    return realVariantChangeType(target, source, flags, type);
}
HRESULT WINAPI variantClear(VARIANTARG* value)
{
    if (failsNow(VariantOperation, "VariantClear"))
        return reportedCode.store(injectedVariantFailure), injectedVariantFailure;
    return realVariantClear(value);
}
// A string that cannot be made is reported by the module as E_OUTOFMEMORY.
BSTR WINAPI sysAllocString(const OLECHAR* text)
{
    if (failsNow(VariantOperation, "SysAllocString"))
        return reportedCode.store(E_OUTOFMEMORY), nullptr;
    return realSysAllocString(text);
}
BSTR WINAPI sysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (failsNow(VariantOperation, "SysAllocStringLen"))
        return reportedCode.store(E_OUTOFMEMORY), nullptr;
    return realSysAllocStringLen(text, length);
}

// Points every entry of the module's import address table that holds `real` at `hook`.
void redirectImport(void* real, void* hook)
{
    BYTE* base = __ImageBase;
    auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk); slot->u1.Function; ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != real)
                continue;
            DWORD protection = 0;
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &protection);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection, &protection);
        }
    }
}

template <class F>
void hook(HMODULE library, const char* name, F& real, F replacement)
{
    real = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (real)
        redirectImport(reinterpret_cast<void*>(real), reinterpret_cast<void*>(replacement));
}

struct ImportHooks {
    ImportHooks()
    {
        HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll");
        hook(oleaut, "VariantCopy", realVariantCopy, &variantCopy);
        hook(oleaut, "VariantChangeType", realVariantChangeType, &variantChangeType);
        hook(oleaut, "VariantClear", realVariantClear, &variantClear);
        hook(oleaut, "SysAllocString", realSysAllocString, &sysAllocString);
        hook(oleaut, "SysAllocStringLen", realSysAllocStringLen, &sysAllocStringLen);
    }
} importHooks;

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

// Arms the kind (1 allocations, 2 VARIANT and BSTR operations; 0 none): its failAt-th
// call from now (from 1) fails. Counting starts again for both kinds.
extern "C" void prismendFaultsArm(int32_t kind, uint64_t at)
{
    armedKind.store(None);
    for (auto& count : calls)
        count.store(0);
    fired.store(false);
    reportedCode.store(0);
    failedFunction.store("");
    failAt.store(at);
    armedKind.store(kind);
}

extern "C" uint64_t prismendFaultsCalls(int32_t kind) { return kind > 0 && kind < 3 ? calls[kind].load() : 0; }
extern "C" int32_t prismendFaultsFired() { return fired.load(); }
// The code with which the module reports the injected VARIANT failure.
extern "C" int32_t prismendFaultsReportedCode() { return reportedCode.load(); }
// The function whose call failed, once fired.
extern "C" const char* prismendFaultsFailedFunction() { return failedFunction.load(); }
// Blocks from this operator new not yet freed.
extern "C" int64_t prismendFaultsLive() { return live.load(); }
