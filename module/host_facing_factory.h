// The factory as the host sees it: every slot runs at the host boundary.
#pragma once

#include "module/host_boundary.h"
#include "module/filter_factory.h"

namespace Tarnix {

// Each override names CFilterFactory explicitly: an unqualified call would dispatch to the
// override again and recurse without end. The class adds no state, so registration works on it as
// on its base.
class HostFacingFactory final : public CFilterFactory {
public:
    void* scalarDeletingDestructor(unsigned int flags) override
    {
        return atHostBoundary([&] { return CFilterFactory::scalarDeletingDestructor(flags); });
    }
    bool describeFilter(uint32_t index, FilterDescriptor* out) override
    {
        return atHostBoundary([&] { return CFilterFactory::describeFilter(index, out); });
    }
    IFrameFilter* newFilterInstance(const WCHAR* name) override
    {
        // An exception from a filter's constructor arrives here after newInstance has freed the
        // object's memory.
        return atHostBoundary([&] { return CFilterFactory::newFilterInstance(name); });
    }
    int32_t getFactoryStatus() override
    {
        return atHostBoundary([&] { return CFilterFactory::getFactoryStatus(); });
    }
};

} // namespace Tarnix
