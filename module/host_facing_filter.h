// The object that the factory hands out for filter class T: T itself, with every
// slot of both of its interfaces running T's operation at the host boundary.
#pragma once

#include "framework/frame_filter_impl.h"
#include "module/host_boundary.h"

#include <type_traits>

namespace Tarnix {

// Forwards with the qualified T:: call, because a plain virtual call would come straight back to
// the override. The class adds no fields; the object's state is all T's. A new virtual operation
// in either interface needs an override here too, or the host would reach T's version outside the
// boundary.
template <class T>
class HostFacingFilter final : public T {
    // Checked here so that a final filter class fails with this message as well as with the error
    // about the base class.
    static_assert(!std::is_final_v<T>, "the factory derives the host's object from each filter class");

public:
    // IFrameFilter
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        return atHostBoundary([&] { return T::QueryInterface(id, out); });
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return atHostBoundary([&] { return T::AddRef(); });
    }
    // If T's release ends the object through the destructor slot below, that call is nested in
    // this one; nothing after the body may use a member.
    ULONG STDMETHODCALLTYPE Release() override
    {
        return atHostBoundary([&] { return T::Release(); });
    }
    // When T's operation calls another virtual operation of the object, such as transform, the
    // call lands in an override of this class again. Where exceptions are translated, the nested
    // boundary sees that a host call is already running and runs its body directly, so only the
    // outermost one translates.
    HRESULT TransformFrame(FrameBuffer* source, FrameBuffer* destination) override
    {
        return atHostBoundary([&] { return T::TransformFrame(source, destination); });
    }
    // A failure code that T returns is an ordinary result and passes through as it is; only an
    // exception takes the boundary's other path.
    HRESULT GetOutputTypes(const FrameFormat* input, FrameFormat** array, int32_t* count) override
    {
        return atHostBoundary([&] { return T::GetOutputTypes(input, array, count); });
    }
    HRESULT CheckInputType(const FrameFormat* input) override
    {
        return atHostBoundary([&] { return T::CheckInputType(input); });
    }
    HRESULT GetInputTypes(FrameFormat** array, int32_t* count) override
    {
        return atHostBoundary([&] { return T::GetInputTypes(array, count); });
    }
    HRESULT CheckOutputType(const FrameFormat* input, const FrameFormat* output) override
    {
        return atHostBoundary([&] { return T::CheckOutputType(input, output); });
    }
    HRESULT NotifyFirst(void* argument) override
    {
        return atHostBoundary([&] { return T::NotifyFirst(argument); });
    }
    HRESULT NotifySecond(void* argument) override
    {
        return atHostBoundary([&] { return T::NotifySecond(argument); });
    }
    HRESULT ClearRecordFlag(FlagRecord* record) override
    {
        return atHostBoundary([&] { return T::ClearRecordFlag(record); });
    }
    // The destructor slot of both faces: destroys this whole object.
    void* scalarDeletingDestructor(unsigned int flags) override
    {
        // The lambda still reads flags after the destructor has run; that works because flags is a
        // parameter on the stack and not part of the object.
        return atHostBoundary([&] {
            // Taken before destruction, while the conversion to the base is still valid. The free
            // below needs this to be the address that newInstance got from operator new, so
            // IFrameFilter must stay at the start of the object.
            void* self = static_cast<IFrameFilter*>(this);
            this->~HostFacingFilter();
            // Only bit 0 decides about the memory: flags of 1 or 3 destroy and free, 0 or 2
            // destroy and leave the memory to the caller. The global operator delete matches the
            // global operator new in newInstance.
            if (flags & 1)
                ::operator delete(self);
            // After a free this is only an address for the caller to compare, no longer an object.
            return self;
        });
    }
    bool transform(FrameBuffer* source, FrameBuffer* destination) override
    {
        return atHostBoundary([&] { return T::transform(source, destination); });
    }
    void getInputTypes(FormatList& list) override
    {
        // The body returns nothing, so the boundary takes its void branch; the results travel in
        // the list.
        atHostBoundary([&] { T::getInputTypes(list); });
    }
    bool checkInputType(const FrameFormat& input) override
    {
        return atHostBoundary([&] { return T::checkInputType(input); });
    }
    bool getOutputTypes(const FrameFormat& input, FormatList& list) override
    {
        return atHostBoundary([&] { return T::getOutputTypes(input, list); });
    }
    bool checkOutputType(const FrameFormat& input, const FrameFormat& output) override
    {
        return atHostBoundary([&] { return T::checkOutputType(input, output); });
    }
    void onNotifyFirst(void* argument) override
    {
        atHostBoundary([&] { T::onNotifyFirst(argument); });
    }
    void onNotifySecond(void* argument) override
    {
        atHostBoundary([&] { T::onNotifySecond(argument); });
    }
    void getDescriptor(FilterDescriptor* out) override
    {
        atHostBoundary([&] { T::getDescriptor(out); });
    }
    void setModulePath(const WCHAR* path) override
    {
        atHostBoundary([&] { T::setModulePath(path); });
    }

    // IParameterCtrl
    int32_t getParameter(const WCHAR* name, VARIANT* value) override
    {
        // With ParameterRegistry as T's base, this is where a failed VARIANT call, thrown by
        // throwIfFailed, leaves the operation.
        return atHostBoundary([&] { return T::getParameter(name, value); });
    }
    // The boundary ends when this call returns, but a lock that T takes stays held until the
    // matching unlock.
    void lock() override
    {
        atHostBoundary([&] { T::lock(); });
    }
    void unlock() override
    {
        atHostBoundary([&] { T::unlock(); });
    }
    bool reservedSlot4() override
    {
        return atHostBoundary([&] { return T::reservedSlot4(); });
    }
    bool reservedSlot5() override
    {
        return atHostBoundary([&] { return T::reservedSlot5(); });
    }
    bool getParameterInfo(uint32_t index, ParameterInfo* info) override
    {
        return atHostBoundary([&] { return T::getParameterInfo(index, info); });
    }
    int32_t setParameter(const WCHAR* name, const VARIANT* value) override
    {
        return atHostBoundary([&] { return T::setParameter(name, value); });
    }
    int32_t setParameterData(const WCHAR* name, const uint8_t* data, size_t size) override
    {
        return atHostBoundary([&] { return T::setParameterData(name, data, size); });
    }
    int32_t getParameterDataSize(const WCHAR* name, size_t* size) override
    {
        return atHostBoundary([&] { return T::getParameterDataSize(name, size); });
    }
    int32_t getParameterData(const WCHAR* name, uint8_t* buffer, size_t* size) override
    {
        return atHostBoundary([&] { return T::getParameterData(name, buffer, size); });
    }
    int32_t getSettingsText(WCHAR** text) override
    {
        // With ParameterRegistry's version, the writer receives this object as an IParameterCtrl,
        // so its calls on the interface come back through these overrides as nested calls.
        return atHostBoundary([&] { return T::getSettingsText(text); });
    }
    int32_t setSettingsText(const WCHAR* text) override
    {
        return atHostBoundary([&] { return T::setSettingsText(text); });
    }
};

} // namespace Tarnix
