// The primary interface of a filter object, in the host's slot order. Slot numbers
// are the host's binary contract; a destructor is one slot (scalarDeletingDestructor).
#pragma once

#include "contract/filter_descriptor.h"
#include "contract/host_types.h"

#include <vector>

namespace Tarnix {

// A record of the host's; only the flag at byte offset 8 is touched.
struct FlagRecord {
    uint8_t reserved[8];
    uint8_t flag;
};

// COM's fixed identifier of IUnknown, held as an inline constant so that including this header
// from several sources still gives one object.
inline constexpr GUID IID_IUnknownValue = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

using FormatList = std::vector<FrameFormat>;

// IUnknown fills slots 0 to 2, so TransformFrame lands in slot 3. The order of declaration is the
// slot order: a virtual method added, removed or moved here shifts the slots after it, in the
// derived interfaces too.
class IFrameFilterBase_ : public IUnknown {
public:
    virtual HRESULT TransformFrame(FrameBuffer* source, FrameBuffer* destination) = 0; // 3
    virtual HRESULT GetOutputTypes(const FrameFormat* input, FrameFormat** array,
                                   int32_t* count) = 0;                                       // 4
    virtual HRESULT CheckInputType(const FrameFormat* input) = 0;                             // 5
    virtual HRESULT GetInputTypes(FrameFormat** array, int32_t* count) = 0;                   // 6
    virtual HRESULT CheckOutputType(const FrameFormat* input, const FrameFormat* output) = 0; // 7
    virtual HRESULT NotifyFirst(void* argument) = 0;                                          // 8
    virtual HRESULT NotifySecond(void* argument) = 0;                                         // 9
    virtual HRESULT ClearRecordFlag(FlagRecord* record) = 0;                                  // 10
};

// Turns the bool and list operations into result codes and gives the default checks.
class IFrameFilterBase : public IFrameFilterBase_ {
public:
    // The overrides from here to ClearRecordFlag reuse the inherited slots 0 to 10 and add none,
    // so the first new method below gets slot 11.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override; // 0
    ULONG STDMETHODCALLTYPE AddRef() override;                                // 1
    ULONG STDMETHODCALLTYPE Release() override;                               // 2
    HRESULT TransformFrame(FrameBuffer* source, FrameBuffer* destination) override;
    HRESULT GetOutputTypes(const FrameFormat* input, FrameFormat** array, int32_t* count) override;
    HRESULT CheckInputType(const FrameFormat* input) override;
    HRESULT GetInputTypes(FrameFormat** array, int32_t* count) override;
    HRESULT CheckOutputType(const FrameFormat* input, const FrameFormat* output) override;
    HRESULT NotifyFirst(void* argument) override;
    HRESULT NotifySecond(void* argument) override;
    HRESULT ClearRecordFlag(FlagRecord* record) override;

    // Declared as an ordinary method to take exactly one slot. A virtual destructor takes two in
    // the Itanium C++ ABI, which would move transform from slot 12 to 13 and everything after it
    // along.
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;                    // 11
    virtual bool transform(FrameBuffer* source, FrameBuffer* destination) = 0;         // 12
    virtual void getInputTypes(FormatList& list) = 0;                                  // 13
    // Not pure, so a filter need not override it. The name differs from that of slot 5 only in the
    // case of its first letter: that one takes a pointer and returns an HRESULT, this one takes a
    // reference and returns a bool.
    virtual bool checkInputType(const FrameFormat& input);                             // 14
    virtual bool getOutputTypes(const FrameFormat& input, FormatList& list) = 0;       // 15
    virtual bool checkOutputType(const FrameFormat& input, const FrameFormat& output); // 16
    virtual void onNotifyFirst(void* argument);                                        // 17
    virtual void onNotifySecond(void* argument);                                       // 18
};

// Continues after the inherited slots 0 to 18, so a virtual method added to a base would displace
// both of these.
class IFrameFilter : public IFrameFilterBase {
public:
    virtual void getDescriptor(FilterDescriptor* out) = 0; // 19
    virtual void setModulePath(const WCHAR* path) = 0;     // 20
};

} // namespace Tarnix
