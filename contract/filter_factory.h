// The factory interface the host receives from getFilterFactory, in its slot order.
#pragma once

#include "contract/filter_descriptor.h"
#include "contract/frame_filter.h"

namespace Tarnix {

class IFilterFactory {
public:
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;         // 0
    virtual bool describeFilter(uint32_t index, FilterDescriptor* out) = 0; // 1
    virtual IFrameFilter* newFilterInstance(const WCHAR* name) = 0;         // 2
    virtual int32_t getFactoryStatus() = 0;                                 // 3
};

} // namespace Tarnix
