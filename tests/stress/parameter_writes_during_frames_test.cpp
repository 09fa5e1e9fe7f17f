// One thread transforms frames without pause while others switch the filter between
// parameter sets under lock/unlock (by values or by settings text), read the
// parameters and take the settings text.
// Every output frame, every reading and every text must belong to one of the sets:
// a frame made from a mix of two sets shows a change that was not atomic.
#include "framework/media_formats.h"
#include "module/filter_factory.h"
#include "tests/stress/stress_support.h"
#include "tests/support/tested_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Values = std::vector<double>;

// parameterIndexes, types and the values of each set run in parallel: entry i of all three belongs
// to the same parameter. Writing walks them together, so they must have equal lengths and the same
// order. Set 0 is also the state the tested filter starts from.
struct FilterCase {
    std::string label;
    Tarnix::IFrameFilter* (*make)();
    std::vector<uint32_t> parameterIndexes; // the value parameters, by enumeration index
    std::vector<VARTYPE> types;
    std::vector<Values> sets; // pairwise different frames on every shape
};

// GoogleTest finds this overload by argument lookup and prints the label where it would otherwise
// dump the bytes of the struct.
void PrintTo(const FilterCase& item, std::ostream* out) { *out << item.label; }

// The last is large enough for the filters to split it over their worker threads.
const stress::FrameShape shapes[] = {{media::RGB24, 24, 16}, {media::Y16, 13, 9}, {media::RGB32, 960, 540}};

// The filter is reference counted, so the owning pointer gives back its one reference and leaves
// destruction to Release.
struct FilterDeleter {
    void operator()(Tarnix::IFrameFilter* filter) const { filter->Release(); }
};
using Filter = std::unique_ptr<Tarnix::IFrameFilter, FilterDeleter>;

// Turns enumeration indexes into the names that setParameter and getParameter take, keeping the
// order of the indexes.
std::vector<WString> namesOf(Tarnix::IParameterCtrl& parameters, const std::vector<uint32_t>& indexes)
{
    std::vector<WString> names;
    for (uint32_t index : indexes) {
        Tarnix::ParameterInfo info{};
        EXPECT_TRUE(parameters.getParameterInfo(index, &info));
        names.emplace_back(info.name);
    }
    return names;
}

// The caller holds the lock when frames flow.
bool writeValues(Tarnix::IParameterCtrl& parameters, const std::vector<WString>& names,
                 const std::vector<VARTYPE>& types, const Values& values)
{
    bool ok = true;
    for (size_t i = 0; i < names.size(); ++i) {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = types[i];
        if (types[i] == VT_I4)
            V_I4(&value) = int32_t(values[i]);
        else
            V_R4(&value) = float(values[i]);
        // The call stands left of &&, so the remaining parameters are still written after one has
        // failed. With the operands swapped, the first failure would skip the rest and leave a
        // partly written set.
        ok = parameters.setParameter(names[i].c_str(), &value) == Tarnix::PARAM_OK && ok;
    }
    return ok;
}

// Readings are to be compared with other readings, not with the sets: 0.9 stored as a float comes
// back as about 0.89999998, which differs from the double 0.9. The widening from float to double
// is exact, so equal stored values compare equal.
Values readValues(Tarnix::IParameterCtrl& parameters, const std::vector<WString>& names)
{
    Values values;
    for (const WString& name : names) {
        VARIANT value;
        VariantInit(&value);
        // A failed read yields a number far outside the sets, so the reading cannot pass for one
        // of them.
        if (parameters.getParameter(name.c_str(), &value) != Tarnix::PARAM_OK)
            values.push_back(-1e30);
        else
            values.push_back(V_VT(&value) == VT_I4 ? double(V_I4(&value)) : double(V_R4(&value)));
        VariantClear(&value);
    }
    return values;
}

WString settingsText(Tarnix::IParameterCtrl& parameters)
{
    WCHAR* text = nullptr;
    if (parameters.getSettingsText(&text) != Tarnix::PARAM_OK)
        return WString();
    WString copy(text);
    // The text is handed over in COM task memory that the caller owns; it is copied first and then
    // freed.
    CoTaskMemFree(text);
    return copy;
}

std::vector<uint8_t> transformed(Tarnix::IFrameFilter& filter, ombrel::HostFrameBuffer& source,
                                 ombrel::HostFrameBuffer& destination)
{
    // The destination is reused from frame to frame. Without the fill, pixels the filter left
    // unwritten would keep an earlier frame's values and could make a wrong output look right.
    std::fill(destination.bytes().begin(), destination.bytes().end(), uint8_t(0xCD));
    if (filter.TransformFrame(&source, &destination) != S_OK)
        return {};
    return destination.bytes();
}

