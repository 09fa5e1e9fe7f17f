// Arbitrary settings texts into setSettingsText on filter objects of the real
// registry, each followed by getSettingsText. The input is taken three ways: as
// UTF-8 that the host converted, as raw UTF-16 code units, and as the reader's own
// UTF-8 bytes (zeros and invalid sequences included).
//
// Besides crashes, it checks that whatever a text applied, the writer's text is a
// fixed point: reading it into a fresh object and writing again gives it back.

#include "params/settings_text.h"
#include "platform/text_conversion.h"
#include "tests/settings/settings_filters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string settingsText(Tarnix::IParameterCtrl& parameters)
{
    WCHAR* text = nullptr;
    if (parameters.getSettingsText(&text) != Tarnix::PARAM_OK)
        return {};
    std::string utf8 = utf8FromUtf16(WStringView(text));
    CoTaskMemFree(text);
    return utf8;
}

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second)
{
    std::fprintf(stderr, "%s\n--- first\n%s\n--- second\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

template <class Filter>
void checkFixedPoint(const std::string& text)
{
    FilterObject<Filter> again;
    again.params().setSettingsText(utf16FromUtf8(text).c_str());
    const std::string rewritten = settingsText(again.params());
    if (rewritten != text)
        fail("the writer's text did not come back unchanged", text, rewritten);
}

template <class Filter>
void fuzzOne(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    {
        FilterObject<Filter> object;
        object.params().setSettingsText(utf16FromUtf8(bytes).c_str());
        checkFixedPoint<Filter>(settingsText(object.params()));
    }
    {
        WString units(size / 2, WCHAR(0));
        std::memcpy(units.data(), data, units.size() * sizeof(WCHAR));
        FilterObject<Filter> object;
        object.params().setSettingsText(units.c_str());
        checkFixedPoint<Filter>(settingsText(object.params()));
    }
    {
        FilterObject<Filter> object;
        Tarnix::readSettingsText(object.params(), bytes);
        checkFixedPoint<Filter>(settingsText(object.params()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOne<TestFilter>(data, size);
    fuzzOne<DataFilter>(data, size);
    return 0;
}
