// The framework templates that every filter class T derives from: reference
// counting, interface queries, the instance's descriptor and the parameter registry.
// T overrides transform, getInputTypes and getOutputTypes and offers a static
// staticDescriptor(); T is always the most derived class.
#pragma once

#include "contract/frame_filter.h"
#include "params/parameter_registry.h"

#include <atomic>
#include <new>

namespace Tarnix {

template <class T>
class FrameFilterImpl_param_ : public IFrameFilter, public ParameterRegistry<T> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (id == IID_IParameterCtrl) {
            *out = static_cast<IParameterCtrl*>(this); // no reference: the face lives on the primary one
            return S_OK;
        }
        if (id == IID_IUnknownValue) {
            *out = static_cast<IFrameFilter*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(refCount.fetch_add(1, std::memory_order_relaxed) + 1); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const int32_t count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            scalarDeletingDestructor(1);
        return ULONG(count);
    }

    // The destructor slot of both faces: destroys the whole object, and frees its
    // memory (from FilterItem's operator new) when bit 0 of flags is set.
    void* scalarDeletingDestructor(unsigned int flags) override
    {
        T* self = static_cast<T*>(this);
        self->~T();
        if (flags & 1)
            ::operator delete(static_cast<void*>(self));
        return self;
    }

    void getDescriptor(FilterDescriptor* out) override
    {
        if (!out)
            return;
        *out = T::staticDescriptor();
        const size_t length = std::min(modulePath.size(), std::size(out->modulePath) - 1);
        std::copy_n(modulePath.data(), length, out->modulePath);
        out->modulePath[length] = 0;
    }

    void setModulePath(const WCHAR* path) override { modulePath = path ? WString(path) : WString(); }

protected:
    FrameFilterImpl_param_() = default;
    ~FrameFilterImpl_param_() = default;

private:
    std::atomic<int32_t> refCount{1};
    WString modulePath;
};

template <class T>
class FrameFilterImpl : public FrameFilterImpl_param_<T> {
protected:
    FrameFilterImpl() = default;
    ~FrameFilterImpl() = default;

    // The setter of every range companion: accepts the write and changes nothing.
    int32_t setIgnored(int32_t) { return 0; }
    int32_t setIgnored(float) { return 0; }
};

} // namespace Tarnix
