// The PerspectiveDistortion class: its parameters, descriptor and types, and whole
// frames through transform against the maps and kernels applied by hand.
// PRISMEND_EXPECTED_LANGUAGE names the language of the string table a run sees.
#include "tests/perspective/perspective_filter_support.h"
#include "tests/platform/test_text.h"
#include "tests/support/borrowed_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

using namespace perspective;

using namespace perspective_test;
using perspective_test::describe; // beside the overload for CacheState below
using Tarnix::FilterDescriptor;
using Tarnix::FrameFormat;
using Tarnix::ParameterInfo;

namespace {

using Object = FilterObject<PerspectiveDistortion>;

// One row of expected texts per language. The numbers beside the fields are the string table
// entries they mirror, and code is what the environment variable is compared with.
struct Language {
    const char* code;
    const WCHAR* name;     // 103
    const WCHAR* strength; // 104
    const WCHAR* xOffset;  // 105
    const WCHAR* yOffset;  // 106
};

// Picks the row for the language that the run was started with. An unset or unknown code falls
// back to the first row, English, so a mistyped code shows up as failed text comparisons and not
// as an error here.
const Language& expectedLanguage()
{
    static const Language languages[] = {
        {"en", WSTR("Perspective Distortion"), WSTR("Strength"), WSTR("X Offset"), WSTR("Y Offset")},
        {"de", WSTR("Perspektiv-Korrektur"), WSTR("Stärke"), WSTR("Verschiebung X"), WSTR("Verschiebung Y")},
        {"fr", WSTR("Correction de perspective"), WSTR("Intensité"), WSTR("Compensation X X"), WSTR("Compensation Y")},
        {"ja", WSTR("射影歪み"), WSTR("強さ"), WSTR("X Offset"), WSTR("Y Offset")},
        {"ru", WSTR("Перспективные искажения"), WSTR("Сила"), WSTR("X смещение"), WSTR("Y смещение")},
    };
    const char* code = std::getenv("PRISMEND_EXPECTED_LANGUAGE");
    for (const Language& language : languages)
        if (code && std::strcmp(code, language.code) == 0)
            return language;
    return languages[0];
}

// A parameter value copied out of its VARIANT. Only the field that matches type carries the value;
// the other stays 0, so two readings can be compared field by field without looking at the type.
struct Reading {
    VARTYPE type;
    int32_t asLong;
    float asFloat;
};

// The VARIANT starts as VT_EMPTY, which asks for the value in the parameter's own type. EXPECT is
// used because the ASSERT macros cannot leave a function that returns a value.
Reading read(Tarnix::IParameterCtrl& params, const WCHAR* name)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(params.getParameter(name, &v), Tarnix::PARAM_OK) << readable(name);
    // The value has to be copied out before VariantClear, which sets the type back to VT_EMPTY.
    Reading r{V_VT(&v), V_VT(&v) == VT_I4 ? V_I4(&v) : 0, V_VT(&v) == VT_R4 ? V_R4(&v) : 0.0f};
    VariantClear(&v);
    return r;
}

// Lists the names as enumeration reports them, stopping at the first index that is refused. They
// are usable for lookup as long as they stay within 29 characters.
std::vector<WString> parameterNames(Tarnix::IParameterCtrl& params)
{
    std::vector<WString> names;
    ParameterInfo info;
    for (uint32_t i = 0; params.getParameterInfo(i, &info); ++i)
        names.emplace_back(info.name);
    return names;
}

bool transformFrame(Object& object, ombrel::HostFrameBuffer& source, ombrel::HostFrameBuffer& destination)
{
    return object->transform(&source, &destination);
}

// A frame of the format, remapped once with Strength 1 so that the maps are clean.
void settle(Object& object, int32_t strength = 1)
{
    // strength must not be 0: a frame at 0 is only copied and leaves the maps dirty, so the last
    // assertion would fail. Callers that test 0 settle with 1 and write 0 afterwards. The cache
    // then stands at 8 x 8 with one build. A failing ASSERT leaves only this helper, not the
    // calling test.
    setLong(object.params(), WSTR("Strength"), strength);
    auto source = patternFrame(media::Y800, 8, 8);
    auto destination = patternFrame(media::Y800, 8, 8);
    ASSERT_TRUE(transformFrame(object, source, destination));
    ASSERT_FALSE(object->isMapDirty());
}

// A snapshot of the map cache: whether a rebuild is pending, the size the maps were made for and
// how often they were built. Comparing two snapshots shows a needless rebuild even when the pixels
// come out the same.
struct CacheState {
    bool dirty;
    int32_t width, height;
    int builds;
    bool operator==(const CacheState&) const = default;
};

