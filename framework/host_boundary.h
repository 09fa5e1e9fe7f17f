// The host is built with another compiler and cannot catch the module's exceptions,
// so none may leave through its interfaces: each operation answers a failure with
// a result of its own instead.
#pragma once

#include <new>

namespace Tarnix {

// f's result; an allocation failure gives outOfMemory, any other exception otherwise.
template <class R, class F>
R answerFailures(R outOfMemory, R otherwise, F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (...) {
        return otherwise;
    }
}

} // namespace Tarnix
