// VARIANT handling of the parameter framework: failures of the platform's variant
// operations leave an interface operation as an hresult_error.
#pragma once

#include "platform/platform.h"

#include <stdexcept>

namespace Tarnix {

class hresult_error : public std::runtime_error {
public:
    explicit hresult_error(HRESULT code) : std::runtime_error("variant operation failed"), code(code) {}
    HRESULT code;
};

inline void throwIfFailed(HRESULT result)
{
    if (FAILED(result))
        throw hresult_error(result);
}

// A VARIANT that is cleared when it goes. clear() reports a failure; the destructor,
// which may run while an exception is in flight, cannot.
class ScopedVariant {
public:
    ScopedVariant() { VariantInit(&value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { VariantClear(&value); }

    void clear() { throwIfFailed(VariantClear(&value)); }
    void copyFrom(const VARIANT& source) { throwIfFailed(VariantCopy(&value, const_cast<VARIANT*>(&source))); }

    VARIANT* ptr() { return &value; }
    VARIANT& get() { return value; }

private:
    VARIANT value;
};

// Whether the value converts to the type; the trial conversion is discarded.
inline bool convertsTo(const VARIANT& value, VARTYPE type)
{
    ScopedVariant source, scratch;
    source.copyFrom(value);
    const bool converts = SUCCEEDED(VariantChangeType(scratch.ptr(), source.ptr(), 0, type));
    scratch.clear();
    source.clear();
    return converts;
}

} // namespace Tarnix