CacheState cacheOf(const Object& object)
{
    return {object->isMapDirty(), object->remapWidth(), object->remapHeight(), object->mapBuilds()};
}

// Turns a snapshot into text such as "clean 24x16 builds 2", so that a failed comparison prints
// readable values.
std::string describe(const CacheState& c)
{
    return std::string(c.dirty ? "dirty" : "clean") + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
        " builds " + std::to_string(c.builds);
}

TEST(PerspectiveDistortion, ParametersOfAFreshInstance)
{
    const Language& language = expectedLanguage();
    // The names of the range companions are made from a prefix and the translated caption, while
    // the parameters themselves keep fixed names. In a German run the first entry is therefore
    // "_MinStärke", but the seventh is still "Strength".
    const WString min = WSTR("_Min"), max = WSTR("_Max");
    const struct {
        WString name;
        int32_t kind;
        int32_t longValue;
        float floatValue;
    } expected[] = {
        {min + language.strength, Tarnix::PK_LONG, -64, 0},
        {max + language.strength, Tarnix::PK_LONG, 128, 0},
        {min + language.xOffset, Tarnix::PK_FLOAT, 0, -0.5f},
        {max + language.xOffset, Tarnix::PK_FLOAT, 0, 0.5f},
        {min + language.yOffset, Tarnix::PK_FLOAT, 0, -0.5f},
        {max + language.yOffset, Tarnix::PK_FLOAT, 0, 0.5f},
        {WSTR("Strength"), Tarnix::PK_LONG, 0, 0},
        {WSTR("XOffset"), Tarnix::PK_FLOAT, 0, 0.0f},
        {WSTR("YOffset"), Tarnix::PK_FLOAT, 0, 0.0f},
    };
    Object object;
    ParameterInfo info;
    uint32_t index = 0;
    for (const auto& e : expected) {
        ASSERT_TRUE(object.params().getParameterInfo(index, &info)) << index;
        // Enumeration cuts names at 29 characters, so the expected name is cut as well. The lookup
        // below uses the full name.
        EXPECT_EQ(readable(info.name), readable(e.name.substr(0, 29))) << index;
        EXPECT_EQ(info.kind, e.kind) << readable(e.name);
        const Reading r = read(object.params(), e.name.c_str());
        if (e.kind == Tarnix::PK_LONG) {
            EXPECT_EQ(r.type, VT_I4) << readable(e.name);
            EXPECT_EQ(r.asLong, e.longValue) << readable(e.name);
        } else {
            EXPECT_EQ(r.type, VT_R4) << readable(e.name);
            EXPECT_EQ(r.asFloat, e.floatValue) << readable(e.name);
        }
        ++index;
    }
    // index is 9 after the loop, one past the last entry.
    EXPECT_FALSE(object.params().getParameterInfo(index, &info)) << "nine parameters, no data parameters";

    // Building the object creates no maps. They stay empty until the first frame with a non-zero
    // Strength needs them.
    EXPECT_TRUE(object->isMapDirty());
    EXPECT_EQ(object->remapWidth(), 0);
    EXPECT_EQ(object->remapHeight(), 0);
    EXPECT_TRUE(object->coords().empty());
    EXPECT_TRUE(object->weights().empty());
    EXPECT_EQ(object->mapBuilds(), 0);
}

TEST(PerspectiveDistortion, ParameterNamesAreFixedWhenTheInstanceIsBuilt)
{
    if (!testingNativeLayer)
        GTEST_SKIP() << "Wine takes the resource language from the locale alone";
    // Built before the language changes. Its names are read once now and once under the other
    // language, to show that they belong to the instance and are not looked up again on each call.
    Object english;
    const std::vector<WString> before = parameterNames(english.params());
    SetThreadUILanguage(0x0407);
    Object german;
    const std::vector<WString> germanNames = parameterNames(german.params());
    const std::vector<WString> after = parameterNames(english.params());
    // The descriptor is static and follows the language of the calling thread at the time of the
    // call, so it has to be read before the language is reset.
    const WString germanName = WString(PerspectiveDistortion::staticDescriptor().name);
    // Reset before the first assertion, because an ASSERT that fails leaves the test at once and
    // later tests on this thread would then see German texts.
    SetThreadUILanguage(0);

    EXPECT_EQ(after, before);
    ASSERT_EQ(germanNames.size(), 9u);
    EXPECT_EQ(readable(germanNames[0]), readable(WSTR("_MinStärke")));
    EXPECT_EQ(readable(germanNames[3]), readable(WSTR("_MaxVerschiebung X")));
    EXPECT_EQ(readable(germanNames[4]), readable(WSTR("_MinVerschiebung Y")));
    EXPECT_EQ(readable(germanNames[6]), readable(WSTR("Strength")));
    EXPECT_EQ(readable(germanName), readable(WSTR("Perspektiv-Korrektur")));
}

