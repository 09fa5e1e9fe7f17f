// The host's parameter interface, in its slot order, and the records it exchanges.
#pragma once

#include "platform/platform.h"

#include <cstddef>

namespace Tarnix {

// The fixed underlying type gives a kind the same four bytes as ParameterInfo's kind field. The
// numbers are exchanged with the host, so a new kind must not renumber these.
enum ParameterKind : int32_t {
    PK_LONG = 0,
    PK_BOOL = 1,
    PK_FLOAT = 2,
    PK_STRING = 3,
    PK_DATA = 4,
};

// Zero is success and everything else a failure; the setters of PerspectiveDistortion return that
// zero as a plain 0.
enum ParameterResult : int32_t {
    PARAM_OK = 0,
    PARAM_E_NULL_ARGUMENT = 7,
    PARAM_E_NOT_FOUND = 1001,
    PARAM_E_TYPE_MISMATCH = 1002,
    PARAM_E_OUT_OF_MEMORY = 1003,
};

// 124 bytes, shared with the host.
struct ParameterInfo {
    WCHAR name[30];     // cut to 29 code units, zero-terminated and zero-padded
    int32_t kind;       // ParameterKind
    WCHAR typeName[30]; // "Long" or "Float"
};
// The record has no padding: 30 code units of 2 bytes put kind at 60, its 4 bytes put typeName at
// 64, and another 60 bytes end the record at 124.
static_assert(sizeof(ParameterInfo) == 124);
static_assert(offsetof(ParameterInfo, kind) == 60);
static_assert(offsetof(ParameterInfo, typeName) == 64);

// {5ea71600-b1ef-430e-9672-d16f231c8a9b}
inline constexpr GUID IID_IParameterCtrl = {
    0x5ea71600, 0xb1ef, 0x430e, {0x96, 0x72, 0xd1, 0x6f, 0x23, 0x1c, 0x8a, 0x9b}};

// Has no base class, so its slots start at 0 with the destructor and there is no QueryInterface,
// AddRef or Release among them.
class IParameterCtrl {
public:
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;                            // 0
    virtual int32_t getParameter(const WCHAR* name, VARIANT* value) = 0;                       // 1
    virtual void lock() = 0;                                                                   // 2
    virtual void unlock() = 0;                                                                 // 3
    // Holds its place, as does the next method, so that getParameterInfo stays in slot 6. Both
    // have a body, so an implementing class need not define them.
    virtual bool reservedSlot4() { return false; }                                             // 4
    virtual bool reservedSlot5() { return false; }                                             // 5
    virtual bool getParameterInfo(uint32_t index, ParameterInfo* info) = 0;                    // 6
    virtual int32_t setParameter(const WCHAR* name, const VARIANT* value) = 0;                 // 7
    virtual int32_t setParameterData(const WCHAR* name, const uint8_t* data, size_t size) = 0; // 8
    virtual int32_t getParameterDataSize(const WCHAR* name, size_t* size) = 0;                 // 9
    virtual int32_t getParameterData(const WCHAR* name, uint8_t* buffer, size_t* size) = 0;    // 10
    virtual int32_t getSettingsText(WCHAR** text) = 0;                                         // 11
    virtual int32_t setSettingsText(const WCHAR* text) = 0;                                    // 12
};

} // namespace Tarnix
