// VARIANTs of one type and value, owned by the test, and parameter writes with them.
#pragma once

#include "contract/parameter_ctrl.h"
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

// setParameter with the value as a VT_I4 or a VT_R4; its result.
inline int32_t setLong(Tarnix::IParameterCtrl& parameters, const WCHAR* name, int32_t value)
{
    return parameters.setParameter(name, variantI4(value).ptr());
}

inline int32_t setFloat(Tarnix::IParameterCtrl& parameters, const WCHAR* name, float value)
{
    return parameters.setParameter(name, variantR4(value).ptr());
}