// The setters do not clamp: 200 is stored as 200 although the companion reports a maximum of 128.
// Each write marks the maps dirty, even when the value is the one already held.
TEST(PerspectiveDistortion, SettersStoreWhatIsWrittenAndMarkTheMaps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        const WCHAR* name;
        bool isLong;
        int32_t longValue;
        float floatValue;
    } cases[] = {
        {"Strength 200, above the range", WSTR("Strength"), true, 200, 0},
        {"Strength -500, below the range", WSTR("Strength"), true, -500, 0},
        {"Strength INT32_MIN", WSTR("Strength"), true, INT32_MIN, 0},
        {"Strength 1, the value it holds", WSTR("Strength"), true, 1, 0},
        {"Strength 0", WSTR("Strength"), true, 0, 0},
        {"XOffset 3.0, above the range", WSTR("XOffset"), false, 0, 3.0f},
        {"XOffset 0.0, the value it holds", WSTR("XOffset"), false, 0, 0.0f},
        {"XOffset -1e30", WSTR("XOffset"), false, 0, -1e30f},
        {"YOffset -7.5", WSTR("YOffset"), false, 0, -7.5f},
        {"YOffset NaN", WSTR("YOffset"), false, 0, nan},
    };
    for (const auto& c : cases) {
        Object object;
        // Leaves clean maps and Strength 1, so the dirty flag seen below can only come from the
        // write under test, and the case that writes 1 really repeats the current value.
        settle(object);
        const int32_t result =
            c.isLong ? setLong(object.params(), c.name, c.longValue) : setFloat(object.params(), c.name, c.floatValue);
        EXPECT_EQ(result, Tarnix::PARAM_OK) << c.what;
        EXPECT_TRUE(object->isMapDirty()) << c.what;
        // Floats are compared by their bits further down because NaN is not equal to itself, so an
        // ordinary comparison would fail on a correctly stored NaN.
        const Reading r = read(object.params(), c.name);
        if (c.isLong)
            EXPECT_EQ(r.asLong, c.longValue) << c.what;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(r.asFloat), std::bit_cast<uint32_t>(c.floatValue)) << c.what;
    }
}

// The range companions accept a write with PARAM_OK but keep their value and leave the maps clean,
// so a host that writes back whatever it enumerated causes no rebuild through them.
TEST(PerspectiveDistortion, CompanionWritesChangeNothing)
{
    Object object;
    settle(object);
    const std::vector<WString> names = parameterNames(object.params());
    ASSERT_EQ(names.size(), 9u);
    // The first six names are the companions: two long ones for Strength, then four float ones for
    // the offsets. That order is also why the loop writes a long for i below 2 and a float from
    // there on.
    const Reading before[] = {read(object.params(), names[0].c_str()), read(object.params(), names[1].c_str()),
                              read(object.params(), names[2].c_str()), read(object.params(), names[3].c_str()),
                              read(object.params(), names[4].c_str()), read(object.params(), names[5].c_str())};
    for (size_t i = 0; i < 6; ++i) {
        const int32_t result =
            i < 2 ? setLong(object.params(), names[i].c_str(), 7) : setFloat(object.params(), names[i].c_str(), 7.0f);
        EXPECT_EQ(result, Tarnix::PARAM_OK) << readable(names[i]);
        const Reading after = read(object.params(), names[i].c_str());
        EXPECT_EQ(after.asLong, before[i].asLong) << readable(names[i]);
        EXPECT_EQ(after.asFloat, before[i].asFloat) << readable(names[i]);
    }
    EXPECT_FALSE(object->isMapDirty()) << "a range write is no parameter change";
    EXPECT_EQ(read(object.params(), WSTR("Strength")).asLong, 1);
}

