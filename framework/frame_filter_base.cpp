/*
 * Adapts the host's COM-style calls to the filter's own virtual methods. The frame and format
 * entry points check their pointers, call the matching lower-case method and turn its result into
 * an HRESULT. Format lists go out as task-memory arrays that the caller must free. The default
 * type checks query the filter's own lists, so they follow whatever the filter offers.
 */
#include "contract/frame_filter.h"

#include <algorithm>

namespace Tarnix {

namespace {

// A list handed to the host, in memory from the COM task allocator.
FrameFormat* copyToTaskMemory(const FormatList& list)
{
    auto* array = static_cast<FrameFormat*>(CoTaskMemAlloc(sizeof(FrameFormat) * list.size()));
    if (array)
        std::copy(list.begin(), list.end(), array);
    return array;
}

// Whether an offered type matches a list entry. For an output the entry's buffer
// must fit in the offered one; for an input the offered one must fit in the entry's.
bool formatMatches(const FrameFormat& offered, const FrameFormat& entry, bool offeredIsOutput)
{
    // An empty subtype on either side matches at once: sizes and dimensions are then not compared.
    if (offered.subtype == GUID{} || entry.subtype == GUID{})
        return true;
    if (offered.subtype != entry.subtype)
        return false;
    // Size 0 means unspecified. An entry of 1000 bytes accepts an offered output of 1200, but not
    // an offered input of 1200.
    if (offered.bufferSize != 0 && entry.bufferSize != 0) {
        const bool fits =
            offeredIsOutput ? entry.bufferSize <= offered.bufferSize : offered.bufferSize <= entry.bufferSize;
        if (!fits)
            return false;
    }
    // Only 0 x 0 stands for any dimensions; 0 x 480 is compared as it is.
    const bool offeredAny = offered.width == 0 && offered.height == 0;
    const bool entryAny = entry.width == 0 && entry.height == 0;
    return offeredAny || entryAny || (offered.width == entry.width && offered.height == entry.height);
}

bool matchesAny(const FormatList& list, const FrameFormat& offered, bool offeredIsOutput)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const FrameFormat& entry) { return formatMatches(offered, entry, offeredIsOutput); });
}

} // namespace

HRESULT IFrameFilterBase::QueryInterface(REFIID id, void** out)
{
    if (!out)
        return E_POINTER;
    if (id != IID_IUnknownValue)
        return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
}

// The constant count never destroys the object; a class that wants counted lifetime overrides this
// and Release, as FrameFilterImpl_param_ does.
ULONG IFrameFilterBase::AddRef() { return 1; }

ULONG IFrameFilterBase::Release() { return 1; }

HRESULT IFrameFilterBase::TransformFrame(FrameBuffer* source, FrameBuffer* destination)
{
    if (!source || !destination)
        return E_POINTER;
    // S_FALSE passes SUCCEEDED(), so a caller must compare with S_OK to notice that transform
    // returned false.
    return transform(source, destination) ? S_OK : S_FALSE;
}

HRESULT IFrameFilterBase::GetOutputTypes(const FrameFormat* input, FrameFormat** array, int32_t* count)
{
    if (!input || !array || !count)
        return E_POINTER;
    FormatList list;
    if (!getOutputTypes(*input, list))
        return E_FAIL;
    *array = copyToTaskMemory(list);
    if (!*array)
        return E_POINTER;
    *count = int32_t(list.size());
    return S_OK;
}

HRESULT IFrameFilterBase::CheckInputType(const FrameFormat* input)
{
    if (!input)
        return E_POINTER;
    return checkInputType(*input) ? S_OK : E_FAIL;
}

HRESULT IFrameFilterBase::GetInputTypes(FrameFormat** array, int32_t* count)
{
    if (!array || !count)
        return E_POINTER;
    FormatList list;
    getInputTypes(list);
    *array = nullptr;
    *count = 0;
    // The outputs are already cleared, so an empty list leaves a null array and nothing to free.
    if (list.empty())
        return S_FALSE;
    FrameFormat* copy = copyToTaskMemory(list);
    if (!copy)
        return E_OUTOFMEMORY;
    *array = copy;
    *count = int32_t(list.size());
    return S_OK;
}

HRESULT IFrameFilterBase::CheckOutputType(const FrameFormat* input, const FrameFormat* output)
{
    if (!input || !output)
        return E_POINTER;
    return checkOutputType(*input, *output) ? S_OK : S_FALSE;
}

HRESULT IFrameFilterBase::NotifyFirst(void* argument)
{
    onNotifyFirst(argument);
    return S_OK;
}

HRESULT IFrameFilterBase::NotifySecond(void* argument)
{
    onNotifySecond(argument);
    return S_OK;
}

HRESULT IFrameFilterBase::ClearRecordFlag(FlagRecord* record)
{
    if (!record)
        return E_POINTER;
    record->flag = 0;
    return S_OK;
}

bool IFrameFilterBase::checkInputType(const FrameFormat& input)
{
    FormatList list;
    getInputTypes(list);
    return matchesAny(list, input, false);
}

bool IFrameFilterBase::checkOutputType(const FrameFormat& input, const FrameFormat& output)
{
    FormatList list;
    // The order matters: getOutputTypes fills the list that matchesAny reads, and an input it
    // refuses rules out every output.
    return getOutputTypes(input, list) && matchesAny(list, output, true);
}

void IFrameFilterBase::onNotifyFirst(void*) {}

void IFrameFilterBase::onNotifySecond(void*) {}

} // namespace Tarnix
