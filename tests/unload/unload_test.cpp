// The module's life in a host that runs for days: filters created and destroyed
// over and over, frames of changing sizes, and the module unloaded after the last
// Release and loaded again. After each unload the module must be gone from the
// process, and (natively, where the test counts the allocations) nothing that it
// allocated may be left: not the factory, its registry, nor the exponent table.
// Run under LeakSanitizer and valgrind as well.
#include "contract/filter_factory.h"
#include "contract/frame_filter.h"
#include "contract/parameter_ctrl.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/loaded_module.h"
#include "tests/support/text.h"
#include "tests/support/variants.h"
#ifdef PRISMEND_COUNTED_ALLOCATIONS
#include "tests/support/counting_allocator.h"
#endif

#include <gtest/gtest.h>

#include <string>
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
            ASSERT_EQ(names.size(), 2u);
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

} // namespace
