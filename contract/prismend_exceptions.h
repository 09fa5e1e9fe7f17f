// The exceptions that leave the operations of Prismend.efx (getFilterFactory,
// IFilterFactory, IFrameFilter, IParameterCtrl), for hosts and for the module alike.
//
// - Running out of memory: std::bad_alloc (what(): "bad allocation").
// - A failing VARIANT operation: Tarnix::hresult_error below, carrying the failing
//   HRESULT in `code`; any other failure inside the module arrives as the same
//   type with E_FAIL.
//
// For a host built with Microsoft's compiler both are ordinary C++ exceptions of that
// compiler's run time (code 0xE06D7363), catchable by reference, by value, with
// catch (...) and through std::current_exception; the thrown objects hold static
// texts. The native build throws them as plain C++ exceptions.
#pragma once

#include <stdexcept>
#include <stdint.h>

namespace Tarnix {

// Bases: std::runtime_error, and through it std::exception (single, non-virtual).
// Under Microsoft's compiler 32 bytes: std::exception's 24 (vftable, what text, free
// flag), then the HRESULT at byte offset 24. what(): "variant operation failed".
class hresult_error : public std::runtime_error {
public:
    explicit hresult_error(int32_t code) : std::runtime_error("variant operation failed"), code(code) {}
    int32_t code;
};

} // namespace Tarnix