// Gives the first match, or -1 for a value that is in none of the candidates. The index names a
// single set only because the candidates are checked to be pairwise different beforehand.
template <class T>
int indexIn(const std::vector<T>& candidates, const T& value)
{
    const auto found = std::find(candidates.begin(), candidates.end(), value);
    return found == candidates.end() ? -1 : int(found - candidates.begin());
}

template <class T>
bool pairwiseDifferent(const std::vector<T>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (items[i] == items[j])
                return false;
    return true;
}

// What each parameter set gives on a filter of its own.
struct References {
    std::vector<std::vector<std::vector<uint8_t>>> frames; // [shape][set]
    std::vector<Values> readings;                          // [set]
    std::vector<WString> texts;                            // [set]
};

class ParameterWritesDuringFrames : public ::testing::TestWithParam<FilterCase> {
protected:
    // The destinations start as pattern frames just to get the right format and size; transformed
    // overwrites their content before each use.
    void SetUp() override
    {
        for (const stress::FrameShape& shape : shapes) {
            sources.push_back(patternFrame(shape.subtype, shape.width, shape.height));
            destinations.push_back(patternFrame(shape.subtype, shape.width, shape.height));
        }
    }

    // Each set gets a new filter, so nothing left by an earlier set can colour its results. EXPECT
    // is used since the fatal ASSERT macros need a function returning void.
    References referencesOf(const FilterCase& filterCase)
    {
        References references;
        references.frames.resize(std::size(shapes));
        for (const Values& set : filterCase.sets) {
            Filter filter(filterCase.make());
            Tarnix::IParameterCtrl& parameters = parametersOf(*filter);
            const std::vector<WString> names = namesOf(parameters, filterCase.parameterIndexes);
            EXPECT_TRUE(writeValues(parameters, names, filterCase.types, set));
            // Appending in the order of the sets makes frames[s][k], readings[k] and texts[k] all
            // belong to sets[k].
            for (size_t s = 0; s < std::size(shapes); ++s)
                references.frames[s].push_back(transformed(*filter, sources[s], destinations[s]));
            references.readings.push_back(readValues(parameters, names));
            references.texts.push_back(settingsText(parameters));
        }
        return references;
    }

    std::vector<ombrel::HostFrameBuffer> sources, destinations;
};