TEST(PerspectiveDistortion, DescriptorIsCaption103InCategory4)
{
    FilterDescriptor expected;
    // Zeroes the tail of the name and any padding too, because the structures are compared as raw
    // bytes.
    std::memset(&expected, 0, sizeof expected);
    const WString name = expectedLanguage().name;
    // The limit of 33 characters bounds the copy. The names in the table are shorter, the French
    // one having 25, so the zeros behind them come from the memset.
    std::copy_n(name.data(), std::min<size_t>(name.size(), 33), expected.name);
    expected.categoryCode = 4;

    const FilterDescriptor fromClass = PerspectiveDistortion::staticDescriptor();
    EXPECT_EQ(readable(fromClass.name), readable(expected.name));
    EXPECT_EQ(std::memcmp(&fromClass, &expected, sizeof expected), 0) << "every other byte zero";

    Object object;
    FilterDescriptor fromInstance;
    // The opposite filler of the expected zeros: a byte that getDescriptor leaves alone stays 0xFF
    // and fails the comparison.
    std::memset(&fromInstance, 0xFF, sizeof fromInstance);
    object->getDescriptor(&fromInstance);
    EXPECT_EQ(std::memcmp(&fromInstance, &expected, sizeof expected), 0);
}

TEST(PerspectiveDistortion, InputAndOutputTypes)
{
    Object object;
    // Stands for an entry that the caller put in the list beforehand. It uses a subtype the filter
    // does not offer, so it cannot be confused with one of the four that are added.
    const FrameFormat hostEntry{media::UYVY, 1, 2, 3};
    Tarnix::FormatList inputs{hostEntry};
    object->getInputTypes(inputs);
    const GUID order[] = {media::Y800, media::Y16, media::RGB24, media::RGB32};
    ASSERT_EQ(inputs.size(), 5u) << "appended to what the list held";
    EXPECT_EQ(std::memcmp(&inputs[0], &hostEntry, sizeof hostEntry), 0);
    for (size_t i = 0; i < 4; ++i) {
        // Width, height and buffer size are 0 in the offered entries; only the subtype is given.
        const FrameFormat entry{order[i], 0, 0, 0};
        EXPECT_EQ(std::memcmp(&inputs[i + 1], &entry, sizeof entry), 0) << "entry " << i;
    }

    // The single output type is a byte copy of the input. No check against the offered inputs
    // takes place here, since UYVY is passed through as well; transform is where that subtype is
    // refused.
    for (const FrameFormat& input :
         {FrameFormat{media::Y16, 1280, 960, 1280 * 960 * 2}, FrameFormat{media::UYVY, 3, 4, 5}}) {
        Tarnix::FormatList outputs;
        EXPECT_TRUE(object->getOutputTypes(input, outputs));
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(std::memcmp(&outputs[0], &input, sizeof input), 0);
    }
}

// Every format, strengths of both models inside and outside the range, moved centres
// and widths that are and are not multiples of the four-pixel groups.
TEST(PerspectiveDistortion, FramesEqualTheKernelsOverFreshMaps)
{
    const Settings settings[] = {
        {64, 0, 0},       {128, 0.25f, -0.5f},   {1, 0, 0}, {500, 3.0f, -2.0f}, {-64, 0, 0},
        {-1, 0.5f, 0.5f}, {-500, -3.0f, 0.125f},
    };
    // clang-format off
    const struct { int32_t width, height; } sizes[] = {{4, 4}, {7, 5}, {13, 9}, {40, 6}};
    // clang-format on
    uint32_t seed = 1;
    for (const TestFormat& format : formatPerCode)
        for (const auto& size : sizes)
            for (const Settings& s : settings) {
                const std::string name = describe(format, size.width, size.height, s);
                Object object;
                apply(object.params(), s);
                // A new seed for each combination gives each frame its own noise, so a result left
                // over from another case cannot pass by chance.
                auto source = noiseFrame(format.subtype, size.width, size.height, seed++);
                auto destination = patternFrame(format.subtype, size.width, size.height);
                // Worked out before the transform and on top of the destination's pattern, so
                // bytes that the kernels do not write are expected to keep that pattern.
                const std::vector<uint8_t> expected =
                    expectedFrame(format, size.width, size.height, s, source.bytes(), destination.bytes());
                const std::vector<uint8_t> sourceBefore = source.bytes();
                ASSERT_TRUE(transformFrame(object, source, destination)) << name;
                EXPECT_EQ(destination.bytes(), expected) << name;
                EXPECT_EQ(source.bytes(), sourceBefore) << name << ": source untouched";

                // The maps are compared as well as the pixels, because a small error in a
                // coordinate or weight can round away in the frame.
                const FreshMaps maps = freshMaps(size.width, size.height, s);
                EXPECT_EQ(
                    std::memcmp(object->coords().data(), maps.coords.data(), maps.coords.size() * sizeof(RemapCoord)),
                    0)
                    << name;
                EXPECT_EQ(std::memcmp(object->weights().data(), maps.weights.data(),
                                      maps.weights.size() * sizeof(RemapWeights)),
                          0)
                    << name;
                // One frame on a new object makes exactly one build, at the size of that frame.
                EXPECT_EQ(cacheOf(object), (CacheState{false, size.width, size.height, 1})) << name;
            }
}

