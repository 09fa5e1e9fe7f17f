// VARIANT handling of the parameter framework: failures of the platform's variant
// operations leave an interface operation as an hresult_error.
#pragma once

#include "contract/prismend_exceptions.h"
#include "platform/platform.h"
#include "platform/scoped_variant.h"

namespace Tarnix {

inline void throwIfFailed(HRESULT result)
{
    if (FAILED(result))
        throw hresult_error(result);
}

// Whether the value converts to the type; the trial conversion is discarded.
inline bool convertsTo(const VARIANT& value, VARTYPE type)
{
    ScopedVariant source, scratch;
    throwIfFailed(source.copyFrom(value));
    const bool converts = SUCCEEDED(VariantChangeType(scratch.ptr(), source.ptr(), 0, type));
    throwIfFailed(scratch.clear());
    throwIfFailed(source.clear());
    return converts;
}

} // namespace Tarnix
