// Many threads make the first getFilterFactory call of a freshly loaded module at the
// same moment. The module is loaded and unloaded once per round, so that every round
// starts from a module that has never built its factory.
#include "contract/filter_factory.h"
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
    bool described[3] = {};
    WString names[2];
    bool instancesMade = false;
    bool instancesReleased = false;
};

FirstCall callFirst(LoadedModule::FactoryEntry entry, stress::StartLine& start)
{
    FirstCall seen;
    start.arriveAndWait();
    seen.factory = entry();
    Tarnix::FilterDescriptor descriptor{};
    for (uint32_t index = 0; index < 3; ++index) {
        seen.described[index] = seen.factory->describeFilter(index, &descriptor);
        if (index < 2 && seen.described[index])
            seen.names[index] = textOf(descriptor.name, std::size(descriptor.name));
    }
    Tarnix::IFrameFilter* filters[2] = {seen.factory->newFilterInstance(seen.names[0].c_str()),
                                        seen.factory->newFilterInstance(seen.names[1].c_str())};
    seen.instancesMade = filters[0] && filters[1] && filters[0] != filters[1];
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
            EXPECT_TRUE(seen[i].described[0] && seen[i].described[1]) << "both filters are registered";
            EXPECT_FALSE(seen[i].described[2]) << "and nothing else";
            EXPECT_FALSE(seen[i].names[0].empty());
            EXPECT_NE(seen[i].names[0], seen[i].names[1]);
            EXPECT_EQ(seen[i].names[0], seen[0].names[0]);
            EXPECT_EQ(seen[i].names[1], seen[0].names[1]);
            EXPECT_TRUE(seen[i].instancesMade) << "each name makes a new filter";
            EXPECT_TRUE(seen[i].instancesReleased) << "each new filter has one reference";
        }
    });
}
