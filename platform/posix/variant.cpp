// VARIANT handling for VT_EMPTY, VT_I4, VT_R4, VT_BOOL, VT_BSTR and VT_ERROR, with
// oleaut32's results as Wine shows them. Every other type is DISP_E_BADVARTYPE here,
// null pointers and flags other than 0 are E_INVALIDARG, and a failing call leaves
// its target as it was.
#include "platform/platform.h"
#include "platform/posix/automation_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

using namespace prismend::platform;

namespace {

// Gate for the public calls below. A type added here also needs its cases in the conversions, and
// in VariantClear and VariantCopy if it owns memory.
bool isSupported(VARTYPE type)
{
    switch (type) {
    case VT_EMPTY:
    case VT_I4:
    case VT_R4:
    case VT_BOOL:
    case VT_BSTR:
    case VT_ERROR:
        return true;
    default:
        return false;
    }
}

// A null BSTR reads as the empty string.
std::u16string_view textOf(const VARIANT& value)
{
    // The length comes from the BSTR's prefix, so embedded NULs stay in the view. The view borrows
    // the characters and must not outlive the variant's string.
    return {value.bstrVal, value.bstrVal ? SysStringLen(value.bstrVal) : 0};
}

HRESULT storeText(std::u16string_view text, VARIANT& result)
{
    // Empty text still allocates, giving an empty BSTR rather than a null one, so null here means
    // failure. The result is touched only after that check and then owns the copy.
    const BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!copy)
        return E_OUTOFMEMORY;
    result.vt = VT_BSTR;
    result.bstrVal = copy;
    return S_OK;
}

HRESULT storeDecimal(long value, VARIANT& result)
{
    // Callers pass a LONG or a VARIANT_BOOL, so the longest text is "-2147483648", 11 characters.
    // to_chars writes no terminator; its end pointer bounds the digits.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::u16string text(digits, end);
    return storeText(text, result);
}

// Half to even, as oleaut32 rounds; NaN has no integer value (Wine answers 2147483647).
HRESULT floatToI4(float input, LONG& value)
{
    const double exact = input;
    if (std::isnan(exact))
        return DISP_E_OVERFLOW;
    // Floor leaves a fraction of 0 or more for negative input too: 2.5 gives 2 and 0.5, and stays
    // 2 as 2 is even; -2.5 gives -3 and 0.5, and goes up to -2 as -3 is odd.
    double rounded = std::floor(exact);
    const double fraction = exact - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    // Tested after rounding and before the cast, which is undefined outside LONG's range.
    // Infinities pass through the rounding unchanged and are refused here.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return DISP_E_OVERFLOW;
    value = static_cast<LONG>(rounded);
    return S_OK;
}

