// The module's life in a host that runs for days: filters created and destroyed
// over and over, frames of changing sizes, and the module unloaded after the last
// Release and loaded again. After each unload the module must be gone from the
// process, and (natively, where the test counts the allocations) nothing that it
// allocated may be left: not the factory, its registry, nor the exponent table.
// Run under LeakSanitizer and valgrind as well.
#include "contract/filter_factory.h"
#include "contract/frame_filter.h"
#include "contract/parameter_ctrl.h"
#include "filters/module_filter_rows.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "platform/process_threads.h"
#include "platform/thread.h"
#include "tests/support/loaded_module.h"
#include "tests/support/text.h"
#include "tests/support/variants.h"
#ifdef PRISMEND_COUNTED_ALLOCATIONS
#include "tests/support/counting_allocator.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t liveAllocations()
{
#ifdef PRISMEND_COUNTED_ALLOCATIONS
    return counting_allocator::liveAllocations();
#else
    return 0;
#endif
}

const Tarnix::FrameFormat frameSizes[] = {
    {media::Y800, 64, 48, 0}, {media::RGB24, 17, 5, 0}, {media::Y16, 33, 20, 0},
    {media::RGB32, 8, 8, 0},  {media::RGB24, 4, 4, 0},  {media::Y800, 1, 1, 0},
};

std::vector<WString> filterNames(Tarnix::IFilterFactory& factory)
{
    std::vector<WString> names;
    Tarnix::FilterDescriptor descriptor;
    for (uint32_t index = 0; factory.describeFilter(index, &descriptor); ++index)
        names.push_back(textOf(descriptor.name, std::size(descriptor.name)));
    return names;
}

// A name of the other filter answers 1001.
void write(Tarnix::IParameterCtrl& params, const WCHAR* name, VARTYPE type, double number)
{
    if (type == VT_I4)
        setLong(params, name, int32_t(number));
    else
        setFloat(params, name, float(number));
}

// One filter through frames of every size, with parameters written between them.
void exercise(Tarnix::IFrameFilter& filter, int round)
{
    void* face = nullptr;
    ASSERT_EQ(filter.QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
    auto& params = *static_cast<Tarnix::IParameterCtrl*>(face);
    for (const Tarnix::FrameFormat& size : frameSizes) {
        params.lock();
        write(params, WSTR("Strength"), VT_I4, (round % 5) * 10 - 20);
        write(params, WSTR("XOffset"), VT_R4, (round % 3) * 0.1 - 0.1);
        write(params, WSTR("Amount"), VT_R4, (round % 4) * 0.25);
        write(params, WSTR("Power"), VT_R4, 0.5 + (round % 3) * 0.5);
        params.unlock();
        auto source = ombrel::HostFrameBuffer::make(size.subtype, size.width, size.height);
        auto destination = ombrel::HostFrameBuffer::make(size.subtype, size.width, size.height);
        for (size_t i = 0; i < source.bytes().size(); ++i)
            source.bytes()[i] = uint8_t(i * 13 + round);
        const HRESULT result = filter.TransformFrame(&source, &destination);
        EXPECT_TRUE(result == S_OK || result == S_FALSE) << size.width << " x " << size.height;
    }
    WCHAR* text = nullptr;
    ASSERT_EQ(params.getSettingsText(&text), Tarnix::PARAM_OK);
    EXPECT_EQ(params.setSettingsText(text), Tarnix::PARAM_OK);
    CoTaskMemFree(text);
}

TEST(Unload, NothingOfTheModuleStaysAfterTheLastReleaseAndTheUnload)
{
    ASSERT_FALSE(LoadedModule::isLoaded());
    const int64_t liveBefore = liveAllocations();
    for (int load = 0; load < 3; ++load) {
        {
            LoadedModule module;
            ASSERT_TRUE(opened(module));
            Tarnix::IFilterFactory* factory = module.factory();
            ASSERT_NE(factory, nullptr);
            const std::vector<WString> names = filterNames(*factory);
            ASSERT_EQ(names.size(), size_t(module_filters::count));
            for (int round = 0; round < 20; ++round) {
                std::vector<Tarnix::IFrameFilter*> filters;
                for (const WString& name : names)
                    for (int copies = 0; copies < 2; ++copies) {
                        filters.push_back(factory->newFilterInstance(name.c_str()));
                        ASSERT_NE(filters.back(), nullptr);
                    }
                for (Tarnix::IFrameFilter* filter : filters)
                    exercise(*filter, round);
                for (Tarnix::IFrameFilter* filter : filters) {
                    EXPECT_EQ(filter->AddRef(), 2u);
                    EXPECT_EQ(filter->Release(), 1u);
                    EXPECT_EQ(filter->Release(), 0u);
                }
            }
            EXPECT_TRUE(LoadedModule::isLoaded());
            module.unload();
        }
        EXPECT_FALSE(LoadedModule::isLoaded()) << "load " << load << ": the module stays mapped after the unload";
        EXPECT_EQ(liveAllocations(), liveBefore)
            << "load " << load << ": allocations of the module left after the unload";
    }
}

// The system's count of the process's threads once it settles: a thread shows in it a
// moment after it starts and (under Wine, or a loaded machine) leaves it a moment after
// it is joined, so a count taken before may still hold one that was ending.
// The bound only ends a failing wait, far beyond any loaded machine's moment.
template <class Settled>
int threadsOnceSettled(Settled settled)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int count = processThreadCount();
    while (!settled(count) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = processThreadCount();
    }
    return count;
}

