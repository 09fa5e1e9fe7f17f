// A filter class of the tests' own, built on the framework like the module's filters:
// a long "Level", a float "Shift", their range companions and a 35-character name.
#pragma once

#include "framework/frame_filter_impl.h"
#include "framework/media_formats.h"
#include "module/filter_factory.h"

#include <algorithm>
#include <atomic>

// Registers parameters backed by plain fields or fixed bounds and copies frames byte for byte, so
// a test can predict each result. Its public fields and counters show what reached an object
// without going through the parameter interface. The second class lists no formats and turns down
// every frame. The helpers at the end create such objects through the factory's item type, and the
// holder calls Release once when it goes out of scope.
class TestFilter : public Tarnix::FrameFilterImpl<TestFilter> {
public:
    // Shared by all instances: the constructor adds one and the destructor takes one away, so a
    // value back at its start means that every object made since is gone.
    static inline std::atomic<int> liveObjects{0};
    static inline const WCHAR* name = WSTR("Test Filter");
    static constexpr const WCHAR* longName = WSTR("ParameterWithAVeryLongName35Chars__");

    TestFilter()
    {
        addLongParameter(WSTR("Level"), &TestFilter::getLevel, &TestFilter::setLevel);
        addFloatParameter(WSTR("Shift"), &TestFilter::getShift, &TestFilter::setShift);
        addLongParameter(WSTR("_MinLevel"), &TestFilter::getLevelMin, &TestFilter::setIgnoredLong);
        addLongParameter(WSTR("_MaxLevel"), &TestFilter::getLevelMax, &TestFilter::setIgnoredLong);
        // Bound to the same accessors as "Shift", so a write under either name is read back under
        // both.
        addFloatParameter(longName, &TestFilter::getShift, &TestFilter::setShift);
        ++liveObjects;
    }
    ~TestFilter() { --liveObjects; }

    static Tarnix::FilterDescriptor staticDescriptor() { return Tarnix::makeFilterDescriptor(name, 4); }

    bool transform(Tarnix::FrameBuffer* source, Tarnix::FrameBuffer* destination) override
    {
        // Counted before the null checks, so calls that return false are included.
        ++transforms;
        uint8_t* out = destination ? destination->pixels() : nullptr;
        if (!out || !source)
            return false;
        const Tarnix::FrameFormat* format = source->format();
        // The length comes from the source's format alone; the destination must hold at least that
        // many bytes.
        std::copy_n(source->pixels(), format->bufferSize, out);
        return true;
    }

    void getInputTypes(Tarnix::FormatList& list) override
    {
        list.push_back({media::Y800, 0, 0, 0});
        // 921600 is 640 * 480 pixels at 3 bytes each.
        list.push_back({media::RGB24, 640, 480, 921600});
    }

    bool getOutputTypes(const Tarnix::FrameFormat& input, Tarnix::FormatList& list) override
    {
        list.push_back(input);
        return true;
    }

    // clang-format off
    int32_t getLevel(int32_t* value) { *value = level; return 0; }
    int32_t setLevel(int32_t value) { level = value; return 0; }
    int32_t getShift(float* value) { *value = shift; return 0; }
    int32_t setShift(float value) { shift = value; return 0; }
    int32_t getLevelMin(int32_t* value) { *value = -10; return 0; }
    int32_t getLevelMax(int32_t* value) { *value = 10; return 0; }
    // Reports success but drops the value, so a write to either bound leaves it at -10 or 10.
    int32_t setIgnoredLong(int32_t) { return 0; }
    // clang-format on

    using Tarnix::FrameFilterImpl<TestFilter>::addLongParameter;
    using Tarnix::FrameFilterImpl<TestFilter>::addFloatParameter;

    int32_t level = 0;
    float shift = 0.0f;
    int transforms = 0;
};

// A second class whose name sorts before the first.
class OtherTestFilter : public Tarnix::FrameFilterImpl<OtherTestFilter> {
public:
    static Tarnix::FilterDescriptor staticDescriptor()
    {
        return Tarnix::makeFilterDescriptor(WSTR("Another Filter"), 4);
    }
    bool transform(Tarnix::FrameBuffer*, Tarnix::FrameBuffer*) override { return false; }
    void getInputTypes(Tarnix::FormatList&) override {}
    bool getOutputTypes(const Tarnix::FrameFormat&, Tarnix::FormatList&) override { return false; }
};

// An object made the way the factory makes it, released at the end of a test.
template <class T>
T* newFilterObject()
{
    // The item is a local that ends with this call, while the object lives on until its Release.
    Tarnix::CFilterFactory::FilterItem<T> item;
    return static_cast<T*>(item.newInstance());
}

template <class T>
struct FilterObject {
    FilterObject() = default;
    // A copy would hold the same pointer and release it a second time.
    FilterObject(const FilterObject&) = delete;
    FilterObject& operator=(const FilterObject&) = delete;
    ~FilterObject() { filter->Release(); }
    T* operator->() const { return filter; }
    Tarnix::IParameterCtrl& params() const { return *filter; }
    T* filter = newFilterObject<T>();
};
