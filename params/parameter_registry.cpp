/*
 * Builds the fixed-size records that describe parameters and carries settings text between the
 * host's UTF-16 and the UTF-8 of the writer and reader. The settings functions reach the
 * parameters only through IParameterCtrl.
 */
#include "params/parameter_registry.h"

#include <cstring>

namespace Tarnix {

namespace {

template <size_t N>
void copyCut(WCHAR (&field)[N], WStringView text)
{
    // Leaves the last element alone: the terminating zero is not written here but comes from the
    // memset in makeParameterInfo.
    const size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
}

} // namespace

ParameterInfo makeParameterInfo(WStringView name, ParameterKind kind)
{
    ParameterInfo info;
    std::memset(&info, 0, sizeof info);
    copyCut(info.name, name);
    info.kind = kind;
    copyCut(info.typeName, kind == PK_LONG ? WStringView(WSTR("Long")) : WStringView(WSTR("Float")));
    return info;
}

int32_t settingsTextToHost(IParameterCtrl& parameters, WCHAR** text)
{
    if (!text)
        return PARAM_E_NULL_ARGUMENT;
    const WString wide = utf16FromUtf8(writeSettingsText(parameters));
    if (wide.empty())
        return PARAM_E_NOT_FOUND;
    // One more character for the terminating zero. The host owns the block and frees it with
    // CoTaskMemFree; if the allocation fails, it finds a null pointer in *text.
    auto* buffer = static_cast<WCHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
    *text = buffer;
    if (!buffer)
        return PARAM_E_OUT_OF_MEMORY;
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return PARAM_OK;
}

int32_t settingsTextFromHost(IParameterCtrl& parameters, const WCHAR* text)
{
    if (!text)
        return PARAM_E_NULL_ARGUMENT;
    readSettingsText(parameters, utf8FromUtf16(WStringView(text)));
    return PARAM_OK;
}

} // namespace Tarnix