// Frames large enough for both filters to split them over the module's worker
// threads: the workers start with the first such frame, and the last Release of a
// filter joins them, so that neither a thread nor its memory outlives the filters.
TEST(Unload, NoWorkerThreadOutlivesTheLastFilter)
{
    ASSERT_FALSE(LoadedModule::isLoaded());
    // A thread of the test's own first, so that a helper thread that a run time starts
    // with the first thread of the process (ThreadSanitizer's) is counted before.
    std::thread([] {}).join();
    const int64_t liveBefore = liveAllocations();
    const int threadsBefore = processThreadCount();
    ASSERT_GT(threadsBefore, 0);
    const bool poolExpected = platform::usableProcessorCount() > 1;
    for (int load = 0; load < 2; ++load) {
        {
            LoadedModule module;
            ASSERT_TRUE(module.isOpen()) << module.lastError();
            Tarnix::IFilterFactory* factory = module.factory();
            ASSERT_NE(factory, nullptr);
            for (int round = 0; round < 3; ++round) {
                std::vector<Tarnix::IFrameFilter*> filters;
                for (const WString& name : filterNames(*factory))
                    filters.push_back(factory->newFilterInstance(name.c_str()));
                for (Tarnix::IFrameFilter* filter : filters) {
                    ASSERT_NE(filter, nullptr);
                    void* face = nullptr;
                    ASSERT_EQ(filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
                    write(*static_cast<Tarnix::IParameterCtrl*>(face), WSTR("Strength"), VT_I4, 48);
                    auto source = ombrel::HostFrameBuffer::make(media::RGB32, 800, 680);
                    auto destination = ombrel::HostFrameBuffer::make(media::RGB32, 800, 680);
                    EXPECT_EQ(filter->TransformFrame(&source, &destination), S_OK);
                }
                if (poolExpected) {
                    EXPECT_GT(threadsOnceSettled([&](int count) { return count > threadsBefore; }), threadsBefore)
                        << "load " << load << ", round " << round << ": no worker threads while the filters live";
                }
                // The filters released first leave the workers to the last.
                for (size_t f = 0; f + 1 < filters.size(); ++f)
                    EXPECT_EQ(filters[f]->Release(), 0u);
                auto source = ombrel::HostFrameBuffer::make(media::Y800, 1024, 768);
                auto destination = ombrel::HostFrameBuffer::make(media::Y800, 1024, 768);
                EXPECT_EQ(filters.back()->TransformFrame(&source, &destination), S_OK);
                EXPECT_EQ(filters.back()->Release(), 0u);
                EXPECT_LE(threadsOnceSettled([&](int count) { return count <= threadsBefore; }), threadsBefore)
                    << "load " << load << ", round " << round << ": threads left after the last Release";
            }
            module.unload();
        }
        EXPECT_FALSE(LoadedModule::isLoaded()) << "load " << load;
        EXPECT_LE(threadsOnceSettled([&](int count) { return count <= threadsBefore; }), threadsBefore)
            << "load " << load << ": threads left after the unload";
        EXPECT_EQ(liveAllocations(), liveBefore)
            << "load " << load << ": allocations of the module left after the unload";
    }
}

// A host that unloads the module while a filter still lives, without its last Release,
// must not leave the workers idling in unmapped code (the process would crash at exit):
// the module stays loaded while its pool lives. Loaded again it is the same module, the
// filter's last Release joins the workers, and the next unload takes the module away.
TEST(Unload, AnUnloadBeforeTheLastReleaseKeepsTheModuleWhileItsWorkersLive)
{
    ASSERT_FALSE(LoadedModule::isLoaded());
    std::thread([] {}).join();
    const int threadsBefore = processThreadCount();
    ASSERT_GT(threadsBefore, 0);
    const bool poolExpected = platform::usableProcessorCount() > 1;
    Tarnix::IFrameFilter* filter = nullptr;
    {
        LoadedModule module;
        ASSERT_TRUE(opened(module));
        Tarnix::IFilterFactory* factory = module.factory();
        ASSERT_NE(factory, nullptr);
        filter = factory->newFilterInstance(filterNames(*factory).front().c_str());
        ASSERT_NE(filter, nullptr);
        void* face = nullptr;
        ASSERT_EQ(filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
        write(*static_cast<Tarnix::IParameterCtrl*>(face), WSTR("Strength"), VT_I4, 48);
        auto source = ombrel::HostFrameBuffer::make(media::RGB32, 800, 680);
        auto destination = ombrel::HostFrameBuffer::make(media::RGB32, 800, 680);
        EXPECT_EQ(filter->TransformFrame(&source, &destination), S_OK);
        if (poolExpected) {
            EXPECT_GT(threadsOnceSettled([&](int count) { return count > threadsBefore; }), threadsBefore)
                << "no worker threads while the filter lives";
        }
        module.unload();
    }
    ASSERT_TRUE(LoadedModule::isLoaded()) << "the module was unloaded under its pool";
    {
        LoadedModule again;
        ASSERT_TRUE(opened(again));
        auto source = ombrel::HostFrameBuffer::make(media::Y800, 1024, 768);
        auto destination = ombrel::HostFrameBuffer::make(media::Y800, 1024, 768);
        EXPECT_EQ(filter->TransformFrame(&source, &destination), S_OK) << "the filter after the early unload";
        EXPECT_EQ(filter->Release(), 0u);
        EXPECT_LE(threadsOnceSettled([&](int count) { return count <= threadsBefore; }), threadsBefore)
            << "threads left after the last Release";
        EXPECT_TRUE(LoadedModule::isLoaded()) << "the second load holds the module";
        again.unload();
    }
    EXPECT_FALSE(LoadedModule::isLoaded()) << "the module stays mapped after the last Release and unload";
}

} // namespace
