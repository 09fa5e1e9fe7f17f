/*
 * Turns a module's numeric results into message text. The filter interface's codes are looked up
 * in a table and shown in hexadecimal, the parameter interface's in a switch and shown in decimal;
 * both have a fallback that still prints the number, so an unknown code can be told from another.
 */
#include "host/session/result_codes.h"

#include "contract/parameter_ctrl.h"

#include <cstdio>

namespace prismend {

namespace {

std::string hexCode(uint32_t code)
{
    // Ten characters and the terminator fit: "0x", then eight digits padded with zeros, as
    // S_FALSE, 1, gives 0x00000001.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", code);
    return buffer;
}

} // namespace

std::string describeHresult(HRESULT code)
{
    struct Meaning {
        HRESULT code;
        const char* text;
    };
    static const Meaning meanings[] = {
        {S_OK, "S_OK: success"},
        {S_FALSE, "S_FALSE: the filter did not do it"},
        {E_NOINTERFACE, "E_NOINTERFACE: no such interface"},
        {E_POINTER, "E_POINTER: a missing pointer, or no memory for the result"},
        {E_FAIL, "E_FAIL: the filter refused"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY: out of memory"},
    };
    for (const Meaning& m : meanings)
        if (m.code == code)
            return std::string(m.text) + " (" + hexCode(uint32_t(code)) + ")";
    return "an unknown result " + hexCode(uint32_t(code));
}

std::string describeParameterResult(int32_t code)
{
    // The numbers in these texts are typed out, so a changed constant needs its text changed too.
    switch (code) {
    case Tarnix::PARAM_OK:
        return "0 (PARAM_OK: success)";
    case Tarnix::PARAM_E_NULL_ARGUMENT:
        return "7 (PARAM_E_NULL_ARGUMENT: a null pointer was passed)";
    case Tarnix::PARAM_E_NOT_FOUND:
        return "1001 (PARAM_E_NOT_FOUND: no such parameter, or nothing to write)";
    case Tarnix::PARAM_E_TYPE_MISMATCH:
        return "1002 (PARAM_E_TYPE_MISMATCH: the value does not convert to the parameter's type)";
    case Tarnix::PARAM_E_OUT_OF_MEMORY:
        return "1003 (PARAM_E_OUT_OF_MEMORY: out of memory)";
    default:
        return std::to_string(code) + " (a result of the filter's own)";
    }
}

} // namespace prismend
