// A whole host session per filter, run once for every allocation that the module
// makes in it, with that allocation failing: from the first call of getFilterFactory
// in a freshly loaded module (factory, registration, exponent table) through
// creation, negotiation, parameters, frames of two sizes and the settings text, to
// the last Release and the unload. The failing call must leave with std::bad_alloc
// and leave the module's state as it was, repeating the call must then succeed, the
// session must end with the registry, frames, settings text, readings and descriptor
// of a session without failure, and after the unload no allocation may be left.
#include "contract/filter_factory.h"
#include "contract/frame_filter.h"
#include "contract/parameter_ctrl.h"
#include "filters/module_filter_rows.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/loaded_module.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace counting_allocator;
using Tarnix::FrameFormat;

// One setParameter call. The type decides which value field counts: `number` is converted to
// int32_t or float, `text` is copied into a BSTR, and the other field is ignored.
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
    // In each case below the second frame is wider but lower, as 13x9 then 22x7, so storage sized
    // by width and storage sized by height change in opposite directions.
    Frame first, second;
    Write laterWrite; // between the frames of the second size; none without a name
    const char16_t* restoredText;
};

// A parameter as read back. int32_t and float both fit into a double without rounding, so the
// exact comparison is sound, and `type` tells 1 as VT_I4 from 1 as VT_R4.
struct Reading {
    std::u16string name;
    VARTYPE type;
    double value;
    bool operator==(const Reading&) const = default;
};

// What a session shows its host. sweep() compares each field with that of the undisturbed session,
// so a field may hold only values that repeat from run to run, no addresses or times.
struct Outcome {
    std::vector<std::u16string> registry;
    std::vector<std::vector<uint8_t>> frames;
    std::u16string settingsText;
    std::vector<Reading> readings;
    std::u16string descriptorName, descriptorPath;
    bool operator==(const Outcome&) const = default;
};

// Threw: std::bad_alloc left the call.
enum class Answer { Done, Threw };

const WCHAR* wide(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

bool allBytes(const void* data, size_t size, uint8_t value)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::all_of(bytes, bytes + size, [value](uint8_t b) { return b == value; });
}

// One host session on a freshly loaded module, made for a single run(). Each step is a lambda that
// perform() may run twice; within it hostCall() arms just the call under test, so the test's own
// work in the step is not made to fail.
class Session {
public:
    explicit Session(const FilterCase& filterCase) : c(filterCase) {}

    // One call of the host, armed: its result, or nothing when std::bad_alloc left it.
    // Any other exception is a failure.
    template <class F>
    auto hostCall(const std::string& what, F f) -> std::optional<decltype(f())>
    {
        try {
            // f must return a value for std::optional to hold, so void methods are wrapped in
            // lambdas that return true.
            return armed(f);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": not the allocation exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << what << ": not the allocation exception";
        }
        // Also reached after another kind of exception: the step then counts as thrown and is
        // repeated, with the failure already recorded.
        return std::nullopt;
    }

    // A step that threw must have been left by the failing allocation; it is then
    // repeated and must succeed. A step that returned must not have met it.
    void perform(const std::string& what, const std::function<Answer()>& step)
    {
        // Steps after the one that met the failure start with thrownBefore true, so thrownNow
        // stays false and a further std::bad_alloc is reported.
        const bool thrownBefore = failureThrown();
        Answer answer = step();
        const bool thrownNow = !thrownBefore && failureThrown();
        if (answer == Answer::Threw) {
            EXPECT_TRUE(thrownNow) << what << ": std::bad_alloc without a failed allocation";
            // Steps write to `out` only after their call has returned, so the repeat adds no
            // duplicates.
            answer = step();
            EXPECT_EQ(answer, Answer::Done) << what << ": the repeated call";
        } else {
            // A swallowed allocation failure is an error too, since the host would not learn of
            // it.
            EXPECT_FALSE(thrownNow) << what << ": an allocation failed and the call returned";
        }
    }

