// How an exception reaches the host. The Windows host is built with Microsoft's
// compiler and catches only exceptions in its own form, so on that build an
// exception is caught at the module's edge and raised again in that form; the
// native host is built like the module and gets the module's own exceptions.
#pragma once

#include <cstdint>

namespace platform {

#ifdef _WIN32
inline constexpr bool hostCatchesForeignExceptions = true;
#else
inline constexpr bool hostCatchesForeignExceptions = false;
#endif

// Defined on the Windows build only, where hostCatchesForeignExceptions is true.

// Raise the host-form std::bad_alloc, or the host-form Tarnix::hresult_error with
// this code. Each must be the last act of the module's outermost frame: nothing
// of the module's own is unwound on the way to the host.
[[noreturn]] void raiseHostBadAlloc();
[[noreturn]] void raiseHostResultError(int32_t code);

// Whether this thread is inside an operation that the host called; only the
// outermost operation translates. An exception of the host's own that passed
// through the module (from a host callback) would leave this set.
bool insideHostCall();
void setInsideHostCall(bool inside);

} // namespace platform
