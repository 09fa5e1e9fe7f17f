// The ways in which a host built with Microsoft's compiler catches what leaves the
// module: by reference, by base, by value, catch (...), std::exception_ptr, and
// structured exception handling.
#pragma once

#include "contract/prismend_exceptions.h"
#include "module_files.h"
#include "scenario.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace host {

// The cast makes the value negative in a 32-bit long, so that it compares equal to the signed code
// in the exception.
inline constexpr long dispBadVarType = long(0x80020008);

// Each style runs `raise` and tells whether it caught what it should.
template <class Raise>
inline void proveCatchStyles(const char* kind, Raise raise, bool outOfMemory, long code, void* parameters)
{
    // Microsoft's type_info::name() puts the word class before the qualified name, so these
    // strings match that compiler's form only.
    const char* expectedName = outOfMemory ? "class std::bad_alloc" : "class Tarnix::hresult_error";
    const char* expectedText = outOfMemory ? "bad allocation" : "variant operation failed";
    print("catch styles: ");
    print(kind);
    print("\n");

    // By reference to the thrown type, with the host's own objects unwound.
    {
        // Both flags live outside the try block so that they outlast the sentinel and can be read
        // after the handler.
        bool caught = false, unwound = false;
        try {
            Sentinel sentinel(unwound);
            raise();
        } catch (const std::bad_alloc& error) {
            caught = outOfMemory && strcmp(error.what(), expectedText) == 0;
        } catch (const Tarnix::hresult_error& error) {
            caught = !outOfMemory && error.code == code && strcmp(error.what(), expectedText) == 0;
        }
        check(caught, kind, "catch (const T&) of the thrown type, what(), code");
        check(unwound, kind, "the host's object in the try block is destroyed");
    }
    // By reference to std::exception: the dynamic type is the module's.
    {
        bool caught = false;
        try {
            raise();
        } catch (const std::exception& error) {
            caught = strcmp(typeid(error).name(), expectedName) == 0 && strcmp(error.what(), expectedText) == 0;
            if (!outOfMemory) {
                // The pointer form of dynamic_cast gives null on a mismatch, and the && chain
                // tests result before reading its code.
                const auto* result = dynamic_cast<const Tarnix::hresult_error*>(&error);
                const auto* runtime = dynamic_cast<const std::runtime_error*>(&error);
                caught = caught && result && result->code == code && runtime;
            } else {
                caught = caught && dynamic_cast<const std::bad_alloc*>(&error);
            }
        }
        check(caught, kind, "catch (const std::exception&): typeid, dynamic_cast, what()");
    }
    // By value: the caught type's copy.
    {
        bool caught = false;
        try {
            raise();
        } catch (std::exception error) {
            // Catching by value slices the object down to std::exception, so typeid names the base
            // and the text has to come from the base part alone.
            caught = typeid(error) == typeid(std::exception) && strcmp(error.what(), expectedText) == 0;
        }
        check(caught, kind, "catch (std::exception) by value: a std::exception with the text");
    }
    {
        bool caught = false;
        if (outOfMemory) {
            try {
                raise();
            } catch (std::bad_alloc error) {
                caught = typeid(error) == typeid(std::bad_alloc) && strcmp(error.what(), expectedText) == 0;
            }
        } else {
            try {
                raise();
            } catch (Tarnix::hresult_error error) {
                // Here the declared type is the thrown type, so nothing is sliced and the code
                // must survive the copy.
                caught = typeid(error) == typeid(Tarnix::hresult_error) && error.code == code;
            }
        }
        check(caught, kind, "catch (T) by value of the thrown type");
    }
    // catch (...), calling the module again inside the handler, keeping the
    // exception in an exception_ptr and rethrowing it later.
    {
        bool caught = false, calledInside = false;
        std::exception_ptr kept;
        try {
            raise();
        } catch (...) {
            caught = true;
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_R4;
            // The first exception is still being handled during this call, so the module has to
            // work while an exception is active.
            calledInside = call<int32_t>(parameters, parameter_slot::getParameter, L"Amount", &value) == 0;
            // This must run inside the handler, since std::current_exception gives an empty
            // pointer once no exception is being handled. Because kept is declared outside, the
            // exception outlasts the handler.
            kept = std::current_exception();
        }
        check(caught, kind, "catch (...)");
        check(calledInside, kind, "the module answers a call made inside the handler");
        check(bool(kept), kind, "std::current_exception keeps the exception");
        // Stays false if another type comes back: the final catch (...) swallows it, so the
        // mismatch becomes a failed check instead of leaving the function.
        bool rethrown = false;
        try {
            std::rethrow_exception(kept);
        } catch (const std::bad_alloc&) {
            rethrown = outOfMemory;
        } catch (const Tarnix::hresult_error& error) {
            rethrown = !outOfMemory && error.code == code;
        } catch (...) {}
        check(rethrown, kind, "std::rethrow_exception brings back the same type");
    }
}

// A VARIANT of a type that VariantCopy refuses: setParameter raises hresult_error.
inline void raiseWithBadVariant(void* parameters)
{
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x7fff;
    // The result is ignored because the call is expected to leave by exception.
    call<int32_t>(parameters, parameter_slot::setParameter, L"Amount", &bad);
}

// Structured exception handling around the same call: the host's __except sees
// the C++ exception code.
inline unsigned long codeSeenByExcept(void* parameters)
{
    unsigned long code = 0;
    __try {
        raiseWithBadVariant(parameters);
    } __except (code = _exception_code(), 1) {}
    return code;
}

inline void proveShippedModuleStyles()
{
    LoadedModule module(shippedModule);
    if (!check(module.isOpen(), "shipped module", "Prismend.efx loads and exports getFilterFactory"))
        return;
    void* filter = newFilter(module.factory(), L"Vignetting");
    if (!check(filter != nullptr, "shipped module", "newFilterInstance(Vignetting)"))
        return;
    void* parameters = parametersOf(filter);
    proveCatchStyles(
        "hresult_error from a refused VARIANT", [&] { raiseWithBadVariant(parameters); }, false, dispBadVarType,
        parameters);
    check(codeSeenByExcept(parameters) == 0xE06D7363, "__try/__except", "sees the C++ exception code 0xE06D7363");
    // A result of 0 means that this was the last reference, so the calls that threw left none
    // behind on the filter.
    check(call<unsigned long>(filter, filter_slot::Release) == 0, "shipped module", "Release after the exceptions");
}

inline void proveOutOfMemoryStyles()
{
    LoadedModule module(faultsModule);
    Faults faults(module);
    if (!check(module.isOpen() && faults.present(), "faults module", "PrismendFaults.efx loads with its controls"))
        return;
    void* factory = module.factory();
    // Created before any fault is armed, this filter supplies the parameters for the call made
    // inside the handler.
    void* filter = newFilter(factory, L"Vignetting");
    void* parameters = parametersOf(filter);
    proveCatchStyles(
        "bad_alloc from newFilterInstance",
        [&] {
            // An armed fault fires once, so it is armed again on each run. Counting restarts at
            // zero and the module's next allocation, number 1, fails; numbers 2 and up succeed,
            // which leaves the handler's call undisturbed.
            faults.arm(allocations, 1);
            newFilter(factory, L"Perspective Distortion");
        },
        true, 0, parameters);
    // Kind 0 disarms the module, so the release below runs without an injected failure.
    faults.arm(0, 0);
    call<unsigned long>(filter, filter_slot::Release);
}

} // namespace host
