// setParameter and getParameter of both filters with fuzzed names and VARIANTs of
// every type (the six the platform converts, unknown ones, raw type words) and
// payloads (pool numbers, raw bits, BSTRs with fuzzed and number-like text, null
// BSTRs), between lock/unlock pairs and settings-text round trips. Checks:
// - a failing VARIANT operation leaves as Tarnix::hresult_error, nothing else;
// - setParameter never changes the caller's VARIANT; getParameter changes it only
//   on success, and then answers in the form the requested type chooses;
// - unknown names give 1001 and nothing else;
// - a value written in the parameter's own type reads back as stored (Perspective)
//   or clamped into its range (Vignetting, whose readings stay within the ranges and
//   whose offsets add up to at most 0.95 in single precision, unless the last setter
//   set the other one to max(0, 0.95 - this), whose float sum can be one unit in the
//   last place above 0.95); companions never change;
// - after all of it a frame is still processed.

#include "filters/perspective/perspective_distortion.h"
#include "filters/vignetting/vignetting.h"
#include "params/variant_util.h"
#include "tests/support/fuzz_frames.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Texts that the variant coercion may or may not read as numbers.
// clang-format off
const char16_t* const numberTexts[] = {
    u"12", u" 12 ", u"-1", u"+3", u"1.5", u"1,5", u".5", u"5.", u"1e", u"1e40", u"-1e40", u"1e-45", u"3.4028236e38",
    u"nan", u"NaN", u"inf", u"-inf", u"Infinity", u"0x1F", u"&H1F", u"&O17", u"2147483647", u"2147483648",
    u"-2147483648", u"-2147483649", u"99999999999999999999", u"", u" ", u"\t7", u"true", u"false", u"#TRUE#",
    u"yes", u"1 2", u"\u0661\u0662", u"0.95", u"1.95", u"-0", u"1e+38", u"0.000001",
};
// clang-format on

struct Snapshot {
    VARIANT raw;
    std::u16string text;
};

Snapshot snapshot(const VARIANT& value)
{
    Snapshot s;
    std::memcpy(&s.raw, &value, sizeof value);
    if (V_VT(&value) == VT_BSTR && V_BSTR(&value))
        s.text.assign(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
    return s;
}

bool unchanged(const VARIANT& value, const Snapshot& before)
{
    if (std::memcmp(&value, &before.raw, sizeof value) != 0)
        return false;
    if (V_VT(&value) == VT_BSTR && V_BSTR(&value))
        return std::u16string(V_BSTR(&value), SysStringLen(V_BSTR(&value))) == before.text;
    return true;
}

void setRawPayload(VARIANT& value, uint64_t bits) { std::memcpy(&value.dblVal, &bits, sizeof bits); }

void readVariant(FuzzInput& in, VARIANT& value)
{
    // clang-format off
    static const VARTYPE unknownTypes[] = {
        VT_NULL, 2 /*VT_I2*/, 5 /*VT_R8*/, 6 /*VT_CY*/, 7 /*VT_DATE*/, 9 /*VT_DISPATCH*/, 12 /*VT_VARIANT*/,
        13 /*VT_UNKNOWN*/, 14 /*VT_DECIMAL*/, 16 /*VT_I1*/, 17 /*VT_UI1*/, 19 /*VT_UI4*/, 20 /*VT_I8*/,
        22 /*VT_INT*/, 0x2003 /*VT_ARRAY|VT_I4*/, 0x4003 /*VT_BYREF|VT_I4*/, 0x4008 /*VT_BYREF|VT_BSTR*/,
        0xFFFF,
    };
    // clang-format on
    VariantInit(&value);
    switch (in.pick(10)) {
    case 0:
        break;
    case 1:
        V_VT(&value) = VT_I4;
        V_I4(&value) = in.integer();
        break;
    case 2:
        V_VT(&value) = VT_R4;
        V_R4(&value) = in.value();
        break;
    case 3: {
        static const VARIANT_BOOL truths[] = {VARIANT_TRUE, VARIANT_FALSE, 1, 2, -2, 0x7FFF};
        V_VT(&value) = VT_BOOL;
        V_BOOL(&value) = truths[in.pick(std::size(truths))];
        break;
    }
    case 4: {
        const std::u16string text = in.units(24);
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocStringLen(text.data(), UINT(text.size()));
        break;
    }
    case 5: {
        std::u16string text = numberTexts[in.pick(std::size(numberTexts))];
        text += in.units(2);
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocStringLen(text.data(), UINT(text.size()));
        break;
    }
    case 6:
        V_VT(&value) = VT_BSTR; // a null BSTR reads as the empty string
        break;
    case 7:
        V_VT(&value) = VT_ERROR;
        V_ERROR(&value) = SCODE(in.u32());
        break;
    case 8:
        V_VT(&value) = unknownTypes[in.pick(std::size(unknownTypes))];
        setRawPayload(value, in.u64());
        break;
    default:
        V_VT(&value) = VARTYPE(in.u16());
        if (V_VT(&value) == VT_BSTR)
            V_VT(&value) = VT_EMPTY; // a BSTR needs real memory
        setRawPayload(value, in.u64());
        break;
    }
}

WString readName(FuzzInput& in, const std::vector<WString>& names)
{
    WString name = names[in.pick(uint32_t(names.size()))];
    switch (in.pick(8)) {
    case 4: // one letter in the other case
        for (WCHAR& c : name)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                c ^= 0x20;
                break;
            }
        break;
    case 5:
        name += u' ';
        break;
    case 6:
        name.resize(in.pick(uint32_t(name.size() + 1)));
        break;
    case 7:
        name = in.units(40);
        break;
    default:
        break;
    }
    return name;
}

