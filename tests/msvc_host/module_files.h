// The two module files that the host drives, and the controls of the test variant.
#pragma once

#include "module_driver.h"

namespace host {

// Faults looks up the variant's exports by name and keeps them as function pointers, null where an
// export is missing, which present() reports. They point into the loaded module, so a Faults is
// usable only while its LoadedModule stays loaded.
inline constexpr wchar_t shippedModule[] = L"Prismend.efx";
inline constexpr wchar_t faultsModule[] = L"PrismendFaults.efx";

// The exports of PrismendFaults.efx (tests/msvc_host/faults/fault_injection.cpp).
struct Faults {
    explicit Faults(const LoadedModule& module)
            : arm(module.symbol<void(int32_t, uint64_t)>("prismendFaultsArm")),
              calls(module.symbol<uint64_t(int32_t)>("prismendFaultsCalls")),
              fired(module.symbol<int32_t()>("prismendFaultsFired")),
              reportedCode(module.symbol<int32_t()>("prismendFaultsReportedCode")),
              live(module.symbol<int64_t()>("prismendFaultsLive")),
              failedFunction(module.symbol<const char*()>("prismendFaultsFailedFunction"))
    {}
    bool present() const { return arm && calls && fired && reportedCode && live && failedFunction; }

    // Calls are numbered from 1; the failure-free run passes 0.
    void (*arm)(int32_t kind, uint64_t at);
    uint64_t (*calls)(int32_t kind);
    int32_t (*fired)();
    int32_t (*reportedCode)();
    int64_t (*live)();
    const char* (*failedFunction)();
};
// The value also travels as a number on a child's command line.
enum FaultKind { allocations = 1, variantOperations = 2 };

} // namespace host
