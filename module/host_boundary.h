// Every operation that the host calls runs its body through atHostBoundary. Where
// the host catches only its own form of exceptions (platform/host_exceptions.h),
// an exception that leaves the body is caught here and, once the catch has ended
// and everything of the call is destroyed, raised again in the host's form as the
// operation's last act: std::bad_alloc stays std::bad_alloc, hresult_error keeps
// its code, anything else becomes hresult_error with E_FAIL. Calls that the module
// makes to itself inside such an operation pass their exceptions on unchanged.
#pragma once

#include "params/variant_util.h"
#include "platform/host_exceptions.h"

#include <new>
#include <type_traits>

namespace Tarnix {

template <class Body>
decltype(auto) atHostBoundary(Body&& body)
{
    if constexpr (!platform::hostCatchesForeignExceptions) {
        return body();
    } else {
        using Result = decltype(body());
        if (platform::insideHostCall())
            return body();
        bool outOfMemory = false;
        HRESULT code = E_FAIL;
        platform::setInsideHostCall(true);
        try {
            if constexpr (std::is_void_v<Result>) {
                body();
                platform::setInsideHostCall(false);
                return;
            } else {
                Result result = body();
                platform::setInsideHostCall(false);
                return result;
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const hresult_error& error) {
            code = error.code;
        } catch (...) {}
        platform::setInsideHostCall(false);
        if (outOfMemory)
            platform::raiseHostBadAlloc();
        platform::raiseHostResultError(code);
    }
}

} // namespace Tarnix
