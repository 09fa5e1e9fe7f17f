// Fixtures of the settings text tests: a parameter interface of the tests' own that
// reports any kind and records every call, and helpers that move a text through
// getSettingsText and setSettingsText.
#pragma once

#include "platform/text_conversion.h"
#include "platform/scoped_variant.h"
#include "tests/settings/settings_filters.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One reading as text: the name, getParameter's result, the type and the value (floats
// by their bits), so that readings compare exactly.
inline std::string describeReading(Tarnix::IParameterCtrl& parameters, const WCHAR* name)
{
    ScopedVariant value;
    const int32_t result = parameters.getParameter(name, value.ptr());
    std::string shown = narrow(name);
    shown.append(" result ").append(std::to_string(result));
    shown.append(" vt ").append(std::to_string(V_VT(value.ptr())));
    if (V_VT(value.ptr()) == VT_I4)
        shown.append(" ").append(std::to_string(V_I4(value.ptr())));
    if (V_VT(value.ptr()) == VT_R4) {
        uint32_t bits;
        std::memcpy(&bits, &V_R4(value.ptr()), sizeof bits);
        shown.append(" bits ").append(std::to_string(bits));
    }
    return shown;
}

// Puts a value into an answer VARIANT the way a parameter interface would.
using Answer = std::function<int32_t(VARIANT&)>;