bool sameFloat(float a, float b) { return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0; }

// Readings in the parameter's own type, by name.
template <class Filter>
class Readings {
public:
    explicit Readings(Tarnix::IParameterCtrl& parameters) : parameters(parameters) {}

    bool isLong(const WString& name) const { return kind(name) == Tarnix::PK_LONG; }
    int32_t kind(const WString& name) const
    {
        Tarnix::ParameterInfo info;
        for (uint32_t i = 0; parameters.getParameterInfo(i, &info); ++i)
            if (WString(info.name) == name)
                return info.kind;
        return -1;
    }
    float real(const WString& name) const
    {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_R4;
        fuzzCheck(parameters.getParameter(name.c_str(), &value) == Tarnix::PARAM_OK && V_VT(&value) == VT_R4,
                  "float reading");
        return V_R4(&value);
    }
    int32_t integer(const WString& name) const
    {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_I4;
        fuzzCheck(parameters.getParameter(name.c_str(), &value) == Tarnix::PARAM_OK && V_VT(&value) == VT_I4,
                  "long reading");
        return V_I4(&value);
    }

private:
    Tarnix::IParameterCtrl& parameters;
};

// The companions' readings and, for Vignetting, the ranges and the offsets' sum.
template <class Filter>
void checkInvariants(Tarnix::IParameterCtrl& parameters, const std::vector<WString>& names,
                     const std::map<WString, float>& companions)
{
    Readings<Filter> read(parameters);
    for (const auto& [name, value] : companions)
        fuzzCheck(sameFloat(read.isLong(name) ? float(read.integer(name)) : read.real(name), value),
                  "a companion's reading changed");
    if constexpr (std::is_same_v<Filter, Vignetting>) {
        const float amount = read.real(names[0]), power = read.real(names[1]);
        const float inner = read.real(names[2]), outer = read.real(names[3]);
        fuzzCheck(amount >= 0.0f && amount <= 1.0f, "Amount outside its range");
        fuzzCheck(power >= 0.1f && power <= 1.95f, "Power outside its range");
        fuzzCheck(inner >= 0.0f && inner <= 0.9f && outer >= 0.0f && outer <= 0.9f, "offset outside its range");
        // What the setters guarantee: either the sum was at most 0.95 or the setter
        // made the other offset max(0, 0.95 - this), in single precision.
        constexpr float limit = 0.95f;
        fuzzCheck(inner + outer <= limit || outer == std::max(0.0f, limit - inner) ||
                      inner == std::max(0.0f, limit - outer),
                  "offsets add up to more than 0.95 without the setters' coupling");
    }
}

template <class Filter>
void checkSetParameter(Tarnix::IParameterCtrl& parameters, const WString& name, VARIANT& value,
                       const std::vector<WString>& names)
{
    const bool known = std::find(names.begin(), names.end(), name) != names.end();
    const Snapshot before = snapshot(value);
    int32_t result = -1;
    try {
        result = parameters.setParameter(name.c_str(), &value);
    } catch (const Tarnix::hresult_error&) {
        fuzzCheck(known, "an unknown name reached the VARIANT operations");
    }
    fuzzCheck(unchanged(value, before), "setParameter changed the caller's VARIANT");
    if (!known)
        fuzzCheck(result == Tarnix::PARAM_E_NOT_FOUND, "unknown name");
    else if (result != -1)
        fuzzCheck(result == Tarnix::PARAM_OK || result == Tarnix::PARAM_E_TYPE_MISMATCH, "setParameter result");
    if (result != Tarnix::PARAM_OK || name.rfind(u"_M", 0) == 0)
        return;

    // Written in its own type: Perspective stores it as it is, Vignetting clamps it.
    Readings<Filter> read(parameters);
    if (read.isLong(name) && V_VT(&value) == VT_I4)
        fuzzCheck(read.integer(name) == V_I4(&value), "long value not stored as written");
    if (!read.isLong(name) && V_VT(&value) == VT_R4 && std::is_same_v<Filter, PerspectiveDistortion>)
        fuzzCheck(sameFloat(read.real(name), V_R4(&value)), "float value not stored as written");
}