TEST(PerspectiveDistortion, StrengthZeroCopiesTheFrame)
{
    // The last set has offsets of 1e30 and NaN: at Strength 0 they must have no influence, as the
    // frame is copied without using the maps.
    const Settings settings[] = {{0, 0, 0}, {0, 0.5f, -0.5f}, {0, 1e30f, std::numeric_limits<float>::quiet_NaN()}};
    for (const TestFormat& format : formatPerCode)
        for (const Settings& s : settings) {
            const std::string name = describe(format, 13, 7, s);
            Object object;
            apply(object.params(), s);
            auto source = noiseFrame(format.subtype, 13, 7, 99);
            auto destination = patternFrame(format.subtype, 13, 7);
            ASSERT_TRUE(transformFrame(object, source, destination)) << name;
            EXPECT_EQ(destination.bytes(), source.bytes()) << name;
            // The object was not settled first, so its cache must still be in the state of a new
            // instance.
            EXPECT_EQ(cacheOf(object), (CacheState{true, 0, 0, 0})) << name << ": cache untouched";
        }

    // As much as both frames hold is copied; a destination holds its bufferSize or,
    // where that is 0, what its own subtype and size make, and one that cannot hold
    // the frame is refused with nothing written.
    const struct {
        // The frames are Y800 of 8 x 5, which is 40 bytes. A stated source size of 24 copies 24
        // bytes, but a destination that states 24 for a 40-byte frame gets nothing, not a part of
        // it.
        const char* what;
        uint64_t sourceSize, destinationSize;
        bool done;
        size_t copied;
    } sizes[] = {
        {"destination smaller", 40, 24, false, 0},        {"destination larger than the source", 24, 40, true, 24},
        {"destination size not stated", 40, 0, true, 40}, {"source size not stated", 0, 40, true, 40},
        {"neither size stated", 0, 0, true, 40},
    };
    for (const auto& c : sizes) {
        Object object;
        auto source = noiseFrame(media::Y800, 8, 5, 7);
        auto destination = patternFrame(media::Y800, 8, 5);
        // Only the stated sizes change here. The memory behind both frames keeps its 40 bytes.
        source.mutableFormat().bufferSize = c.sourceSize;
        destination.mutableFormat().bufferSize = c.destinationSize;
        // Starts as the untouched destination, so a copied count of 0 describes a refused frame
        // and a smaller count leaves the rest of the pattern in place.
        std::vector<uint8_t> expected = destination.bytes();
        std::copy_n(source.bytes().begin(), c.copied, expected.begin());
        EXPECT_EQ(transformFrame(object, source, destination), c.done) << c.what;
        EXPECT_EQ(destination.bytes(), expected) << c.what;
    }
    // A destination of a smaller subtype and no stated size holds less than the frame.
    Object object;
    // The source needs 8 * 5 * 3 = 120 bytes, while the destination, judged by Y800 and its size,
    // holds 8 * 5 = 40.
    auto source = noiseFrame(media::RGB24, 8, 5, 7);
    auto destination = patternFrame(media::RGB24, 8, 5);
    destination.mutableFormat().subtype = media::Y800;
    destination.mutableFormat().bufferSize = 0;
    const std::vector<uint8_t> before = destination.bytes();
    EXPECT_FALSE(transformFrame(object, source, destination)) << "an RGB24 frame into a Y800 destination";
    EXPECT_EQ(destination.bytes(), before);
}