HRESULT toI4(const VARIANT& source, LONG& value)
{
    switch (source.vt) {
    case VT_EMPTY:
        value = 0;
        return S_OK;
    case VT_I4:
        value = source.lVal;
        return S_OK;
    case VT_R4:
        return floatToI4(source.fltVal, value);
    case VT_BOOL:
        // VARIANT_TRUE becomes -1, not 1.
        value = source.boolVal;
        return S_OK;
    case VT_BSTR:
        if (const auto number = parseAutomationNumber(textOf(source)))
            return automationNumberToI4(*number, value);
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toR4(const VARIANT& source, float& value)
{
    switch (source.vt) {
    case VT_EMPTY:
        value = 0.0f;
        return S_OK;
    case VT_I4:
        // A float holds 24 significant bits, so large values are rounded: 16777217 becomes
        // 16777216.
        value = static_cast<float>(source.lVal);
        return S_OK;
    case VT_R4:
        value = source.fltVal;
        return S_OK;
    case VT_BOOL:
        value = source.boolVal;
        return S_OK;
    case VT_BSTR:
        if (const auto number = parseAutomationNumber(textOf(source)))
            return automationNumberToR4(*number, value);
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toBool(const VARIANT& source, VARIANT_BOOL& value)
{
    switch (source.vt) {
    case VT_EMPTY:
        value = VARIANT_FALSE;
        return S_OK;
    case VT_I4:
        value = source.lVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case VT_R4:
        // NaN compares unequal to zero and so gives VARIANT_TRUE; negative zero gives
        // VARIANT_FALSE.
        value = source.fltVal != 0.0f ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case VT_BOOL:
        value = source.boolVal; // kept as it is, even when not -1 or 0
        return S_OK;
    case VT_BSTR:
        // The words are tried first; text that is neither a word nor a number is a type mismatch.
        if (const auto word = parseAutomationBoolWord(textOf(source))) {
            value = *word;
            return S_OK;
        }
        if (const auto number = parseAutomationNumber(textOf(source)))
            return automationNumberToBool(*number, value);
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Unlike toI4, toR4 and toBool, this fills in the whole variant, type included, through storeText.
HRESULT toText(const VARIANT& source, VARIANT& result)
{
    switch (source.vt) {
    case VT_EMPTY:
        return storeText({}, result);
    case VT_I4:
        return storeDecimal(source.lVal, result);
    case VT_R4:
        return storeText(formatAutomationFloat(source.fltVal), result);
    case VT_BOOL:
        return storeDecimal(source.boolVal, result); // "-1" and "0" without VARIANT_ALPHABOOL
    case VT_BSTR:
        // A fresh copy, so source and result never share a BSTR that both would free.
        return storeText(textOf(source), result);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Converts into result, which starts as VT_EMPTY; on failure result owns nothing.
HRESULT convert(const VARIANT& source, VARTYPE type, VARIANT& result)
{
    HRESULT status = DISP_E_TYPEMISMATCH;
    switch (type) {
    case VT_EMPTY:
        // Anything but an error code becomes empty.
        return source.vt == VT_ERROR ? DISP_E_TYPEMISMATCH : S_OK;
    case VT_ERROR:
        if (source.vt != VT_ERROR)
            return DISP_E_TYPEMISMATCH;
        result.scode = source.scode;
        status = S_OK;
        break;
    case VT_I4:
        status = toI4(source, result.lVal);
        break;
    case VT_R4:
        status = toR4(source, result.fltVal);
        break;
    case VT_BOOL:
        status = toBool(source, result.boolVal);
        break;
    case VT_BSTR:
        // Returned directly because storeText has already set the type.
        return toText(source, result);
    default:
        return DISP_E_BADVARTYPE;
    }
    // The type is set only on success, so a failed conversion leaves result as VT_EMPTY with
    // nothing to free.
    if (SUCCEEDED(status))
        result.vt = type;
    return status;
}

} // namespace

void VariantInit(VARIANTARG* value)
{
    // VT_EMPTY is 0, so zeroed memory is an empty variant. Nothing is freed: a BSTR still held
    // here would leak, so use VariantClear for a variant in use.
    if (value)
        std::memset(value, 0, sizeof *value);
}

HRESULT VariantClear(VARIANTARG* value)
{
    if (!value)
        return E_INVALIDARG;
    if (!isSupported(value->vt))
        return DISP_E_BADVARTYPE;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    // Also drops the freed pointer, so clearing the same variant twice is harmless.
    std::memset(value, 0, sizeof *value);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* target, VARIANTARG* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (!isSupported(source->vt) || !isSupported(target->vt))
        return DISP_E_BADVARTYPE;
    // Returns before any allocation, so a null BSTR copied onto itself stays null.
    if (target == source)
        return S_OK;
    // Everything that can fail happens on this local copy, so the target keeps its old value when
    // memory runs out.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR) {
        // By length, so that embedded NULs survive; a null BSTR becomes an empty one.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    }
    // Cannot fail, as the target's type was checked above.
    VariantClear(target);
    *target = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* target, VARIANTARG* source, USHORT flags, VARTYPE type)
{
    if (!target || !source || flags != 0)
        return E_INVALIDARG;
    // The target's old type is checked as well because its contents get cleared below; it must
    // therefore be initialized before the call.
    if (!isSupported(source->vt) || !isSupported(type) || !isSupported(target->vt))
        return DISP_E_BADVARTYPE;
    // Converted before the target is cleared, so target and source may be the same.
    VARIANT result;
    // Needed because convert writes nothing into result when the requested type is VT_EMPTY.
    VariantInit(&result);
    const HRESULT status = convert(*source, type, result);
    if (FAILED(status))
        return status;
    // When target and source are the same this frees the source's string, but result already has
    // its own. The assignment then hands that string to the target, so result must not be cleared.
    VariantClear(target);
    *target = result;
    return S_OK;
}
