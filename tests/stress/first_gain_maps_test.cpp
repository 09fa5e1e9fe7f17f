// Several Vignetting filters on different threads build their first gain maps at the
// same moment, all waiting on the one exponent table of the module. The module is
// loaded afresh for every round, so each round starts without the table.
#include "contract/filter_factory.h"
#include "contract/parameter_ctrl.h"
#include "framework/media_formats.h"
#include "tests/stress/stress_support.h"
#include "tests/support/loaded_module.h"
#include "tests/support/variants.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const stress::FrameShape shape{media::RGB24, 32, 24};

// Amount and Power of each thread's filter: each Power reads another exponent column.
struct Setting {
    float amount, power;
};
const Setting settings[] = {{0.5f, 1.0f}, {0.9f, 0.3f}, {0.7f, 1.9f}, {0.3f, 0.55f}, {0.95f, 1.4f}, {0.6f, 0.12f}};

Tarnix::IFrameFilter* newVignetting(Tarnix::IFilterFactory& factory, const Setting& setting)
{
    Tarnix::IFrameFilter* filter = factory.newFilterInstance(WSTR("Vignetting"));
    if (!filter)
        return nullptr;
    void* face = nullptr;
    filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face);
    auto* parameters = static_cast<Tarnix::IParameterCtrl*>(face);
    setFloat(*parameters, WSTR("Amount"), setting.amount);
    setFloat(*parameters, WSTR("Power"), setting.power);
    return filter;
}

std::vector<uint8_t> firstFrame(Tarnix::IFrameFilter& filter)
{
    ombrel::HostFrameBuffer source = patternFrame(shape.subtype, shape.width, shape.height);
    ombrel::HostFrameBuffer destination = ombrel::HostFrameBuffer::make(shape.subtype, shape.width, shape.height);
    if (filter.TransformFrame(&source, &destination) != S_OK)
        return {};
    return destination.bytes();
}

} // namespace

TEST(FirstGainMaps, FiltersOnManyThreadsShareOneCompleteExponentTable)
{
    constexpr size_t threads = std::size(settings);
    const stress::Bound bound(std::chrono::milliseconds(1000), 10);

    inRoundsOnAFreshModule(bound, [&](LoadedModule& module) {
        Tarnix::IFilterFactory& factory = *module.factory();

        std::vector<Tarnix::IFrameFilter*> filters;
        for (const Setting& setting : settings) {
            filters.push_back(newVignetting(factory, setting));
            ASSERT_NE(filters.back(), nullptr);
        }
        stress::StartLine start{int(threads)};
        std::vector<std::vector<uint8_t>> outputs(threads);
        std::vector<std::thread> workers;
        for (size_t i = 0; i < threads; ++i)
            workers.emplace_back([&, i] {
                start.arriveAndWait();
                outputs[i] = firstFrame(*filters[i]);
            });
        for (std::thread& worker : workers)
            worker.join();

        // With the table complete, a filter made afterwards gives the frame it should.
        for (size_t i = 0; i < threads; ++i) {
            Tarnix::IFrameFilter* reference = newVignetting(factory, settings[i]);
            ASSERT_NE(reference, nullptr);
            EXPECT_FALSE(outputs[i].empty());
            EXPECT_EQ(outputs[i], firstFrame(*reference))
                << "Amount " << settings[i].amount << ", Power " << settings[i].power;
            reference->Release();
            filters[i]->Release();
        }
    });
}
