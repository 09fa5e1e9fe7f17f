// A whole host session per filter, run once for every allocation that the module
// makes in it, with that allocation failing: from the first call of getFilterFactory
// in a freshly loaded module (factory, registration, exponent table) through
// creation, negotiation, parameters, frames of two sizes and the settings text, to
// the last Release and the unload. Every failure must come back as the call's
// out-of-memory answer, never as an exception; repeating the call must then succeed,
// the session must end with the frames, settings text and readings of a session
// without failure, and after the unload no allocation may be left.
#include "framework/frame_filter.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "params/parameter_ctrl.h"
#include "tests/allocation/counting_allocator.h"
#include "tests/allocation/loaded_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace counting_allocator;
using Tarnix::FrameFormat;

constexpr HRESULT outOfMemory = E_OUTOFMEMORY;

struct Write {
    const char16_t* name;
    VARTYPE type;
    double number;        // VT_I4, VT_R4
    const char16_t* text; // VT_BSTR
};

struct Frame {
    GUID subtype;
    int32_t width, height;
};

struct FilterCase {
    const char16_t* displayName;
    std::vector<Write> writes;
    Frame first, second;
    Write laterWrite; // between the frames of the second size
    const char16_t* restoredText;
};

struct Reading {
    std::u16string name;
    VARTYPE type;
    double value;
    bool operator==(const Reading&) const = default;
};

struct Outcome {
    std::vector<std::vector<uint8_t>> frames;
    std::u16string settingsText;
    std::vector<Reading> readings;
    std::u16string descriptorName, descriptorPath;
    bool operator==(const Outcome&) const = default;
};

enum class Answer { Done, OutOfMemory };

const WCHAR* wide(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

std::u16string fromWide(const WCHAR* text, size_t maxUnits)
{
    std::u16string result;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i)
        result.push_back(char16_t(text[i]));
    return result;
}

class Session {
public:
    explicit Session(const FilterCase& filterCase) : c(filterCase) {}

    // One call of the host: armed, and an exception that leaves the module is a failure.
    template <class F>
    auto hostCall(const std::string& what, F f) -> std::optional<decltype(f())>
    {
        try {
            return armed(f);
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": an exception left the module: " << e.what();
        } catch (...) {
            ADD_FAILURE() << what << ": an exception left the module";
        }
        return std::nullopt;
    }

    // A step answers OutOfMemory only when the module reported the failure cleanly;
    // it is then repeated and must succeed.
    void perform(const std::string& what, const std::function<Answer()>& step)
    {
        const bool thrownBefore = failureThrown();
        Answer answer = step();
        const bool thrownNow = !thrownBefore && failureThrown();
        if (answer == Answer::OutOfMemory) {
            EXPECT_TRUE(thrownNow) << what << ": out of memory without a failed allocation";
            answer = step();
            EXPECT_EQ(answer, Answer::Done) << what << ": the repeated call";
        } else {
            EXPECT_FALSE(thrownNow) << what << ": an allocation failed and the call reported success";
        }
    }

