// Filter instances transforming large frames on threads of their own at once, all
// sharing the module's worker threads: every frame must come out as it does when the
// instance runs alone, and every thread must get through its frames.
#include "filters/perspective/perspective_distortion.h"
#include "filters/vignetting/vignetting.h"
#include "framework/media_formats.h"
#include "module/filter_factory.h"
#include "tests/stress/stress_support.h"
#include "tests/support/test_filter.h"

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
    const char* label;
    std::function<Tarnix::IFrameFilter*()> make;
    stress::FrameShape shape;
};

const Instance instances[] = {
    {"PerspectiveDistortion RGB32", [] { return newFilterObject<PerspectiveDistortion>(); }, {media::RGB32, 800, 680}},
    {"PerspectiveDistortion Y800", [] { return newFilterObject<PerspectiveDistortion>(); }, {media::Y800, 1024, 600}},
    {"Vignetting RGB24", [] { return newFilterObject<Vignetting>(); }, {media::RGB24, 960, 600}},
    {"Vignetting Y16", [] { return newFilterObject<Vignetting>(); }, {media::Y16, 1000, 540}},
};

void setStrength(Tarnix::IFrameFilter& filter, int32_t strength)
{
    void* face = nullptr;
    ASSERT_EQ(filter.QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = strength;
    static_cast<Tarnix::IParameterCtrl*>(face)->setParameter(WSTR("Strength"), &value); // Vignetting: no such name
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
        setStrength(*alone, 48);
        auto source = patternFrame(instance.shape.subtype, instance.shape.width, instance.shape.height);
        expected.push_back(transformed(*alone, source));
        ASSERT_FALSE(expected.back().empty()) << instance.label;
    }

    const stress::Bound bound(std::chrono::milliseconds(1500), 40);
    stress::StartLine start(int(std::size(instances)));
    std::vector<std::atomic<long>> frames(std::size(instances));
    std::vector<std::atomic<long>> wrong(std::size(instances));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(instances); ++i)
        threads.emplace_back([&, i] {
            Filter filter(instances[i].make());
            setStrength(*filter, 48);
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
    for (size_t i = 0; i < std::size(instances); ++i) {
        EXPECT_GT(frames[i].load(), 0) << instances[i].label;
        EXPECT_EQ(wrong[i].load(), 0) << instances[i].label << ": frames unlike the instance's alone";
    }
}

} // namespace