// clang-format off
inline Answer answerI4(int32_t value)
{
    return [=](VARIANT& v) { VariantClear(&v); V_VT(&v) = VT_I4; V_I4(&v) = value; return 0; };
}
inline Answer answerBool(VARIANT_BOOL value)
{
    return [=](VARIANT& v) { VariantClear(&v); V_VT(&v) = VT_BOOL; V_BOOL(&v) = value; return 0; };
}
inline Answer answerR4(float value)
{
    return [=](VARIANT& v) { VariantClear(&v); V_VT(&v) = VT_R4; V_R4(&v) = value; return 0; };
}
// clang-format on
// A BSTR of exactly these code units, zeros included; a null BSTR for nullopt.
inline Answer answerText(std::optional<WString> text)
{
    return [=](VARIANT& v) {
        VariantClear(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = text ? SysAllocStringLen(text->data(), UINT(text->size())) : nullptr;
        return 0;
    };
}
inline Answer answerResult(int32_t result)
{
    return [=](VARIANT&) { return result; };
}

// A parameter interface whose parameters the test describes. Set calls are recorded,
// whatever the name; the lock depth is noted at every call.
class FakeParameters final : public Tarnix::IParameterCtrl {
public:
    struct Entry {
        WString name;
        int32_t kind = Tarnix::PK_LONG;
        Answer answer;                                     // getParameter
        std::vector<uint8_t> data;                         // getParameterDataSize and getParameterData
        int32_t sizeResult = 0;                            // of getParameterDataSize
        std::function<int32_t(uint8_t*, size_t*)> getData; // replaces the copy of data
    };

    struct SetCall {
        WString name;
        bool isData = false;
        ScopedVariant value;        // setParameter
        bool nullBlock = false;     // setParameterData
        std::vector<uint8_t> bytes; // setParameterData
    };

    // What getParameter received before it answered.
    struct Request {
        WString name;
        ScopedVariant value;
    };

    std::vector<Entry> entries;
    std::vector<SetCall> setCalls;
    std::vector<Request> requests;
    std::function<void(const SetCall&)> onSet; // may throw
    int locks = 0;
    int unlocks = 0;
    int depth = 0;
    int readsOutsideLock = 0;
    int setsUnderLock = 0;

    void* scalarDeletingDestructor(unsigned int) override { return this; }

    int32_t getParameter(const WCHAR* name, VARIANT* value) override
    {
        noteRead();
        Request& request = requests.emplace_back();
        request.name = name;
        (void)request.value.copyFrom(*value);
        const Entry* entry = find(name);
        return entry ? entry->answer(*value) : Tarnix::PARAM_E_NOT_FOUND;
    }

    // clang-format off
    void lock() override { ++locks; ++depth; }
    void unlock() override { ++unlocks; --depth; }
    // clang-format on

    bool getParameterInfo(uint32_t index, Tarnix::ParameterInfo* info) override
    {
        noteRead();
        if (!info || index >= entries.size())
            return false;
        std::memset(info, 0, sizeof *info);
        const WString& name = entries[index].name;
        std::copy_n(name.begin(), std::min(name.size(), std::size(info->name)), info->name);
        info->kind = entries[index].kind;
        return true;
    }

    int32_t setParameter(const WCHAR* name, const VARIANT* value) override
    {
        SetCall& call = record(name);
        (void)call.value.copyFrom(*value);
        return finishSet(call);
    }

    int32_t setParameterData(const WCHAR* name, const uint8_t* data, size_t size) override
    {
        SetCall& call = record(name);
        call.isData = true;
        call.nullBlock = data == nullptr;
        if (data)
            call.bytes.assign(data, data + size);
        else
            EXPECT_EQ(size, 0u) << "a null block comes with length 0";
        return finishSet(call);
    }

    int32_t getParameterDataSize(const WCHAR* name, size_t* size) override
    {
        noteRead();
        const Entry* entry = find(name);
        if (!entry)
            return Tarnix::PARAM_E_NOT_FOUND;
        *size = entry->data.size();
        return entry->sizeResult;
    }

    int32_t getParameterData(const WCHAR* name, uint8_t* buffer, size_t* size) override
    {
        noteRead();
        const Entry* entry = find(name);
        if (!entry)
            return Tarnix::PARAM_E_NOT_FOUND;
        if (entry->getData)
            return entry->getData(buffer, size);
        *size = std::min(*size, entry->data.size());
        std::copy_n(entry->data.begin(), *size, buffer);
        return 0;
    }

    int32_t getSettingsText(WCHAR** text) override { return Tarnix::settingsTextToHost(*this, text); }
    int32_t setSettingsText(const WCHAR* text) override { return Tarnix::settingsTextFromHost(*this, text); }

private:
    const Entry* find(const WCHAR* name) const
    {
        for (const Entry& entry : entries)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }

    void noteRead()
    {
        if (depth <= 0)
            ++readsOutsideLock;
    }

    SetCall& record(const WCHAR* name)
    {
        if (depth > 0)
            ++setsUnderLock;
        SetCall& call = setCalls.emplace_back();
        call.name = name;
        return call;
    }

    int32_t finishSet(const SetCall& call)
    {
        if (onSet)
            onSet(call);
        return find(call.name.c_str()) ? 0 : Tarnix::PARAM_E_NOT_FOUND;
    }
};

// The text as the host receives it, in UTF-8; checks the terminating 0.
inline std::string textFromHost(Tarnix::IParameterCtrl& parameters)
{
    WCHAR* text = nullptr;
    const int32_t result = parameters.getSettingsText(&text);
    EXPECT_EQ(result, Tarnix::PARAM_OK);
    if (result != Tarnix::PARAM_OK || !text)
        return {};
    const std::string utf8 = narrow(WStringView(text));
    CoTaskMemFree(text);
    return utf8;
}

// Hands a UTF-8 text to setSettingsText as the host would, in UTF-16.
inline void textToHost(Tarnix::IParameterCtrl& parameters, std::string_view utf8)
{
    EXPECT_EQ(parameters.setSettingsText(wide(utf8).c_str()), Tarnix::PARAM_OK);
}

// "f0", "f1", ...: names for many parameters of one kind.
inline std::string numberedName(size_t index)
{
    std::string name(1, 'f');
    return name.append(std::to_string(index));
}

// Shows control characters, so that a failing text reads on one line.
inline std::string visible(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += c;
    }
    return shown;
}