    Outcome run()
    {
        Outcome out;
        const bool failedBefore = ::testing::Test::HasFailure();
        const int64_t liveBefore = liveAllocations();
        {
            LoadedModule module;
            if (!module.isOpen()) {
                ADD_FAILURE() << module.lastError();
                return out;
            }
            runOn(module, out);
            module.unload();
        }
        // The messages of earlier failures are counted allocations of the test.
        if (!failedBefore && !::testing::Test::HasFailure()) {
            EXPECT_EQ(liveAllocations(), liveBefore) << "allocations left after the last Release and the unload";
        }
        return out;
    }

private:
    void runOn(LoadedModule& module, Outcome& out)
    {
        Tarnix::IFilterFactory* factory = nullptr;
        perform("getFilterFactory", [&] {
            factory = hostCall("getFilterFactory", [&] { return module.factory(); }).value_or(nullptr);
            return factory ? Answer::Done : Answer::OutOfMemory;
        });
        if (!factory)
            return;

        std::vector<std::u16string> names;
        for (uint32_t index = 0; index < 2; ++index) {
            perform("describeFilter", [&] {
                Tarnix::FilterDescriptor descriptor;
                std::memset(&descriptor, 0xAB, sizeof descriptor);
                const bool described =
                    hostCall("describeFilter", [&] { return factory->describeFilter(index, &descriptor); }).value_or(false);
                if (!described) {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(&descriptor);
                    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof descriptor, [](uint8_t b) { return b == 0xAB; }))
                        << "describeFilter failed and wrote into the descriptor";
                    return Answer::OutOfMemory;
                }
                names.push_back(fromWide(descriptor.name, 34));
                return Answer::Done;
            });
        }
        EXPECT_NE(std::find(names.begin(), names.end(), std::u16string(c.displayName)), names.end());

        perform("newFilterInstance", [&] {
            const int64_t live = liveAllocations();
            filter = hostCall("newFilterInstance", [&] { return factory->newFilterInstance(wide(c.displayName)); })
                         .value_or(nullptr);
            if (!filter) {
                EXPECT_EQ(liveAllocations(), live) << "a failed newFilterInstance left memory behind";
                return Answer::OutOfMemory;
            }
            return Answer::Done;
        });
        if (!filter)
            return;
        void* face = nullptr;
        ASSERT_EQ(filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
        params = static_cast<Tarnix::IParameterCtrl*>(face);

        negotiate();
        describeInstance(out);

        params->lock();
        for (const Write& write : c.writes)
            setParameter(write);
        params->unlock();

        transform(c.first, out);
        transform(c.second, out);
        setParameter(c.laterWrite);
        transform(c.second, out);

        perform("getSettingsText", [&] {
            WCHAR* text = reinterpret_cast<WCHAR*>(&out); // any non-null value
            const int32_t result = hostCall("getSettingsText", [&] { return params->getSettingsText(&text); })
                                       .value_or(Tarnix::PARAM_E_OUT_OF_MEMORY);
            if (result == Tarnix::PARAM_E_OUT_OF_MEMORY) {
                EXPECT_TRUE(text == nullptr || text == reinterpret_cast<WCHAR*>(&out));
                return Answer::OutOfMemory;
            }
            EXPECT_EQ(result, Tarnix::PARAM_OK);
            if (result == Tarnix::PARAM_OK) {
                uncounted([&] { out.settingsText = fromWide(text, size_t(-1)); });
                CoTaskMemFree(text);
            }
            return Answer::Done;
        });

        perform("setSettingsText", [&] {
            const int32_t result = hostCall("setSettingsText", [&] { return params->setSettingsText(wide(c.restoredText)); })
                                       .value_or(Tarnix::PARAM_E_OUT_OF_MEMORY);
            if (result == Tarnix::PARAM_E_OUT_OF_MEMORY)
                return Answer::OutOfMemory;
            EXPECT_EQ(result, Tarnix::PARAM_OK);
            return Answer::Done;
        });
        readParameters(out);
        transform(c.first, out);

        EXPECT_EQ(filter->Release(), 0u);
    }

    void negotiate()
    {
        const FrameFormat input{c.first.subtype, c.first.width, c.first.height, 0};
        perform("GetInputTypes", [&] {
            FrameFormat* array = nullptr;
            int32_t count = 0;
            const HRESULT result =
                hostCall("GetInputTypes", [&] { return filter->GetInputTypes(&array, &count); }).value_or(outOfMemory);
            if (result == outOfMemory)
                return Answer::OutOfMemory;
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(count, 4);
            CoTaskMemFree(array);
            return Answer::Done;
        });
        perform("CheckInputType", [&] {
            const HRESULT result = hostCall("CheckInputType", [&] { return filter->CheckInputType(&input); }).value_or(outOfMemory);
            if (result == outOfMemory)
                return Answer::OutOfMemory;
            EXPECT_EQ(result, S_OK);
            return Answer::Done;
        });
        perform("GetOutputTypes", [&] {
            FrameFormat* array = nullptr;
            int32_t count = 0;
            const HRESULT result =
                hostCall("GetOutputTypes", [&] { return filter->GetOutputTypes(&input, &array, &count); }).value_or(outOfMemory);
            if (result == outOfMemory)
                return Answer::OutOfMemory;
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(count, 1);
            CoTaskMemFree(array);
            return Answer::Done;
        });
        perform("CheckOutputType", [&] {
            const HRESULT result =
                hostCall("CheckOutputType", [&] { return filter->CheckOutputType(&input, &input); }).value_or(outOfMemory);
            if (result == outOfMemory)
                return Answer::OutOfMemory;
            EXPECT_EQ(result, S_OK);
            return Answer::Done;
        });
    }

    // The two operations without a result: a failure leaves the old state.
    void describeInstance(Outcome& out)
    {
        const std::u16string path = u"C:\\Program Files\\Capture\\Filters\\Prismend.efx";
        perform("setModulePath", [&] {
            hostCall("setModulePath", [&] {
                filter->setModulePath(wide(path.c_str()));
                return true;
            });
            Tarnix::FilterDescriptor descriptor;
            filter->getDescriptor(&descriptor); // unarmed
            const std::u16string now = fromWide(descriptor.modulePath, 260);
            if (now.empty())
                return Answer::OutOfMemory;
            EXPECT_EQ(now, path);
            return Answer::Done;
        });
        perform("getDescriptor", [&] {
            Tarnix::FilterDescriptor descriptor;
            std::memset(&descriptor, 0xAB, sizeof descriptor);
            hostCall("getDescriptor", [&] {
                filter->getDescriptor(&descriptor);
                return true;
            });
            if (descriptor.categoryCode != 4) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(&descriptor);
                EXPECT_TRUE(std::all_of(bytes, bytes + sizeof descriptor, [](uint8_t b) { return b == 0xAB; }))
                    << "a failed getDescriptor wrote part of the descriptor";
                return Answer::OutOfMemory;
            }
            uncounted([&] {
                out.descriptorName = fromWide(descriptor.name, 34);
                out.descriptorPath = fromWide(descriptor.modulePath, 260);
            });
            return Answer::Done;
        });
    }

    void setParameter(const Write& write)
    {
        const std::string what = "setParameter " + std::string(write.name, write.name + std::char_traits<char16_t>::length(write.name));
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = write.type;
        if (write.type == VT_I4)
            V_I4(&value) = int32_t(write.number);
        else if (write.type == VT_R4)
            V_R4(&value) = float(write.number);
        else
            V_BSTR(&value) = SysAllocString(wide(write.text));
        perform(what, [&] {
            const std::optional<Reading> before = read(write.name);
            const int32_t result = hostCall(what, [&] { return params->setParameter(wide(write.name), &value); })
                                       .value_or(Tarnix::PARAM_E_OUT_OF_MEMORY);
            if (result == Tarnix::PARAM_E_OUT_OF_MEMORY) {
                EXPECT_EQ(read(write.name), before) << what << " failed and changed the value";
                return Answer::OutOfMemory;
            }
            EXPECT_EQ(result, Tarnix::PARAM_OK) << what;
            return Answer::Done;
        });
        VariantClear(&value);
    }

    // Unarmed reading through the interface.
    std::optional<Reading> read(const std::u16string& name)
    {
        VARIANT value;
        VariantInit(&value);
        if (params->getParameter(wide(name.c_str()), &value) != Tarnix::PARAM_OK)
            return std::nullopt;
        Reading reading{name, V_VT(&value), V_VT(&value) == VT_I4 ? double(V_I4(&value)) : double(V_R4(&value))};
        VariantClear(&value);
        return reading;
    }

    void readParameters(Outcome& out)
    {
        Tarnix::ParameterInfo info;
        for (uint32_t index = 0; params->getParameterInfo(index, &info); ++index) {
            const std::u16string name = fromWide(info.name, 30);
            perform("getParameter", [&] {
                VARIANT value;
                VariantInit(&value);
                const int32_t result = hostCall("getParameter", [&] { return params->getParameter(wide(name.c_str()), &value); })
                                           .value_or(Tarnix::PARAM_E_OUT_OF_MEMORY);
                if (result == Tarnix::PARAM_E_OUT_OF_MEMORY)
                    return Answer::OutOfMemory;
                EXPECT_EQ(result, Tarnix::PARAM_OK);
                const Reading reading{name, V_VT(&value), V_VT(&value) == VT_I4 ? double(V_I4(&value)) : double(V_R4(&value))};
                uncounted([&] { out.readings.push_back(reading); });
                VariantClear(&value);
                return Answer::Done;
            });
        }
    }

    void transform(const Frame& frame, Outcome& out)
    {
        auto source = ombrel::HostFrameBuffer::make(frame.subtype, frame.width, frame.height);
        auto destination = ombrel::HostFrameBuffer::make(frame.subtype, frame.width, frame.height);
        for (size_t i = 0; i < source.bytes().size(); ++i)
            source.bytes()[i] = uint8_t(i * 37 + i / 7);
        perform("TransformFrame", [&] {
            std::fill(destination.bytes().begin(), destination.bytes().end(), uint8_t(0xCD));
            const HRESULT result =
                hostCall("TransformFrame", [&] { return filter->TransformFrame(&source, &destination); }).value_or(outOfMemory);
            if (result == outOfMemory) {
                EXPECT_TRUE(std::all_of(destination.bytes().begin(), destination.bytes().end(),
                                        [](uint8_t b) { return b == 0xCD; }))
                    << "a failed frame wrote into the destination";
                return Answer::OutOfMemory;
            }
            EXPECT_EQ(result, S_OK);
            return Answer::Done;
        });
        uncounted([&] { out.frames.push_back(destination.bytes()); });
    }

    const FilterCase& c;
    Tarnix::IFrameFilter* filter = nullptr;
    Tarnix::IParameterCtrl* params = nullptr;
};