// Runs one object through a series of frames and counts the builds. A build is due when a
// parameter was written or the frame size differs from that of the maps, and only if Strength is
// not 0.
TEST(PerspectiveDistortion, MapCacheFollowsSizeAndParameters)
{
    const TestFormat& format = rgb24Format;
    Object object;
    // Transforms one frame and compares it with maps built from nothing, so stale entries from an
    // earlier size or strength would show. The seed depends on the size alone, so a repeated size
    // brings the same source again.
    auto frame = [&](int32_t width, int32_t height, const Settings& s, const char* step) {
        auto source = noiseFrame(format.subtype, width, height, uint32_t(width * 131 + height));
        auto destination = patternFrame(format.subtype, width, height);
        const auto expected = expectedFrame(format, width, height, s, source.bytes(), destination.bytes());
        ASSERT_TRUE(transformFrame(object, source, destination)) << step;
        EXPECT_EQ(destination.bytes(), expected) << step << ": equals a fresh instance";
    };
    const struct {
        const char* step;
        int writeStrength; // written before the frame; INT32_MIN: nothing written
        int32_t width, height;
        CacheState after;
    } steps[] = {
        {"first frame builds", -64, 24, 16, {false, 24, 16, 1}},
        {"nothing changed: no rebuild", INT32_MIN, 24, 16, {false, 24, 16, 1}},
        {"nothing changed again", INT32_MIN, 24, 16, {false, 24, 16, 1}},
        {"unchanged value written: one rebuild", -64, 24, 16, {false, 24, 16, 2}},
        {"and no more", INT32_MIN, 24, 16, {false, 24, 16, 2}},
        {"-64 to -1: what became outside is black", -1, 24, 16, {false, 24, 16, 3}},
        {"new size: resized and rebuilt", INT32_MIN, 9, 30, {false, 9, 30, 4}},
        {"back to the earlier size", INT32_MIN, 24, 16, {false, 24, 16, 5}},
        {"Strength 0 copies and leaves the cache", 0, 24, 16, {true, 24, 16, 5}},
        {"Strength 0 on a new size leaves the cache too", INT32_MIN, 5, 5, {true, 24, 16, 5}},
        {"non-zero again rebuilds", 64, 24, 16, {false, 24, 16, 6}},
    };
    // Remembers the last value written, because steps that write nothing still need the Strength
    // in force to work out the expected frame.
    int32_t strength = 0;
    for (const auto& step : steps) {
        if (step.writeStrength != INT32_MIN) {
            strength = step.writeStrength;
            setLong(object.params(), WSTR("Strength"), strength);
        }
        frame(step.width, step.height, {strength, 0, 0}, step.step);
        EXPECT_EQ(describe(cacheOf(object)), describe(step.after)) << step.step;
        // The expected size is that of the cache and not of the frame: after the 5 x 5 copy at
        // Strength 0 the maps still hold 24 * 16 = 384 entries.
        EXPECT_EQ(object->coords().size(), size_t(step.after.width * step.after.height)) << step.step;
        EXPECT_EQ(object->weights().size(), object->coords().size()) << step.step;
    }

    // An offset write rebuilds as well.
    setFloat(object.params(), WSTR("YOffset"), 0.25f);
    frame(24, 16, {64, 0, 0.25f}, "YOffset written");
    // Six builds from the table and one more for the offset.
    EXPECT_EQ(object->mapBuilds(), 7);
}

// A remap in shared memory would read pixels it has already written: refused, nothing
// written, the cache as it was. The copy at Strength 0 is exact in any case.
TEST(PerspectiveDistortion, SourceAndDestinationInSharedMemory)
{
    for (const TestFormat& format : formatPerCode)
        for (const int32_t strength : {64, -64, 0})
            for (const int shift : {0, 1, 7}) {
                const std::string name =
                    describe(format, 12, 10, {strength, 0, 0}) + ", shifted by " + std::to_string(shift);
                Object object;
                // The object is settled and then written to, so the cache is at 8 x 8 with a
                // rebuild pending. A refused frame must neither carry out that rebuild nor clear
                // the flag.
                settle(object, strength == 0 ? 1 : strength);
                setLong(object.params(), WSTR("Strength"), strength);
                const CacheState before = cacheOf(object);
                auto frame = noiseFrame(format.subtype, 12, 10, 5);
                // Eight spare bytes let the destination start up to 7 bytes later and still end
                // inside the buffer.
                frame.bytes().resize(frame.bytes().size() + 8);
                const std::vector<uint8_t> bytes = frame.bytes();
                // Lays the destination over the source's own memory. Its pointer must be taken
                // after the resize, because growing a vector can move its storage.
                BorrowedFrame destination(*frame.format(), frame.pixels() + shift);
                const bool done = object->transform(&frame, &destination);
                EXPECT_EQ(describe(cacheOf(object)), describe(before)) << name;
                if (strength != 0) {
                    EXPECT_FALSE(done) << name;
                    EXPECT_EQ(frame.bytes(), bytes) << name;
                    continue;
                }
                EXPECT_TRUE(done) << name;
                // The expectation is built from the snapshot and not from the live buffer, as if
                // the source had been read completely before the first write. With a shift of 7,
                // bytes 0 to 6 stay and byte 7 receives the old byte 0.
                std::vector<uint8_t> expected = bytes;
                std::copy_n(bytes.begin(), bytes.size() - 8, expected.begin() + shift);
                EXPECT_EQ(frame.bytes(), expected) << name;
            }
}

