// A Windows host that loads and unloads the module over and over (plug-in scans,
// reconfiguration) must get its heap back: the busy bytes of every heap of the
// process, walked with HeapWalk, are the same before the first LoadLibrary and
// after the last FreeLibrary.
#include "contract/filter_factory.h"
#include "contract/frame_filter.h"
#include "contract/parameter_ctrl.h"
#include "framework/media_formats.h"
#include "platform/process_threads.h"
#include "platform/thread.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/loaded_module.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

struct HeapUse {
    int64_t bytes = 0;
    int64_t blocks = 0;
};

// Allocates nothing itself, so the walk does not disturb what it measures.
HeapUse busyHeapBytes()
{
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    HeapUse use;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                use.bytes += entry.cbData;
                ++use.blocks;
            }
        HeapUnlock(heaps[i]);
    }
    return use;
}

// Whether the process comes to have more threads than `before`: Wine shows a thread's
// start a moment late. The bound only ends a failing wait, far beyond any loaded
// machine's moment.
bool threadsRiseAbove(int before)
{
    const ULONGLONG limit = GetTickCount64() + 120000;
    while (processThreadCount() <= before) {
        if (GetTickCount64() > limit)
            return false;
        Sleep(1);
    }
    return true;
}

// One load of the module as a host uses it: both filters created, one frame each,
// a parameter written and the settings text read, everything released, unloaded.
// With checkWorkers, each filter's frame must have started worker threads.
void loadUseUnload(bool checkWorkers = false)
{
    const int threadsBefore = checkWorkers ? processThreadCount() : 0;
    LoadedModule module;
    ASSERT_TRUE(opened(module));
    Tarnix::IFilterFactory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    Tarnix::FilterDescriptor descriptor;
    for (uint32_t index = 0; factory->describeFilter(index, &descriptor); ++index) {
        Tarnix::IFrameFilter* filter = factory->newFilterInstance(descriptor.name);
        ASSERT_NE(filter, nullptr);
        void* face = nullptr;
        ASSERT_EQ(filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
        auto& params = *static_cast<Tarnix::IParameterCtrl*>(face);
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_I4;
        V_I4(&value) = -20;
        params.setParameter(L"Strength", &value); // only the perspective filter has it
        // Large enough for both filters' frames and tables to be split into row bands
        // on worker threads.
        auto source = ombrel::HostFrameBuffer::make(media::RGB24, 1280, 720);
        auto destination = ombrel::HostFrameBuffer::make(media::RGB24, 1280, 720);
        EXPECT_EQ(filter->TransformFrame(&source, &destination), S_OK);
        if (checkWorkers) {
            EXPECT_TRUE(threadsRiseAbove(threadsBefore))
                << "no worker threads for a frame of the filter at index " << index;
        }
        WCHAR* text = nullptr;
        ASSERT_EQ(params.getSettingsText(&text), Tarnix::PARAM_OK);
        CoTaskMemFree(text);
        EXPECT_EQ(filter->Release(), 0u);
    }
    module.unload();
}

TEST(HeapUnload, EveryLoadLeavesTheProcessHeapAsItFoundIt)
{
    ASSERT_FALSE(LoadedModule::isLoaded());
    // The first load lets the system DLLs set up what they keep for the process once
    // (a few bytes under Wine); every load of the module starts afresh, so whatever
    // it leaves would show in each of the cycles after it.
    const HeapUse initial = busyHeapBytes();
    loadUseUnload(platform::usableProcessorCount() > 1);
    constexpr int cycles = 100;
    const HeapUse before = busyHeapBytes();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        loadUseUnload();
        ASSERT_FALSE(LoadedModule::isLoaded()) << "cycle " << cycle;
    }
    const HeapUse after = busyHeapBytes();
    std::printf("heap after the first cycle: %+lld bytes; after %d more: %+lld bytes in %+lld blocks\n",
                static_cast<long long>(before.bytes - initial.bytes), cycles,
                static_cast<long long>(after.bytes - before.bytes),
                static_cast<long long>(after.blocks - before.blocks));
    EXPECT_EQ(after.bytes - before.bytes, 0) << "bytes left by " << cycles << " load/use/unload cycles";
}

} // namespace
