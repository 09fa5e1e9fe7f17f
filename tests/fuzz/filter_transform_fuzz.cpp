// TransformFrame of one instance of any filter of the module's list, the first byte
// choosing which, over a sequence of parameter writes and frames of fuzzed formats,
// sizes and buffer sizes: the checks that hold for every filter (fuzz_driver.h).

#include "tests/support/fuzz_driver.h"
#include "tests/support/tested_filters.h"

namespace {

template <class Filter>
void noOwnCheck(const FramePairRecipe&, Filter&, ombrel::HostFrameBuffer&, ombrel::HostFrameBuffer&,
                ombrel::HostFrameBuffer&)
{
}

template <class... Filters>
void runOne(size_t index, const uint8_t* data, size_t size, FilterList<Filters...>)
{
    size_t at = 0;
    ((at++ == index ? FilterFuzz<Filters>{noOwnCheck<Filters>}.run(data, size) : void()), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    runOne(data[0] % size_t(module_filters::count), data + 1, size - 1, ModuleFilters{});
    return 0;
}