template <class Filter>
void checkGetParameter(Tarnix::IParameterCtrl& parameters, const WString& name, VARIANT& value,
                       const std::vector<WString>& names)
{
    const bool known = std::find(names.begin(), names.end(), name) != names.end();
    const Snapshot before = snapshot(value);
    const VARTYPE requested = V_VT(&value);
    int32_t result = -1;
    try {
        result = parameters.getParameter(name.c_str(), &value);
    } catch (const Tarnix::hresult_error&) {
        fuzzCheck(known, "an unknown name reached the VARIANT operations");
    }
    if (result != Tarnix::PARAM_OK) {
        fuzzCheck(unchanged(value, before), "a failed getParameter changed the VARIANT");
        if (!known)
            fuzzCheck(result == Tarnix::PARAM_E_NOT_FOUND, "unknown name");
        else if (result != -1)
            fuzzCheck(result == Tarnix::PARAM_E_TYPE_MISMATCH, "getParameter result");
        return;
    }
    fuzzCheck(known, "an unknown name was answered");
    Readings<Filter> read(parameters);
    if (!read.isLong(name)) {
        fuzzCheck(V_VT(&value) == VT_R4 && sameFloat(V_R4(&value), read.real(name)), "float answer");
        return;
    }
    const int32_t current = read.integer(name);
    if (requested == VT_I4 || requested == VT_ERROR)
        fuzzCheck(V_VT(&value) == requested && V_I4(&value) == current, "long answer in the requested type");
    else if (requested == VT_BOOL)
        fuzzCheck(V_VT(&value) == VT_BOOL && V_BOOL(&value) == (current ? VARIANT_TRUE : VARIANT_FALSE),
                  "long answer as a truth value");
    else
        fuzzCheck(V_VT(&value) == VT_I4 && V_I4(&value) == current, "long answer as VT_I4");
}

void clearVariant(VARIANT& value)
{
    // Types the platform does not know own nothing here; it refuses to clear them.
    if (V_VT(&value) == VT_BSTR)
        VariantClear(&value);
}

template <class Filter>
void fuzzParameters(FuzzInput& in)
{
    FilterObject<Filter> filter;
    Tarnix::IParameterCtrl& parameters = filter.params();
    const std::vector<WString> names = parameterNames(parameters);
    std::map<WString, float> companions;
    {
        Readings<Filter> read(parameters);
        for (const WString& name : names)
            if (name.rfind(u"_M", 0) == 0)
                companions[name] = read.isLong(name) ? float(read.integer(name)) : read.real(name);
    }

    int lockDepth = 0;
    for (int step = 0; step < 24 && !in.empty(); ++step) {
        switch (in.pick(6)) {
        case 0:
        case 1: {
            const WString name = readName(in, names);
            VARIANT value;
            readVariant(in, value);
            checkSetParameter<Filter>(parameters, name, value, names);
            clearVariant(value);
            break;
        }
        case 2:
        case 3: {
            const WString name = readName(in, names);
            VARIANT value;
            readVariant(in, value);
            checkGetParameter<Filter>(parameters, name, value, names);
            clearVariant(value);
            break;
        }
        case 4:
            if (lockDepth < 3 && in.byte() % 2 == 0) {
                parameters.lock();
                ++lockDepth;
            } else if (lockDepth > 0) {
                parameters.unlock();
                --lockDepth;
            }
            break;
        default: {
            WCHAR* text = nullptr;
            fuzzCheck(parameters.getSettingsText(&text) == Tarnix::PARAM_OK && text, "getSettingsText");
            fuzzCheck(parameters.setSettingsText(text) == Tarnix::PARAM_OK, "setSettingsText");
            CoTaskMemFree(text);
            break;
        }
        }
        checkInvariants<Filter>(parameters, names, companions);
    }
    while (lockDepth-- > 0)
        parameters.unlock();

    // Whatever values arrived, the next frame is processed.
    ombrel::HostFrameBuffer source = ombrel::HostFrameBuffer::make(media::RGB24, 9, 7);
    ombrel::HostFrameBuffer destination = ombrel::HostFrameBuffer::make(media::RGB24, 9, 7);
    fillFrame(source, 2);
    fuzzCheck(filter->TransformFrame(&source, &destination) == S_OK, "a frame after the writes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    if (in.byte() % 2 == 0)
        fuzzParameters<Vignetting>(in);
    else
        fuzzParameters<PerspectiveDistortion>(in);
    return 0;
}
