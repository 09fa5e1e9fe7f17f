// The module as this host sees it: a loaded file, its factory and filter objects
// driven through raw slots, and host-built frame objects.
#pragma once

#include "frame_cases.h"
#include "host_support.h"

namespace host {

// These pieces let the host drive the module by slot numbers alone. LoadedModule finds the
// exported factory function, newFilter asks that factory for a filter by its display name,
// parametersOf gets the filter's parameter interface and setParameter writes through it. HostFrame
// works the other way round: the module is handed its address and reaches the format and pixels
// through the host's own vftable. Slot numbers, struct layouts and the order of virtual functions
// are therefore a binary contract with the module.
struct FrameFormat {
    frame_cases::Guid subtype;
    int32_t width, height;
    uint64_t bufferSize;
};
// 16 bytes of Guid, two of 4 and one of 8 leave no padding; another size would mean the fields
// have moved.
static_assert(sizeof(FrameFormat) == 32);

inline constexpr GUID iidParameterCtrl = {0x5ea71600, 0xb1ef, 0x430e, {0x96, 0x72, 0xd1, 0x6f, 0x23, 0x1c, 0x8a, 0x9b}};

// The host's frame object; its vftable is this compiler's: {destructor, format, pixels}.
class HostFrame {
public:
    HostFrame(const frame_cases::Case& c, bool isSource)
    {
        description = {frame_cases::formats[c.format].subtype, c.width, c.height, frame_cases::frameBytes(c)};
        bytes = static_cast<uint8_t*>(malloc(size_t(description.bufferSize)));
        for (uint64_t i = 0; i < description.bufferSize; ++i)
            bytes[i] = isSource ? frame_cases::sourceByte(i) : frame_cases::destinationFill;
    }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;
    ~HostFrame() { free(bytes); }

    // The order of declaration fixes the slots: 0 here, 1 format, 2 pixels. This one frees
    // nothing, because the frame lives on the host's stack and its real, non-virtual destructor
    // releases the buffer.
    virtual void* destructorSlot(unsigned int) { return this; }
    virtual const FrameFormat* format() { return &description; }
    virtual uint8_t* pixels() { return bytes; }

    uint64_t digest() const { return frame_cases::digest(bytes, description.bufferSize); }

private:
    FrameFormat description;
    uint8_t* bytes;
};

// Slots of the module's interfaces.
namespace factory_slot {
enum { describeFilter = 1, newFilterInstance = 2, getFactoryStatus = 3 };
}
namespace filter_slot {
enum { QueryInterface = 0, AddRef = 1, Release = 2, TransformFrame = 3, CheckInputType = 5, GetInputTypes = 6 };
}
namespace parameter_slot {
enum {
    getParameter = 1,
    lock = 2,
    unlock = 3,
    getParameterInfo = 6,
    setParameter = 7,
    getSettingsText = 11,
    setSettingsText = 12
};
}

// A module file loaded from this program's folder.
class LoadedModule {
public:
    explicit LoadedModule(const wchar_t* name)
    {
        wchar_t path[520];
        pathBeside(path, name);
        handle = LoadLibraryW(path);
        // A file that does not load and a missing export both leave entry null; isOpen() shows
        // this, and factory() needs it non-null.
        entry = handle ? reinterpret_cast<void* (*)()>(GetProcAddress(handle, "getFilterFactory")) : nullptr;
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() { unload(); }

    bool isOpen() const { return entry != nullptr; }
    void* factory() const { return entry(); }
    template <class F>
    F* symbol(const char* name) const
    {
        return reinterpret_cast<F*>(GetProcAddress(handle, name));
    }
    // Both members are cleared, so the destructor's call after an explicit unload does nothing.
    void unload()
    {
        if (handle)
            FreeLibrary(handle);
        handle = nullptr;
        entry = nullptr;
    }

private:
    HMODULE handle = nullptr;
    void* (*entry)() = nullptr;
};

inline void* newFilter(void* factory, const wchar_t* name)
{
    return call<void*>(factory, factory_slot::newFilterInstance, name);
}
// The names of the module's list are UTF-16 literals: the same units as wchar_t here.
inline void* newFilter(void* factory, const char16_t* name)
{
    return call<void*>(factory, factory_slot::newFilterInstance, name);
}

inline void* parametersOf(void* filter)
{
    void* parameters = nullptr;
    // The result is not examined: the pointer starts null and stays so unless the call writes it.
    call<HRESULT>(filter, filter_slot::QueryInterface, &iidParameterCtrl, &parameters);
    return parameters;
}

inline int32_t setParameter(void* parameters, const frame_cases::Setting& setting)
{
    VARIANT value;
    VariantInit(&value);
    if (setting.isLong) {
        value.vt = VT_I4;
        // The shared cases store whole numbers such as -40 as float, which this cast gives back
        // exactly.
        value.lVal = int32_t(setting.value);
    } else {
        value.vt = VT_R4;
        value.fltVal = setting.value;
    }
    return call<int32_t>(parameters, parameter_slot::setParameter, setting.name, &value);
}

} // namespace host