    Outcome run()
    {
        Outcome out;
        const bool failedBefore = ::testing::Test::HasFailure();
        // Taken before the load and compared after the unload, so it covers static data, factory
        // and instance alike.
        const int64_t liveBefore = liveAllocations();
        {
            LoadedModule module;
            if (const ::testing::AssertionResult usable = opened(module); !usable) {
                ADD_FAILURE() << usable.message();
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
            const auto result = hostCall("getFilterFactory", [&] { return module.factory(); });
            if (!result)
                return Answer::Threw;
            // The session never releases the factory, so what it holds must be gone after the
            // unload for the counts in run() to agree.
            factory = *result;
            EXPECT_NE(factory, nullptr);
            return Answer::Done;
        });
        if (!factory)
            return;

        describeRegistry(*factory, out);

        perform("newFilterInstance", [&] {
            // Taken just before the call, so a creation that fails halfway must have freed all it
            // took.
            const int64_t live = liveAllocations();
            const auto result =
                hostCall("newFilterInstance", [&] { return factory->newFilterInstance(wide(c.displayName)); });
            if (!result) {
                EXPECT_EQ(liveAllocations(), live) << "a failed newFilterInstance left memory behind";
                return Answer::Threw;
            }
            filter = *result;
            EXPECT_NE(filter, nullptr);
            return Answer::Done;
        });
        if (!filter)
            return;
        void* face = nullptr;
        // ASSERT_EQ returns from the function on failure, which needs a void function; hence the
        // outcome is filled by reference.
        ASSERT_EQ(filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face), S_OK);
        params = static_cast<Tarnix::IParameterCtrl*>(face);

        negotiate();
        describeInstance(out);

        // These writes happen with the filter's lock held by the host, the later write without it.
        // hostCall() lets no exception out, so the unlock is reached.
        params->lock();
        for (const Write& write : c.writes)
            setParameter(write);
        params->unlock();

        // Four frames are recorded: first size, second size twice, and the first size again after
        // the settings text. A later write changes the parameters between the two of the second
        // size. Only the first format was negotiated.
        transform(c.first, out);
        transform(c.second, out);
        if (c.laterWrite.name)
            setParameter(c.laterWrite);
        transform(c.second, out);

        settingsText(out);
        perform("setSettingsText", [&] {
            const auto result =
                hostCall("setSettingsText", [&] { return params->setSettingsText(wide(c.restoredText)); });
            if (!result)
                return Answer::Threw; // what was applied stays applied; the repeat applies all
            EXPECT_EQ(*result, Tarnix::PARAM_OK);
            return Answer::Done;
        });
        // Comes after setSettingsText(), so the readings and the last frame show the restored
        // settings.
        readParameters(out);
        transform(c.first, out);

