// The module's only export.
#include "module/filter_registration.h"
#include "module/host_facing_factory.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> filtersRegistered{false};
std::mutex registrationMutex;

} // namespace

PRISMEND_EXPORT Tarnix::IFilterFactory* getFilterFactory()
{
    return Tarnix::atHostBoundary([]() -> Tarnix::IFilterFactory* {
        // Built once; destroyed by the run time's exit list at unload.
        static Tarnix::HostFacingFactory factory;
        if (!filtersRegistered.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> guard(registrationMutex);
            if (!filtersRegistered.load(std::memory_order_relaxed)) {
                registerModuleFilters(factory); // an exception leaves the flag false: the next call retries
                filtersRegistered.store(true, std::memory_order_release);
            }
        }
        return &factory;
    });
}