// What the transform refuses: false, neither frame nor the cache changed.
TEST(PerspectiveDistortion, RefusedFrames)
{
    using Frame = ombrel::HostFrameBuffer;
    // Each row starts from two valid RGB32 frames of 12 x 10, 480 bytes each, and breaks one
    // thing. The 65536 x 65536 rows matter because that product is 2 to the power 32, which a
    // 32-bit multiplication would turn into 0 and so into an empty frame.
    const struct {
        const char* what;
        int32_t strength;
        void (*spoil)(Frame& source, Frame& destination);
        bool noSource, noDestination;
    } cases[] = {
        {"destination without pixels", 64, [](Frame&, Frame& d) { d.dropMemory(); }, false, false},
        {"destination without pixels, Strength 0", 0, [](Frame&, Frame& d) { d.dropMemory(); }, false, false},
        {"source without pixels", 64, [](Frame& s, Frame&) { s.dropMemory(); }, false, false},
        {"source without pixels, Strength 0", 0, [](Frame& s, Frame&) { s.dropMemory(); }, false, false},
        {"no source", 64, [](Frame&, Frame&) {}, true, false},
        {"no destination", 0, [](Frame&, Frame&) {}, false, true},
        {"negative width", 64, [](Frame& s, Frame&) { s.mutableFormat().width = -8; }, false, false},
        {"negative height, Strength 0", 0, [](Frame& s, Frame&) { s.mutableFormat().height = -1; }, false, false},
        {"more pixels than INT32_MAX", 64,
         [](Frame& s, Frame&) { s.mutableFormat().width = s.mutableFormat().height = 65536; }, false, false},
        {"more pixels than INT32_MAX, Strength 0", 0,
         [](Frame& s, Frame&) { s.mutableFormat().width = s.mutableFormat().height = 65536; }, false, false},
        {"a subtype that is not negotiated", 64, [](Frame& s, Frame&) { s.mutableFormat().subtype = media::UYVY; },
         false, false},
        {"a source smaller than its size", 64, [](Frame& s, Frame&) { s.mutableFormat().bufferSize -= 1; }, false,
         false},
        {"a destination smaller than the frame", -64, [](Frame&, Frame& d) { d.mutableFormat().bufferSize = 10; },
         false, false},
        {"a destination smaller than the frame, Strength 0", 0,
         [](Frame&, Frame& d) { d.mutableFormat().bufferSize = 10; }, false, false},
        {"a source larger in size than in bytes", 64,
         [](Frame& s, Frame&) {
             // 40000 * 40000 is 1.6 billion and still below INT32_MAX, so the check on the pixel
             // count lets it pass. At 4 bytes a pixel the frame would need 6.4 billion bytes, far
             // more than the 480 it states.
             s.mutableFormat().width = 40000;
             s.mutableFormat().height = 40000;
         },
         false, false},
    };
    for (const auto& c : cases) {
        Object object;
        // Gives the cache a known size and build count first, so that an unwanted resize or
        // rebuild by a refused frame can be seen.
        settle(object, c.strength == 0 ? 1 : c.strength);
        setFloat(object.params(), WSTR("XOffset"), 0.125f); // a pending change must stay pending
        setLong(object.params(), WSTR("Strength"), c.strength);
        const CacheState before = cacheOf(object);
        Frame source = noiseFrame(media::RGB32, 12, 10, 5);
        Frame destination = patternFrame(media::RGB32, 12, 10);
        c.spoil(source, destination);
        // Taken after spoil, so only changes made by transform count as differences.
        const std::vector<uint8_t> sourceBytes = source.bytes(), destinationBytes = destination.bytes();
        EXPECT_FALSE(object->transform(c.noSource ? nullptr : &source, c.noDestination ? nullptr : &destination))
            << c.what;
        EXPECT_EQ(source.bytes(), sourceBytes) << c.what;
        EXPECT_EQ(destination.bytes(), destinationBytes) << c.what;
        EXPECT_EQ(describe(cacheOf(object)), describe(before)) << c.what;
    }
}