TEST_P(ParameterWritesDuringFrames, EveryFrameReadingAndTextIsOfOneWholeSet)
{
    const FilterCase& filterCase = GetParam();
    const References references = referencesOf(filterCase);
    // If two sets gave the same frame, a match could not tell which of them was in force, and the
    // count of sets seen at the end would be unreliable.
    for (size_t s = 0; s < std::size(shapes); ++s)
        ASSERT_TRUE(pairwiseDifferent(references.frames[s])) << "the sets tell apart on shape " << s;
    ASSERT_TRUE(pairwiseDifferent(references.readings));
    ASSERT_TRUE(pairwiseDifferent(references.texts));

    Filter filter(filterCase.make());
    Tarnix::IParameterCtrl& parameters = parametersOf(*filter);
    const std::vector<WString> names = namesOf(parameters, filterCase.parameterIndexes);
    // Written before any thread starts, so that even the first frame belongs to a known set and
    // not to the defaults.
    ASSERT_TRUE(writeValues(parameters, names, filterCase.types, filterCase.sets[0]));

    constexpr int writers = 2;
    // Four arrivals: the two writers, the reader and this thread, which transforms the frames.
    stress::StartLine start(writers + 2);
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0}, reads{0};
    std::atomic<bool> writeFailed{false}, mixedReading{false}, mixedText{false};

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            // Each writer has its own sequence, starting from 12345 or 13322. Unsigned arithmetic
            // wraps, which the generator relies on.
            uint32_t random = 12345u + 977u * uint32_t(w);
            start.arriveAndWait();
            while (!stop.load(std::memory_order_relaxed)) {
                random = random * 1664525u + 1013904223u;
                // The upper half is used because the low bits of such a generator repeat after a
                // few steps. With five sets, an upper half of 7 picks set 2.
                const size_t set = (random >> 16) % filterCase.sets.size();
                const bool nested = (random >> 8) % 4 == 0; // the lock is recursive
                // The lock spans the whole set because setParameter changes one value at a time;
                // without it a frame could combine a new Amount with an old Power.
                parameters.lock();
                if (nested)
                    parameters.lock();
                // The second writer restores the set from its settings text.
                const bool written = w == 1
                    ? parameters.setSettingsText(references.texts[set].c_str()) == Tarnix::PARAM_OK
                    : writeValues(parameters, names, filterCase.types, filterCase.sets[set]);
                if (!written)
                    writeFailed = true;
                if (nested)
                    parameters.unlock();
                // Only this outermost unlock lets the others in; a nested pass has already undone
                // its second lock above.
                parameters.unlock();
                writes.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::yield();
            }
        });
    threads.emplace_back([&] {
        start.arriveAndWait();
        while (!stop.load(std::memory_order_relaxed)) {
            // Each value is a separate call, so the lock must cover all of them. The settings text
            // below is taken without it: that single call has to be consistent by itself.
            parameters.lock();
            const Values reading = readValues(parameters, names);
            parameters.unlock();
            if (indexIn(references.readings, reading) < 0)
                mixedReading = true;
            if (indexIn(references.texts, settingsText(parameters)) < 0)
                mixedText = true;
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::vector<long> framesOfSet(filterCase.sets.size(), 0);
    std::string mixedFrame;
    start.arriveAndWait();
    const stress::Bound bound(std::chrono::milliseconds(1200), 40000);
    for (long frame = 0; bound.goOn(frame) && mixedFrame.empty(); ++frame) {
        // Frames 0 to 2 use shape 0, 3 to 5 shape 1, 6 to 8 shape 2, and frame 9 returns to shape
        // 0.
        const size_t s = size_t(frame / 3) % std::size(shapes); // a new size every third frame
        // No lock is taken here, so it is up to the filter to use one whole set per frame. A
        // failed transform gives an empty vector, which matches no reference and ends the loop as
        // a mixed frame does.
        const int set = indexIn(references.frames[s], transformed(*filter, sources[s], destinations[s]));
        if (set < 0)
            mixedFrame = "frame " + std::to_string(frame) + " on shape " + std::to_string(s);
        else
            ++framesOfSet[size_t(set)];
    }
    // The other threads leave their loops only on this flag, so it must be set before the joins.
    // No ASSERT may stand between their start and the joins: returning early would destroy
    // joinable threads and terminate the process.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(mixedFrame, "") << "a frame that no single parameter set gives";
    EXPECT_FALSE(writeFailed);
    EXPECT_FALSE(mixedReading) << "readings under the lock are of one set";
    EXPECT_FALSE(mixedText) << "the settings text is of one set";
    // These counts keep the test from passing when the writers or the reader never got a turn.
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // If every frame came from the starting set, the matches would prove nothing about changes, so
    // at least two sets must have been seen.
    EXPECT_GE(std::count_if(framesOfSet.begin(), framesOfSet.end(), [](long n) { return n > 0; }), 2)
        << "the frames saw the parameters change";
}

// Amount, Power, Inner Offset, Outer Offset; each pair of offsets within their sum limit.
const Values vignettingSets[] = {{0.5, 1.0, 0.0, 0.0}, {0.9, 0.4, 0.2, 0.3}, {0.2, 1.8, 0.5, 0.1}, {1.0, 1.0, 0.0, 0.45}};
// Strength, XOffset, YOffset; Strength 0 copies the frame.
const Values perspectiveSets[] = {{0, 0.0, 0.0}, {40, 0.1, -0.2}, {-30, -0.25, 0.15}, {100, 0.0, 0.0}, {40, 0.3, -0.2}};

// Every filter of the module's list: the chosen sets of the two, the values within
// their ranges at four points for any other.
std::vector<FilterCase> filterCases()
{
    std::vector<FilterCase> cases;
    for (const TestedFilter& tested : testedFilters()) {
        FilterCase c{tested.name(), tested.create, {}, {}, {}};
        if (c.label == "Vignetting") {
            // The indexes and types follow the column order of the table of sets, so a change to
            // one needs the same change in the others.
            c.parameterIndexes = {0, 1, 2, 3};
            c.types = {VT_R4, VT_R4, VT_R4, VT_R4};
            c.sets.assign(std::begin(vignettingSets), std::end(vignettingSets));
        } else if (c.label == "PerspectiveDistortion") {
            c.parameterIndexes = {6, 7, 8};
            c.types = {VT_I4, VT_R4, VT_R4};
            c.sets.assign(std::begin(perspectiveSets), std::end(perspectiveSets));
        } else {
            // The probe only serves to ask for the parameter ranges; the tests make filters of
            // their own.
            Filter probe(tested.create());
            for (float fraction : {0.2f, 0.45f, 0.7f, 0.95f}) {
                const std::vector<RangeSetting> settings = rangeSettings(parametersOf(*probe), fraction);
                Values set;
                // Each of the four passes lists the parameters again. Without clearing, three
                // parameters would grow to twelve indexes against three values per set, and
                // writeValues would read past the end of the set.
                c.parameterIndexes.clear();
                c.types.clear();
                for (const RangeSetting& setting : settings) {
                    c.parameterIndexes.push_back(setting.index);
                    c.types.push_back(setting.isLong ? VT_I4 : VT_R4);
                    set.push_back(setting.value);
                }
                c.sets.push_back(set);
            }
        }
        cases.push_back(c);
    }
    return cases;
}

// The label becomes the last part of the test name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Filters, ParameterWritesDuringFrames, ::testing::ValuesIn(filterCases()),
                         [](const auto& info) { return info.param.label; });

} // namespace