        EXPECT_EQ(filter->Release(), 0u);
    }

    // Every entry of the module's list, in key order, and no more: a registration
    // repeated after a failure replaces what the failed one entered.
    void describeRegistry(Tarnix::IFilterFactory& factory, Outcome& out)
    {
        // The loop goes one past the end: with two entries, indexes 0 and 1 must be described and
        // 2 refused.
        const uint32_t entries = module_filters::count;
        for (uint32_t index = 0; index <= entries; ++index) {
            perform("describeFilter", [&] {
                Tarnix::FilterDescriptor descriptor;
                std::memset(&descriptor, 0xAB, sizeof descriptor);
                const auto described =
                    hostCall("describeFilter", [&] { return factory.describeFilter(index, &descriptor); });
                if (!described) {
                    EXPECT_TRUE(allBytes(&descriptor, sizeof descriptor, 0xAB)) << "a failed describeFilter wrote";
                    return Answer::Threw;
                }
                EXPECT_EQ(*described, index < entries) << "entry " << index;
                // The name outlives the count in run(), so it is stored uncounted; otherwise it
                // would look like memory left by the module.
                if (*described)
                    uncounted([&] { out.registry.push_back(textOf(descriptor.name, 34)); });
                return Answer::Done;
            });
        }
        EXPECT_NE(std::find(out.registry.begin(), out.registry.end(), std::u16string(c.displayName)),
                  out.registry.end());
    }

    void negotiate()
    {
        // The first frame's format serves as input and output: one output type must be offered,
        // and the unchanged input type accepted.
        const FrameFormat input{c.first.subtype, c.first.width, c.first.height, 0};
        FrameFormat sentinel{};
        perform("GetInputTypes", [&] {
            // No allocation can return a local's address and no list has -7 entries, so either
            // output shows whether a failed call wrote to it.
            FrameFormat* array = &sentinel;
            int32_t count = -7;
            const auto result = hostCall("GetInputTypes", [&] { return filter->GetInputTypes(&array, &count); });
            if (!result) {
                EXPECT_TRUE(array == &sentinel && count == -7) << "a failed GetInputTypes wrote its outputs";
                return Answer::Threw;
            }
            EXPECT_EQ(*result, S_OK);
            EXPECT_EQ(count, 4);
            CoTaskMemFree(array);
            return Answer::Done;
        });
        perform("CheckInputType", [&] {
            const auto result = hostCall("CheckInputType", [&] { return filter->CheckInputType(&input); });
            if (!result)
                return Answer::Threw;
            EXPECT_EQ(*result, S_OK);
            return Answer::Done;
        });
        perform("GetOutputTypes", [&] {
            FrameFormat* array = &sentinel;
            int32_t count = -7;
            const auto result =
                hostCall("GetOutputTypes", [&] { return filter->GetOutputTypes(&input, &array, &count); });
            if (!result) {
                EXPECT_TRUE(array == &sentinel && count == -7) << "a failed GetOutputTypes wrote its outputs";
                return Answer::Threw;
            }
            EXPECT_EQ(*result, S_OK);
            EXPECT_EQ(count, 1);
            CoTaskMemFree(array);
            return Answer::Done;
        });
        perform("CheckOutputType", [&] {
            const auto result = hostCall("CheckOutputType", [&] { return filter->CheckOutputType(&input, &input); });
            if (!result)
                return Answer::Threw;
            EXPECT_EQ(*result, S_OK);
            return Answer::Done;
        });
    }

    // The module path as the descriptor reports it, read unarmed.
    std::u16string currentPath()
    {
        // Called outside hostCall(), so the setModulePath step can use it as a probe that is not
        // itself made to fail.
        Tarnix::FilterDescriptor descriptor;
        filter->getDescriptor(&descriptor);
        return textOf(descriptor.modulePath, 260);
    }

    void describeInstance(Outcome& out)
    {
        const std::u16string path = u"C:\\Program Files\\Capture\\Filters\\Prismend.efx";
        perform("setModulePath", [&] {
            // After a failure the old path must still be reported whole, so the module has to
            // obtain the new path's memory before giving up the old text.
            const std::u16string before = currentPath();
            const auto result = hostCall("setModulePath", [&] {
                filter->setModulePath(wide(path.c_str()));
                return true;
            });
            if (!result) {
                EXPECT_EQ(currentPath(), before) << "a failed setModulePath changed the path";
                return Answer::Threw;
            }
            EXPECT_EQ(currentPath(), path);
            return Answer::Done;
        });
        perform("getDescriptor", [&] {
            Tarnix::FilterDescriptor descriptor;
            std::memset(&descriptor, 0xAB, sizeof descriptor);
            const auto result = hostCall("getDescriptor", [&] {
                filter->getDescriptor(&descriptor);
                return true;
            });
            if (!result) {
                EXPECT_TRUE(allBytes(&descriptor, sizeof descriptor, 0xAB)) << "a failed getDescriptor wrote";
                return Answer::Threw;
            }
            EXPECT_EQ(descriptor.categoryCode, 4u);
            uncounted([&] {
                out.descriptorName = textOf(descriptor.name, 34);
                out.descriptorPath = textOf(descriptor.modulePath, 260);
            });
            return Answer::Done;
        });
    }

    void setParameter(const Write& write)
    {
        const std::string what =
            "setParameter " + std::string(write.name, write.name + std::char_traits<char16_t>::length(write.name));
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = write.type;
        // Number 30 with VT_I4 becomes the integer 30, 0.7 with VT_R4 the nearest float, and the
        // text 1.5 with VT_BSTR a newly allocated string.
        if (write.type == VT_I4)
            V_I4(&value) = int32_t(write.number);
        else if (write.type == VT_R4)
            V_R4(&value) = float(write.number);
        else
            V_BSTR(&value) = SysAllocString(wide(write.text));
        // The VARIANT is built outside the step, so the repeat passes the same value; clearing it
        // afterwards frees the BSTR.
        perform(what, [&] {
            // Empty when the parameter cannot be read; two empty readings compare equal.
            const std::optional<Reading> before = read(write.name);
            const auto result = hostCall(what, [&] { return params->setParameter(wide(write.name), &value); });
            if (!result) {
                EXPECT_EQ(read(write.name), before) << what << " failed and changed the value";
                return Answer::Threw;
            }
            EXPECT_EQ(*result, Tarnix::PARAM_OK) << what;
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

    // Another thread can take the filter's lock. Should it still be held, this
    // thread is its owner and gives it back, so that the check ends.
    void expectLockReleased(const std::string& what)
    {
        std::atomic<bool> taken{false};
        std::thread other([&] {
            params->lock();
            taken = true;
            params->unlock();
        });
        // At least five seconds, 5000 sleeps of 1 ms, pass before the lock counts as held; the
        // loop ends early once the other thread has it.
        for (int waited = 0; waited < 5000 && !taken; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!taken) {
            ADD_FAILURE() << what << " left the filter's lock held";
            // Without this the other thread would stay in lock() and the join() below would not
            // return.
            params->unlock();
        }
        other.join();
    }

    void settingsText(Outcome& out)
    {
        perform("getSettingsText", [&] {
            WCHAR sentinel = 0;
            WCHAR* text = &sentinel;
            const auto result = hostCall("getSettingsText", [&] { return params->getSettingsText(&text); });
            if (!result) {
                EXPECT_EQ(text, &sentinel) << "a failed getSettingsText wrote the pointer";
                expectLockReleased("a failed getSettingsText");
                return Answer::Threw;
            }
            EXPECT_EQ(*result, Tarnix::PARAM_OK);
            // With another result `text` may still point at the sentinel, which is not heap memory
            // and must not be freed.
            if (*result == Tarnix::PARAM_OK) {
                uncounted([&] { out.settingsText = textOf(text, size_t(-1)); });
                CoTaskMemFree(text);
            }
            return Answer::Done;
        });
    }

    void readParameters(Outcome& out)
    {
        Tarnix::ParameterInfo info;
        // A false result past the last parameter ends the loop. This call runs unarmed; only
        // getParameter() is swept here.
        for (uint32_t index = 0; params->getParameterInfo(index, &info); ++index) {
            const std::u16string name = textOf(info.name, 30);
            perform("getParameter", [&] {
                VARIANT value;
                VariantInit(&value);
                const auto result =
                    hostCall("getParameter", [&] { return params->getParameter(wide(name.c_str()), &value); });
                if (!result) {
                    // VariantInit() set VT_EMPTY, so another type means the call wrote before it
                    // threw.
                    EXPECT_EQ(V_VT(&value), VT_EMPTY) << "a failed getParameter wrote the VARIANT";
                    return Answer::Threw;
                }
                EXPECT_EQ(*result, Tarnix::PARAM_OK);
                const Reading reading{name, V_VT(&value),
                                      V_VT(&value) == VT_I4 ? double(V_I4(&value)) : double(V_R4(&value))};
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
        // The same pattern in every session, so frames can be compared byte by byte. i * 37 alone
        // would repeat every 256 bytes; i / 7 shifts it. Byte 7 is 259 + 1 = 260, stored as 4.
        for (size_t i = 0; i < source.bytes().size(); ++i)
            source.bytes()[i] = uint8_t(i * 37 + i / 7);
        perform("TransformFrame", [&] {
            // Refilled on each attempt, so the repeat does not start from bytes of the first.
            std::fill(destination.bytes().begin(), destination.bytes().end(), uint8_t(0xCD));
            const auto result =
                hostCall("TransformFrame", [&] { return filter->TransformFrame(&source, &destination); });
            if (!result) {
                // The filter therefore has to obtain a frame's memory before it writes the first
                // pixel.
                EXPECT_TRUE(allBytes(destination.bytes().data(), destination.bytes().size(), 0xCD))
                    << "a failed frame wrote into the destination";
                return Answer::Threw;
            }
            EXPECT_EQ(*result, S_OK);
            return Answer::Done;
        });
        // Outside the step, so each transform() records one frame, repeated or not.
        uncounted([&] { out.frames.push_back(destination.bytes()); });
    }

    const FilterCase& c;
    Tarnix::IFrameFilter* filter = nullptr;
    // Another interface of the same instance; unusable after the filter's last Release.
    Tarnix::IParameterCtrl* params = nullptr;
};

// The sweep ends at the first failing allocation index with a failure, which it names.
void sweep(const FilterCase& filterCase)
{
    // With 0 no allocation fails. This session supplies both the expected outcome and the number
    // of allocations to go through.
    reset(0);
    const Outcome reference = Session(filterCase).run();
    const uint64_t total = armedAllocations();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the session without failures";
    ASSERT_EQ(reference.registry.size(), size_t(module_filters::count));
    // One per transform() call in runOn(); a change there must be matched here.
    ASSERT_EQ(reference.frames.size(), 4u);
    ASSERT_FALSE(reference.settingsText.empty());
    ASSERT_GT(total, 0u);
    // Each allocation costs a complete session, module load included: 300 allocations mean 301
    // sessions.
    ASSERT_LT(total, 20000u) << "the sweep must stay short";
    // Starts at 1, since 0 means no failure, and includes the last allocation counted.
    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
        reset(n);
        const Outcome outcome = Session(filterCase).run();
        // If the n-th allocation never comes, the count varies between sessions and the sweep
        // cannot be complete.
        EXPECT_TRUE(failureThrown()) << "the session made fewer allocations than without failures";
        EXPECT_EQ(outcome.registry, reference.registry) << "registry";
        EXPECT_EQ(outcome.frames, reference.frames) << "frames";
        EXPECT_EQ(outcome.settingsText, reference.settingsText) << "settings text";
        EXPECT_EQ(outcome.readings, reference.readings) << "readings after setSettingsText";
        EXPECT_EQ(outcome.descriptorName, reference.descriptorName) << "descriptor name";
        EXPECT_EQ(outcome.descriptorPath, reference.descriptorPath) << "descriptor path";
        // A recorded failure stays for the rest of the test and switches off the live count check
        // in run(), so later indexes would test less.
        if (::testing::Test::HasFailure())
            break;
    }
    reset(0);
}

// Chosen sessions of the module's two filters.
FilterCase chosenCase(const std::string& className)
{
    // The writes use all three types that setParameter() builds, and the later write changes Inner
    // Offset between the two Y16 frames. The restored text has three lines per parameter (name,
    // type, value) and leaves out Outer Offset, which was written before.
    if (className == "Vignetting")
        return {u"Vignetting",
                {{u"Amount", VT_R4, 0.7, nullptr},
                 {u"Power", VT_BSTR, 0, u"1.5"},
                 {u"Inner Offset", VT_I4, 0, nullptr},
                 {u"Outer Offset", VT_R4, 0.2, nullptr}},
                {media::RGB24, 13, 9},
                {media::Y16, 22, 7},
                {u"Inner Offset", VT_R4, 0.3, nullptr},
                u"Amount\nFLOAT\n0.25\nPower\nFLOAT\n0.8\nInner Offset\nFLOAT\n0.1\n"};
    // Strength is -20, given as text, for the first two frames, then the integer 30 for the third,
    // and the restored text asks for 40. YOffset is not in that text.
    if (className == "PerspectiveDistortion")
        return {u"Perspective Distortion",
                {{u"Strength", VT_BSTR, 0, u"-20"}, {u"XOffset", VT_R4, 0.1, nullptr}, {u"YOffset", VT_I4, 0, nullptr}},
                {media::RGB32, 14, 11},
                {media::Y800, 21, 8},
                {u"Strength", VT_I4, 30, nullptr},
                u"Strength\nLONG\n40\nXOffset\nFLOAT\n-0.2\n"};
    // The null displayName tells the test that the class has no chosen session.
    return {};
}

class AllocationSweep : public ::testing::TestWithParam<module_filters::Row> {};

// A filter without a chosen session keeps its defaults: its frames and its settings text.
TEST_P(AllocationSweep, EveryAllocationOfASessionFailingInTurn)
{
    FilterCase filterCase = chosenCase(GetParam().className);
    // Without any write, both frames of the second size are rendered with the same parameters.
    if (!filterCase.displayName)
        filterCase = {GetParam().names[1], {}, {media::RGB24, 13, 9}, {media::Y800, 21, 8},
                      {nullptr, VT_EMPTY, 0, nullptr}, u""};
    sweep(filterCase);
}

// gtest allows only letters, digits and underscores in these names, so the class name is used; a
// display name may contain a space.
INSTANTIATE_TEST_SUITE_P(EveryFilter, AllocationSweep, ::testing::ValuesIn(module_filters::rows),
                         [](const auto& info) { return std::string(info.param.className); });

} // namespace
