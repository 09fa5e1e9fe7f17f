// Filter instances transforming large frames on threads of their own at once, all
// sharing the module's worker threads: every frame must come out as it does when the
// instance runs alone, and every thread must get through its frames.
#include "framework/media_formats.h"
#include "module/filter_factory.h"
#include "tests/stress/stress_support.h"
#include "tests/support/tested_filters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FilterDeleter {
    void operator()(Tarnix::IFrameFilter* filter) const { filter->Release(); }
};
using Filter = std::unique_ptr<Tarnix::IFrameFilter, FilterDeleter>;

struct Instance {
    std::string label;
    Tarnix::IFrameFilter* (*make)();
    stress::FrameShape shape;
};

// Two instances of every filter of the module's list, each with large frames of its own.
std::vector<Instance> makeInstances()
{
    std::vector<Instance> instances;
    for (const TestedFilter& filter : testedFilters()) {
        const auto add = [&](const char* format, stress::FrameShape shape) {
            instances.push_back({filter.name() + " " + format, filter.create, shape});
        };
        if (filter.name() == "PerspectiveDistortion") {
            add("RGB32", {media::RGB32, 800, 680});
            add("Y800", {media::Y800, 1024, 600});
        } else if (filter.name() == "Vignetting") {
            add("RGB24", {media::RGB24, 960, 600});
            add("Y16", {media::Y16, 1000, 540});
        } else {
            add("RGB24", {media::RGB24, 960, 600});
            add("Y800", {media::Y800, 1024, 600});
        }
    }
    return instances;
}
const std::vector<Instance> instances = makeInstances();

// PerspectiveDistortion's Strength 0 would copy the frames; the other filters take
// values within their ranges, and Vignetting keeps its defaults.
void prepare(const Instance& instance, Tarnix::IFrameFilter& filter)
{
    Tarnix::IParameterCtrl& parameters = parametersOf(filter);
    if (instance.label.starts_with("PerspectiveDistortion "))
        setLong(parameters, WSTR("Strength"), 48);
    else if (!instance.label.starts_with("Vignetting "))
        write(parameters, rangeSettings(parameters, 0.75f));
}

std::vector<uint8_t> transformed(Tarnix::IFrameFilter& filter, ombrel::HostFrameBuffer& source)
{
    auto destination =
        ombrel::HostFrameBuffer::make(source.format()->subtype, source.format()->width, source.format()->height);
    if (filter.TransformFrame(&source, &destination) != S_OK)
        return {};
    return destination.bytes();
}

TEST(ParallelInstances, EachFrameAsAloneAndEveryThreadGetsThrough)
{
    std::vector<std::vector<uint8_t>> expected;
    for (const Instance& instance : instances) {
        Filter alone(instance.make());
        prepare(instance, *alone);
        auto source = patternFrame(instance.shape.subtype, instance.shape.width, instance.shape.height);
        expected.push_back(transformed(*alone, source));
        ASSERT_FALSE(expected.back().empty()) << instance.label;
    }

    const stress::Bound bound(std::chrono::milliseconds(1500), 40);
    stress::StartLine start(int(instances.size()));
    std::vector<std::atomic<long>> frames(instances.size());
    std::vector<std::atomic<long>> wrong(instances.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < instances.size(); ++i)
        threads.emplace_back([&, i] {
            Filter filter(instances[i].make());
            prepare(instances[i], *filter);
            auto source = patternFrame(instances[i].shape.subtype, instances[i].shape.width, instances[i].shape.height);
            start.arriveAndWait();
            for (long round = 0; bound.goOn(round); ++round) {
                if (transformed(*filter, source) != expected[i])
                    ++wrong[i];
                ++frames[i];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < instances.size(); ++i) {
        EXPECT_GT(frames[i].load(), 0) << instances[i].label;
        EXPECT_EQ(wrong[i].load(), 0) << instances[i].label << ": frames unlike the instance's alone";
    }
}

} // namespace
