// Exceptions in the form that Microsoft's C++ run time catches: an SEH exception
// with code 0xE06D7363 whose parameters point at the thrown object and at a
// ThrowInfo listing the types that a catch clause may name. The records are the
// ones that compiler emits, with offsets relative to the module's image base; the
// run time matches types by their decorated names, so the host's catch clauses and
// dynamic_casts find these types as their own.
#include "platform/host_exceptions.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

constexpr DWORD cxxExceptionCode = 0xE06D7363;
constexpr ULONG_PTR cxxExceptionMagic = 0x19930520;
constexpr uint32_t catchableIsStdBadAlloc = 0x10;
constexpr uint32_t baseHasHierarchy = 0x40;

int32_t imageOffset(const void* address)
{
    return int32_t(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(&__ImageBase));
}

// std::exception as that compiler lays it out: bad_alloc and runtime_error add no
// fields. The texts are static in the module, so doFree is always false.
struct ExceptionObject {
    const void* const* vftable;
    const char* what;
    bool doFree;
};
static_assert(sizeof(ExceptionObject) == 24);

// Tarnix::hresult_error: runtime_error, then the code.
struct ResultErrorObject {
    ExceptionObject base;
    int32_t code;
};
static_assert(sizeof(ResultErrorObject) == 32);
static_assert(offsetof(ResultErrorObject, code) == 24);

struct MemberDisplacement {
    int32_t mdisp, pdisp, vdisp;
};
constexpr MemberDisplacement noDisplacement{0, -1, 0};

// Writable: the host's type_info::name() keeps the readable name in `spare`.
struct TypeDescriptor {
    const void* vftable;
    void* spare;
    char name[32];
};

struct CatchableType {
    uint32_t properties;
    int32_t type;
    MemberDisplacement thisDisplacement;
    int32_t size;
    int32_t copyFunction;
};

struct CatchableTypeArray {
    int32_t count;
    int32_t types[3];
};

struct ThrowInfo {
    uint32_t attributes;
    int32_t destructor;
    int32_t forwardCompat;
    int32_t catchableTypes;
};

struct BaseClassDescriptor {
    int32_t type;
    uint32_t containedBases;
    MemberDisplacement where;
    uint32_t attributes;
    int32_t hierarchy;
};

struct ClassHierarchyDescriptor {
    uint32_t signature;
    uint32_t attributes;
    uint32_t baseCount;
    int32_t baseArray;
};

struct CompleteObjectLocator {
    uint32_t signature; // 1: offsets relative to the image base
    uint32_t offset;
    uint32_t constructorDisplacementOffset;
    int32_t type;
    int32_t hierarchy;
    int32_t self;
};

enum ClassIndex { Exception, BadAlloc, RuntimeError, ResultError, classCount };

// Each class with its bases, most derived first.
constexpr ClassIndex lineage[classCount][3] = {
    {Exception},
    {BadAlloc, Exception},
    {RuntimeError, Exception},
    {ResultError, RuntimeError, Exception},
};
constexpr uint32_t lineageLength[classCount] = {1, 2, 2, 3};
constexpr const char* decoratedNames[classCount] = {".?AVexception@std@@", ".?AVbad_alloc@std@@",
                                                    ".?AVruntime_error@std@@", ".?AVhresult_error@Tarnix@@"};
constexpr int32_t objectSizes[classCount] = {24, 24, 24, 32};

// Everything that the host's run time reads about one class.
struct ClassRecord {
    TypeDescriptor type;
    BaseClassDescriptor base;
    ClassHierarchyDescriptor hierarchy;
    int32_t baseArray[3];
    CompleteObjectLocator locator;
    const void* vftable[3]; // the locator, then the scalar deleting destructor and what()
    CatchableType catchable;
};

ClassRecord classes[classCount];
const void* typeInfoVftable[2];
CatchableTypeArray catchableArrays[2];
ThrowInfo badAllocThrow;
ThrowInfo resultErrorThrow;

const void* const* vftableOf(ClassIndex index) { return &classes[index].vftable[1]; }

// The members below are called by the host as member functions: `this` comes first,
// as in every call of this build.
void* scalarDeletingDestructor(void* self, unsigned int) { return self; }

const char* what(const ExceptionObject* self) { return self->what ? self->what : "Unknown exception"; }

void destroyThrown(void*) {}

