// For hosts built with Microsoft's compiler: the exceptions that leave the
// operations of Prismend.efx (getFilterFactory, IFilterFactory, IFrameFilter,
// IParameterCtrl). Not included by the module itself.
//
// - Running out of memory: std::bad_alloc (what(): "bad allocation").
// - A failing VARIANT operation: Tarnix::hresult_error below, carrying the failing
//   HRESULT in `code`; any other failure inside the module arrives as the same
//   type with E_FAIL.
//
// Both are ordinary C++ exceptions of that compiler's run time (code 0xE06D7363),
// catchable by reference, by value, with catch (...) and through
// std::current_exception. The thrown objects hold static texts.
#pragma once

#include <stdexcept>

namespace Tarnix {

// Bases: std::runtime_error, and through it std::exception (single, non-virtual).
// Layout, 32 bytes: std::exception's 24 (vftable, what text, free flag), then the
// HRESULT at byte offset 24. what(): "variant operation failed".
class hresult_error : public std::runtime_error {
public:
    hresult_error() = delete; // only the module raises it
    long code;
};
static_assert(sizeof(long) == 4, "HRESULT is 32 bits");

} // namespace Tarnix
