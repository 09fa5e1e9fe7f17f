// The framework templates that every filter class T derives from: reference
// counting, interface queries, the instance's descriptor and the parameter registry.
// T overrides transform, getInputTypes and getOutputTypes and offers a static
// staticDescriptor(). The factory hands out an object of a class derived from T
// that adds no fields (module/host_facing_filter.h).
#pragma once

#include "contract/frame_filter.h"
#include "params/parameter_registry.h"

#include <atomic>
#include <new>
#include <type_traits>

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
        // T is the most derived class here; a class derived from T replaces this slot.
        T* self = static_cast<T*>(this);
        self->T::~T();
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

// The published range of a parameter: its "_Min" and "_Max" companions.
template <class V>
struct ParameterRange {
    V min, max;
};

template <class Pointer>
struct FieldOf;
template <class C, class V>
struct FieldOf<V C::*> {
    using type = V;
};
// The type of the field that a pointer to a data member names.
template <auto Field>
using FieldType = typename FieldOf<decltype(Field)>::type;

// A filter's constructor registers its parameters (addLongParameter, addFloatParameter,
// addRangeParameters) in the order that getParameterInfo enumerates them and the
// settings text writes them: the order its hosts know, so each filter keeps its own.
template <class T>
class FrameFilterImpl : public FrameFilterImpl_param_<T> {
protected:
    FrameFilterImpl() = default;
    ~FrameFilterImpl() = default;

    // The getter of a parameter held in a field of T, as &T::getField<&T::field>.
    template <auto Field>
    int32_t getField(FieldType<Field>* value)
    {
        *value = static_cast<T*>(this)->*Field;
        return 0;
    }

    // Registers "_Min" and "_Max" followed by the caption, which read the bounds of the
    // ParameterRange in the field Range of T.
    template <auto Range>
    void addRangeParameters(WStringView caption)
    {
        using V = decltype(FieldType<Range>::min);
        addRangeParameter<V>(WSTR("_Min"), caption, &FrameFilterImpl::getLimit<Range, &ParameterRange<V>::min>);
        addRangeParameter<V>(WSTR("_Max"), caption, &FrameFilterImpl::getLimit<Range, &ParameterRange<V>::max>);
    }

    // The setter of every range companion: accepts the write and changes nothing.
    int32_t setIgnored(int32_t) { return 0; }
    int32_t setIgnored(float) { return 0; }

private:
    template <auto Range, auto Limit>
    int32_t getLimit(decltype(FieldType<Range>::min)* value)
    {
        *value = (static_cast<T*>(this)->*Range).*Limit;
        return 0;
    }

    template <class V>
    void addRangeParameter(const WCHAR* prefix, WStringView caption, int32_t (FrameFilterImpl::*getter)(V*))
    {
        const WString name = WString(prefix).append(caption);
        int32_t (FrameFilterImpl::*setter)(V) = &FrameFilterImpl::setIgnored;
        if constexpr (std::is_same_v<V, int32_t>)
            this->addLongParameter(name, getter, setter);
        else
            this->addFloatParameter(name, getter, setter);
    }
};

} // namespace Tarnix