// Frames narrower or lower than the 2 x 2 neighbourhoods: black at a non-zero
// Strength, a copy at 0; nothing outside either frame is touched.
TEST(PerspectiveDistortion, FramesSmallerThanFourByFour)
{
    // clang-format off
    const struct { int32_t width, height; } sizes[] = {{1, 1}, {3, 3}, {3, 10}, {10, 3}, {2, 1}};
    // clang-format on
    for (const TestFormat& format : formatPerCode)
        for (const auto& size : sizes)
            for (const int32_t strength : {64, -64, 0}) {
                const std::string name = describe(format, size.width, size.height, {strength, 0, 0});
                Object object;
                // The objects here are not settled, so the small frame is also the first one that
                // maps are built for.
                setLong(object.params(), WSTR("Strength"), strength);
                auto source = noiseFrame(format.subtype, size.width, size.height, 3);
                auto destination = patternFrame(format.subtype, size.width, size.height);
                ASSERT_TRUE(transformFrame(object, source, destination)) << name;
                // Black means that the whole buffer is zero, not only the pixels. No byte of the
                // destination's pattern may be left.
                const std::vector<uint8_t> expected =
                    strength == 0 ? source.bytes() : std::vector<uint8_t>(source.bytes().size(), 0);
                EXPECT_EQ(destination.bytes(), expected) << name;
            }

    // No pixels at all, in frames that still have memory: nothing to remap; the
    // copy at Strength 0 takes bufferSize bytes.
    for (const auto& size : {std::pair{0, 0}, std::pair{0, 5}, std::pair{6, 0}})
        for (const int32_t strength : {64, -64, 0}) {
            const std::string name = describe(rgb32Format, size.first, size.second, {strength, 0, 0});
            Object object;
            setLong(object.params(), WSTR("Strength"), strength);
            // The size of 16 bytes is given explicitly, since a width or height of 0 would
            // otherwise make a frame without memory.
            ombrel::HostFrameBuffer source(media::RGB32, size.first, size.second, 16);
            ombrel::HostFrameBuffer destination(media::RGB32, size.first, size.second, 16);
            source.bytes().assign(16, 0x81);
            destination.bytes().assign(16, 0x42);
            ASSERT_TRUE(transformFrame(object, source, destination)) << name;
            // With a non-zero Strength the call still succeeds but writes nothing, so the filler
            // 0x42 remains. This differs from the 1 x 1 frame above, which is turned black.
            EXPECT_EQ(destination.bytes(), strength == 0 ? source.bytes() : std::vector<uint8_t>(16, 0x42)) << name;
        }
}

// A writer that changes all three values at once under the lock, as a host does
// while frames flow: every frame is the result of one whole set.
TEST(PerspectiveDistortion, ParameterWritesUnderTheLockWhileFramesFlow)
{
    const TestFormat& format = rgb32Format;
    // The two sets differ in all three values, so a mixture such as Strength 64 with XOffset -0.25
    // belongs to neither of them.
    const Settings sets[] = {{64, 0.25f, 0}, {-40, -0.25f, 0.5f}};
    const int32_t width = 16, height = 12;
    auto source = noiseFrame(format.subtype, width, height, 11);
    auto blank = patternFrame(format.subtype, width, height);
    // Both possible results are worked out once in advance, from the same source and the same
    // destination pattern that the loop uses.
    const std::vector<uint8_t> results[] = {
        expectedFrame(format, width, height, sets[0], source.bytes(), blank.bytes()),
        expectedFrame(format, width, height, sets[1], source.bytes(), blank.bytes()),
    };
    // If both sets gave the same picture, the loop could not tell which one a frame was made with.
    ASSERT_NE(results[0], results[1]);

    Object object;
    // Written before the writer starts, so frames that are transformed ahead of its first change
    // match the first result.
    apply(object.params(), sets[0]);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i) {
            // Held across the three writes of apply. Released between them, it would let a frame
            // start with a new Strength and old offsets. The lock is recursive, so calls made
            // while it is held may take it again on this thread.
            object.params().lock();
            // Starts with the second set, because the first is already in force, and then
            // alternates.
            apply(object.params(), sets[i % 2 == 0 ? 1 : 0]);
            object.params().unlock();
            std::this_thread::yield();
        }
    });
    int mismatches = 0;
    for (int frame = 0; frame < 200; ++frame) {
        // Made new for each frame, so a result cannot be carried over from the frame before.
        auto destination = patternFrame(format.subtype, width, height);
        ASSERT_TRUE(transformFrame(object, source, destination));
        // Either result is accepted because the timing of the writer is not fixed. Only a frame
        // that equals neither counts.
        if (destination.bytes() != results[0] && destination.bytes() != results[1])
            ++mismatches;
    }
    // Set before the join so that the writer leaves its loop early and does not run through all
    // 2000 rounds.
    stop = true;
    writer.join();
    EXPECT_EQ(mismatches, 0) << "frames that mix two parameter sets";
}

} // namespace
