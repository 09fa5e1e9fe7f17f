// Many threads make the first getFilterFactory call of a freshly loaded module at the
// same moment. The module is loaded and unloaded once per round, so that every round
// starts from a module that has never built its factory.
#include "contract/filter_factory.h"
#include "filters/module_filter_rows.h"
#include "tests/stress/stress_support.h"
#include "tests/support/loaded_module.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// What one thread saw of the factory right after its first call.
struct FirstCall {
    Tarnix::IFilterFactory* factory = nullptr;
    // describeFilter for every entry of the module's list and one more
    bool described[module_filters::count + 1] = {};
    WString names[module_filters::count];
    bool instancesMade = false;
    bool instancesReleased = false;
};

FirstCall callFirst(LoadedModule::FactoryEntry entry, stress::StartLine& start)
{
    FirstCall seen;
    start.arriveAndWait();
    seen.factory = entry();
    Tarnix::FilterDescriptor descriptor{};
    for (uint32_t index = 0; index <= module_filters::count; ++index) {
        seen.described[index] = seen.factory->describeFilter(index, &descriptor);
        if (index < module_filters::count && seen.described[index])
            seen.names[index] = textOf(descriptor.name, std::size(descriptor.name));
    }
    Tarnix::IFrameFilter* filters[module_filters::count];
    seen.instancesMade = true;
    for (int i = 0; i < module_filters::count; ++i) {
        filters[i] = seen.factory->newFilterInstance(seen.names[i].c_str());
        seen.instancesMade = seen.instancesMade && filters[i] && (i == 0 || filters[i] != filters[i - 1]);
    }
    seen.instancesReleased = true;
    for (Tarnix::IFrameFilter* filter : filters)
        if (filter && filter->Release() != 0)
            seen.instancesReleased = false;
    return seen;
}

} // namespace

TEST(FactoryFirstCall, ConcurrentFirstCallersAllGetTheOneCompleteFactory)
{
    constexpr int threads = 16;
    const stress::Bound bound(std::chrono::milliseconds(1500), 20);

    inRoundsOnAFreshModule(bound, [&](LoadedModule& module) {
        const LoadedModule::FactoryEntry entry = module.entry();

        stress::StartLine start(threads);
        std::vector<FirstCall> seen(threads);
        std::vector<std::thread> callers;
        for (int i = 0; i < threads; ++i)
            callers.emplace_back([&, i] { seen[i] = callFirst(entry, start); });
        for (std::thread& caller : callers)
            caller.join();

        Tarnix::IFilterFactory* const factory = entry();
        for (int i = 0; i < threads; ++i) {
            SCOPED_TRACE("thread " + std::to_string(i));
            EXPECT_EQ(seen[i].factory, factory);
            for (int f = 0; f < module_filters::count; ++f) {
                EXPECT_TRUE(seen[i].described[f]) << "every filter of the list is registered: " << f;
                EXPECT_FALSE(seen[i].names[f].empty());
                EXPECT_TRUE(f == 0 || seen[i].names[f] != seen[i].names[f - 1]);
                EXPECT_EQ(seen[i].names[f], seen[0].names[f]);
            }
            EXPECT_FALSE(seen[i].described[module_filters::count]) << "and nothing else";
            EXPECT_TRUE(seen[i].instancesMade) << "each name makes a new filter";
            EXPECT_TRUE(seen[i].instancesReleased) << "each new filter has one reference";
        }
    });
}
