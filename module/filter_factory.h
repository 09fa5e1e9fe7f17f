// The module's factory behind IFilterFactory, and its registry of filters keyed by
// display name.
#pragma once

#include "contract/filter_factory.h"
#include "contract/smart_ptr.h"
#include "module/host_facing_filter.h"

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string_view>

namespace Tarnix {

class CFilterFactory : public IFilterFactory {
public:
    class FilterItemBase {
    public:
        virtual ~FilterItemBase() = default;
        virtual IFrameFilter* newInstance() = 0;
        virtual void describe(FilterDescriptor& out) = 0;
    };

    template <class T>
    class FilterItem final : public FilterItemBase {
    public:
        // A new object on zero-filled memory, handed out with its count of 1.
        IFrameFilter* newInstance() override
        {
            void* memory = ::operator new(sizeof(T));
            std::memset(memory, 0, sizeof(T));
            try {
                return static_cast<IFrameFilter*>(new (memory) T());
            } catch (...) {
                ::operator delete(memory);
                throw;
            }
        }
        void describe(FilterDescriptor& out) override { out = T::staticDescriptor(); }
    };

    CFilterFactory() = default;
    CFilterFactory(const CFilterFactory&) = delete;
    CFilterFactory& operator=(const CFilterFactory&) = delete;
    ~CFilterFactory() = default;

    // The factory lives in static storage and is destroyed only at unload; through
    // this slot it releases its entries but keeps its (static) memory.
    void* scalarDeletingDestructor(unsigned int flags) override;
    bool describeFilter(uint32_t index, FilterDescriptor* out) override;
    IFrameFilter* newFilterInstance(const WCHAR* name) override;
    int32_t getFactoryStatus() override;

    // Enters T under the name of its descriptor; an entry of that name is replaced.
    // Its objects are T as the host sees it (HostFacingFilter).
    template <class T>
    void registerFilter()
    {
        const FilterDescriptor descriptor = T::staticDescriptor();
        smart_ptr<FilterItemBase> item(new FilterItem<HostFacingFilter<T>>());
        const WString key(descriptor.name, nameLength(descriptor));
        auto entry = filtersByName.try_emplace(key).first;
        entry->second = std::move(item);
    }

    size_t size() const { return filtersByName.size(); }

private:
    static size_t nameLength(const FilterDescriptor& descriptor);

    std::map<WString, smart_ptr<FilterItemBase>, std::less<>> filtersByName;
};

} // namespace Tarnix
