// VARIANTs of one type and value, owned by the test.
#pragma once

#include "platform/scoped_variant.h"

inline ScopedVariant variantI4(int32_t value)
{
    ScopedVariant v;
    V_VT(v.ptr()) = VT_I4;
    V_I4(v.ptr()) = value;
    return v;
}

inline ScopedVariant variantR4(float value)
{
    ScopedVariant v;
    V_VT(v.ptr()) = VT_R4;
    V_R4(v.ptr()) = value;
    return v;
}

inline ScopedVariant variantBool(bool value)
{
    ScopedVariant v;
    V_VT(v.ptr()) = VT_BOOL;
    V_BOOL(v.ptr()) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

inline ScopedVariant variantText(const WCHAR* text)
{
    ScopedVariant v;
    V_VT(v.ptr()) = VT_BSTR;
    V_BSTR(v.ptr()) = SysAllocString(text);
    return v;
}