// The sweep ends at the first failing allocation index with a failure, which it names.
void sweep(const FilterCase& filterCase)
{
    reset(0);
    const Outcome reference = Session(filterCase).run();
    const uint64_t total = armedAllocations();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the session without failures";
    ASSERT_EQ(reference.frames.size(), 4u);
    ASSERT_FALSE(reference.settingsText.empty());
    ASSERT_GT(total, 0u);
    ASSERT_LT(total, 20000u) << "the sweep must stay short";
    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
        reset(n);
        const Outcome outcome = Session(filterCase).run();
        EXPECT_TRUE(failureThrown()) << "the session made fewer allocations than without failures";
        EXPECT_EQ(outcome.frames, reference.frames) << "frames";
        EXPECT_EQ(outcome.settingsText, reference.settingsText) << "settings text";
        EXPECT_EQ(outcome.readings, reference.readings) << "readings after setSettingsText";
        EXPECT_EQ(outcome.descriptorName, reference.descriptorName) << "descriptor name";
        EXPECT_EQ(outcome.descriptorPath, reference.descriptorPath) << "descriptor path";
        if (::testing::Test::HasFailure())
            break;
    }
    reset(0);
}

TEST(AllocationSweep, Vignetting)
{
    sweep({u"Vignetting",
           {{u"Amount", VT_R4, 0.7, nullptr}, {u"Power", VT_BSTR, 0, u"1.5"}, {u"Inner Offset", VT_I4, 0, nullptr},
            {u"Outer Offset", VT_R4, 0.2, nullptr}},
           {media::RGB24, 13, 9},
           {media::Y16, 22, 7},
           {u"Inner Offset", VT_R4, 0.3, nullptr},
           u"Amount\nFLOAT\n0.25\nPower\nFLOAT\n0.8\nInner Offset\nFLOAT\n0.1\n"});
}

TEST(AllocationSweep, PerspectiveDistortion)
{
    sweep({u"Perspective Distortion",
           {{u"Strength", VT_BSTR, 0, u"-20"}, {u"XOffset", VT_R4, 0.1, nullptr}, {u"YOffset", VT_I4, 0, nullptr}},
           {media::RGB32, 14, 11},
           {media::Y800, 21, 8},
           {u"Strength", VT_I4, 30, nullptr},
           u"Strength\nLONG\n40\nXOffset\nFLOAT\n-0.2\n"});
}

} // namespace