// Copy constructors for a catch by value: the copy is of the caught type.
template <ClassIndex Index>
void* copyAs(void* target, const void* source)
{
    std::memcpy(target, source, size_t(objectSizes[Index]));
    static_cast<ExceptionObject*>(target)->vftable = vftableOf(Index);
    return target;
}

constexpr void* (*copyFunctions[classCount])(void*, const void*) = {copyAs<Exception>, copyAs<BadAlloc>,
                                                                    copyAs<RuntimeError>, copyAs<ResultError>};

void describeClasses()
{
    typeInfoVftable[0] = reinterpret_cast<const void*>(&scalarDeletingDestructor);
    for (int i = 0; i < classCount; ++i) {
        ClassRecord& record = classes[i];
        record.type.vftable = typeInfoVftable;
        std::strcpy(record.type.name, decoratedNames[i]);
        record.base = {imageOffset(&record.type), lineageLength[i] - 1, noDisplacement, baseHasHierarchy,
                       imageOffset(&record.hierarchy)};
        record.hierarchy = {0, 0, lineageLength[i], imageOffset(record.baseArray)};
        for (uint32_t b = 0; b < lineageLength[i]; ++b)
            record.baseArray[b] = imageOffset(&classes[lineage[i][b]].base);
        record.locator = {
            1, 0, 0, imageOffset(&record.type), imageOffset(&record.hierarchy), imageOffset(&record.locator)};
        record.vftable[0] = &record.locator;
        record.vftable[1] = reinterpret_cast<const void*>(&scalarDeletingDestructor);
        record.vftable[2] = reinterpret_cast<const void*>(&what);
        record.catchable = {i == BadAlloc ? catchableIsStdBadAlloc : 0, imageOffset(&record.type), noDisplacement,
                            objectSizes[i], imageOffset(reinterpret_cast<const void*>(copyFunctions[i]))};
    }
    const ClassIndex thrown[2] = {BadAlloc, ResultError};
    ThrowInfo* infos[2] = {&badAllocThrow, &resultErrorThrow};
    for (int t = 0; t < 2; ++t) {
        CatchableTypeArray& array = catchableArrays[t];
        array.count = int32_t(lineageLength[thrown[t]]);
        for (int32_t b = 0; b < array.count; ++b)
            array.types[b] = imageOffset(&classes[lineage[thrown[t]][b]].catchable);
        *infos[t] = {0, imageOffset(reinterpret_cast<const void*>(&destroyThrown)), 0, imageOffset(&array)};
    }
}

// Set up when the module loads, so that a raise needs no allocation.
struct ModuleSetup {
    ModuleSetup()
    {
        describeClasses();
        insideIndex = TlsAlloc();
    }
    ~ModuleSetup()
    {
        if (insideIndex != TLS_OUT_OF_INDEXES)
            TlsFree(insideIndex);
    }
    DWORD insideIndex;
} setup;

[[noreturn]] void raise(const void* object, const ThrowInfo& info)
{
    const ULONG_PTR arguments[4] = {cxxExceptionMagic, reinterpret_cast<ULONG_PTR>(object),
                                    reinterpret_cast<ULONG_PTR>(&info), reinterpret_cast<ULONG_PTR>(&__ImageBase)};
    RaiseException(cxxExceptionCode, EXCEPTION_NONCONTINUABLE, 4, arguments);
    std::abort(); // a noncontinuable exception does not come back
}

} // namespace

namespace platform {

// The object lives in this frame, which stays until the host's catch has ended.
void raiseHostBadAlloc()
{
    const ExceptionObject object{vftableOf(BadAlloc), "bad allocation", false};
    raise(&object, badAllocThrow);
}

void raiseHostResultError(int32_t code)
{
    const ResultErrorObject object{{vftableOf(ResultError), "variant operation failed", false}, code};
    raise(&object, resultErrorThrow);
}

bool insideHostCall()
{
    if (setup.insideIndex == TLS_OUT_OF_INDEXES)
        return false;
    const DWORD lastError = GetLastError(); // TlsGetValue resets it; the host's stays
    const bool inside = TlsGetValue(setup.insideIndex) != nullptr;
    SetLastError(lastError);
    return inside;
}

void setInsideHostCall(bool inside)
{
    if (setup.insideIndex != TLS_OUT_OF_INDEXES)
        TlsSetValue(setup.insideIndex, inside ? reinterpret_cast<void*>(1) : nullptr);
}

} // namespace platform
