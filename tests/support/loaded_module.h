// The built module, loaded at run time from beside the test program as a host loads
// it: its code is reached through the getFilterFactory export only.
#pragma once

#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <string>

#ifndef PRISMEND_MODULE_FILE
#error "PRISMEND_MODULE_FILE names the built module (prismend_add_module_test defines it)"
#endif

namespace Tarnix {
class IFilterFactory;
}

class LoadedModule {
public:
    using FactoryEntry = Tarnix::IFilterFactory* (*)();

    LoadedModule() : library(path()) { entry_ = reinterpret_cast<FactoryEntry>(library.symbol("getFilterFactory")); }

    static std::string path() { return DynamicLibrary::executableFolder() + PRISMEND_MODULE_FILE; }
    // Whether the process has the module mapped, without loading it.
    static bool isLoaded() { return DynamicLibrary::isLoaded(path()); }

    bool isOpen() const { return library.isOpen(); }
    const std::string& lastError() const { return library.lastError(); }
    // The export; null when the module is not open or does not export it undecorated.
    FactoryEntry entry() const { return entry_; }
    Tarnix::IFilterFactory* factory() const { return entry_(); }
    void unload()
    {
        entry_ = nullptr;
        library.close();
    }

private:
    DynamicLibrary library;
    FactoryEntry entry_ = nullptr;
};

// Whether the module is open and exports getFilterFactory undecorated; a failure says
// which of the two it is not.
inline ::testing::AssertionResult opened(const LoadedModule& module)
{
    if (!module.isOpen())
        return ::testing::AssertionFailure() << "the module did not load: " << module.lastError();
    if (!module.entry())
        return ::testing::AssertionFailure() << "the module exports no getFilterFactory";
    return ::testing::AssertionSuccess();
}

// Rounds of a test, each on the module loaded afresh, so that none finds state of an
// earlier one, and unloaded after it: while bound.goOn(round), two at least, and up to
// the first failure.
template <class Bound, class Round>
void inRoundsOnAFreshModule(const Bound& bound, Round&& round)
{
    for (long n = 0; bound.goOn(n) || n < 2; ++n) {
        SCOPED_TRACE("round " + std::to_string(n));
        ASSERT_FALSE(LoadedModule::isLoaded()) << "the module is still mapped before the round loads it";
        LoadedModule module;
        ASSERT_TRUE(opened(module));
        round(module);
        if (::testing::Test::HasFailure())
            return;
        module.unload();
    }
}
