// The Vignetting class as the host sees it before any frame: its parameters, their
// setters, the descriptor and the format lists.
#include "filters/vignetting/vignetting.h"
#include "framework/media_formats.h"
#include "framework/resource_strings.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/test_filter.h"
#include "tests/support/text.h"
#include "tests/support/variants.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnix;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

float read(IParameterCtrl& params, const WString& name)
{
    VARIANT value;
    VariantInit(&value);
    // The type and an unlikely number are set beforehand, so a call that reports success without
    // storing a value shows up in the reading.
    V_VT(&value) = VT_R4;
    V_R4(&value) = -12345.0f;
    EXPECT_EQ(params.getParameter(name.c_str(), &value), 0) << narrow(name);
    EXPECT_EQ(V_VT(&value), VT_R4) << narrow(name);
    return V_R4(&value);
}

int32_t write(IParameterCtrl& params, const WString& name, float v) { return setFloat(params, name.c_str(), v); }

struct Captions {
    const char* language;
    WString filter, amount, power, inner, outer;
};

// The captions of the language that LANG names (English for any other).
Captions captions()
{
    // A value such as de_DE.UTF-8 is cut to de. An unset variable counts as en, and an empty one
    // matches no row and ends at the fallback.
    const char* lang = std::getenv("LANG");
    const std::string prefix = lang ? std::string(lang).substr(0, 2) : "en";
    const Captions table[] = {
        {"en", WSTR("Vignetting"), WSTR("Amount"), WSTR("Power"), WSTR("Inner Offset"), WSTR("Outer Offset")},
        {"de", WSTR("Vignettierung"), WSTR("Stärke"), WSTR("Steigung"), WSTR("Innerer Abstand"),
         WSTR("Äußerer Abstand")},
        {"ru", WSTR("Виньетирование"), WSTR("Величина"), WSTR("Сила"), WSTR("Внутреннее смещение"),
         WSTR("Внешнее смещение")},
    };
    for (const Captions& c : table)
        if (prefix == c.language)
            return c;
    // The English row must stay first, because it serves as the fallback.
    return table[0];
}

// The twelve parameters in the order of registration.
enum Which { A, P, I, O, MinA, MaxA, MinP, MaxP, MinI, MaxI, MinO, MaxO };

WString nameOf(Which which)
{
    const Captions c = captions();
    const WString caption[] = {c.amount, c.power, c.inner, c.outer};
    if (which <= O)
        return caption[which];
    // Companions come in pairs of minimum and maximum, in the order of the four captions. MaxP is
    // 7, so companion is 3: odd gives _Max, and 3 / 2 = 1 picks the caption of Power. A change in
    // the order of the enum breaks this arithmetic.
    const int companion = which - MinA;
    return WString(companion % 2 == 0 ? WSTR("_Min") : WSTR("_Max")) + caption[companion / 2];
}

float read(IParameterCtrl& params, Which which) { return read(params, nameOf(which)); }
int32_t write(IParameterCtrl& params, Which which, float v) { return write(params, nameOf(which), v); }

TEST(VignettingParameters, TableInOrderWithInitialReadings)
{
    const Captions c = captions();
    // clang-format off
    const WString expectedNames[] = {
        c.amount,           c.power,           c.inner,           c.outer,
        WSTR("_Min") + c.amount, WSTR("_Max") + c.amount, WSTR("_Min") + c.power, WSTR("_Max") + c.power,
        WSTR("_Min") + c.inner,  WSTR("_Max") + c.inner,  WSTR("_Min") + c.outer, WSTR("_Max") + c.outer,
    };
    // clang-format on
    const uint32_t initialBits[] = {0x3F000000, 0x3F800000, 0, 0,          0, 0x3F800000,
                                    0x3DCCCCCD, 0x3FF9999A, 0, 0x3F666666, 0, 0x3F666666};
    FilterObject<Vignetting> object;
    ParameterInfo info;
    for (uint32_t i = 0; i < std::size(expectedNames); ++i) {
        // A failure ends the test here, since info would otherwise still hold the previous
        // parameter.
        ASSERT_TRUE(object.params().getParameterInfo(i, &info)) << i;
        EXPECT_EQ(WString(info.name), expectedNames[i]) << i;
        EXPECT_EQ(info.kind, PK_FLOAT) << i;
        // Readings are compared as bits, so a value one unit in the last place away fails:
        // 0x3DCCCCCD is 0.1f, 0x3FF9999A is 1.95f and 0x3F666666 is 0.9f.
        EXPECT_EQ(std::bit_cast<uint32_t>(read(object.params(), expectedNames[i])), initialBits[i])
            << narrow(expectedNames[i]);
    }
    // The index just past the twelfth parameter must be refused, which shows that there are no
    // more than twelve.
    EXPECT_FALSE(object.params().getParameterInfo(uint32_t(std::size(expectedNames)), &info));
}

// The names are taken when an instance is built: a later change of the thread's language
// names the next instance's parameters, not those of an existing one. (Wine keeps its
// resource language whatever the thread asks for, so there both read alike.)
TEST(VignettingParameters, NamesAreFixedWhenTheInstanceIsBuilt)
{
    // The destructor undoes the language change on every way out, including the return from a
    // failed ASSERT, so that later tests on this thread still find the names that captions()
    // expects.
    struct ThreadLanguageReset {
        ~ThreadLanguageReset() { SetThreadUILanguage(0); }
    } reset;
    FilterObject<Vignetting> before;
    // The new language has to differ from the one the first instance was built with: German
    // normally, Russian if the captions are German already.
    SetThreadUILanguage(captions().amount == WSTR("Stärke") ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)
                                                            : MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT));
    FilterObject<Vignetting> after;
    // String resources of the four captions, in the order in which the parameters are registered.
    const UINT ids[] = {108, 109, 110, 111};
    ParameterInfo info;
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(before.params().getParameterInfo(i, &info));
        // The older instance is read only after the switch, so names looked up at the time of the
        // call would fail here.
        EXPECT_EQ(WString(info.name), nameOf(Which(i))) << i;
        ASSERT_TRUE(after.params().getParameterInfo(i, &info));
        EXPECT_EQ(WString(info.name), loadResourceString(ids[i])) << i;
        // Minimum companions follow the four values at every second index: for i = 2 it is 8, the
        // minimum of the inner offset.
        ASSERT_TRUE(after.params().getParameterInfo(4 + 2 * i, &info));
        EXPECT_EQ(WString(info.name), WSTR("_Min") + loadResourceString(ids[i])) << i;
    }
}

TEST(VignettingParameters, DescriptorInTheLanguageOfTheMoment)
{
    const FilterDescriptor d = Vignetting::staticDescriptor();
    const WString name = captions().filter;
    EXPECT_EQ(WString(d.name), name);
    EXPECT_EQ(d.categoryCode, 4u);
    // The rest of the array must be zero too, not just the terminator, so no stray characters
    // reach a host that copies the whole descriptor.
    for (size_t i = name.size(); i < std::size(d.name); ++i)
        EXPECT_EQ(d.name[i], 0) << i;
    for (WCHAR w : d.modulePath)
        ASSERT_EQ(w, 0);
}

// A sequence of writes, then the four readings that must follow, bit for bit.
struct SetterCase {
    const char* name;
    std::vector<std::pair<Which, float>> writes;
    // Expected readings as bit patterns: a float comparison would take -0 for 0, while these tell
    // the two apart.
    uint32_t amount, power, inner, outer;
};

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// clang-format off
const SetterCase setterCases[] = {
    {"Amount 1.5 clamps to 1", {{A, 1.5f}}, bitsOf(1.0f), bitsOf(1.0f), 0, 0},
    {"Amount -0.2 clamps to 0", {{A, -0.2f}}, 0, bitsOf(1.0f), 0, 0},
    {"Amount 0.3 reads back exactly", {{A, 0.3f}}, bitsOf(0.3f), bitsOf(1.0f), 0, 0},
    {"Amount 0.123 reads back as 1 - (1 - v)", {{A, 0.123f}}, 0x3DFBE770, bitsOf(1.0f), 0, 0},
    {"Amount +inf", {{A, inf}}, bitsOf(1.0f), bitsOf(1.0f), 0, 0},
    {"Amount -inf", {{A, -inf}}, 0, bitsOf(1.0f), 0, 0},
    {"Power 5 clamps to 1.95", {{P, 5.0f}}, bitsOf(0.5f), 0x3FF9999A, 0, 0},
    {"Power 0 clamps to 0.1", {{P, 0.0f}}, bitsOf(0.5f), 0x3DCCCCCD, 0, 0},
    {"Power +inf", {{P, inf}}, bitsOf(0.5f), 0x3FF9999A, 0, 0},
    {"Power -inf", {{P, -inf}}, bitsOf(0.5f), 0x3DCCCCCD, 0, 0},
    {"Inner -1 clamps to 0", {{I, -1.0f}}, bitsOf(0.5f), bitsOf(1.0f), 0, 0},
    {"Outer +inf clamps to 0.9", {{O, inf}}, bitsOf(0.5f), bitsOf(1.0f), 0, 0x3F666666},
    {"Inner 0.9 lowers Outer 0.9 to 0.95 - 0.9",
     {{O, 0.9f}, {I, 0.9f}}, bitsOf(0.5f), bitsOf(1.0f), 0x3F666666, 0x3D4CCCD0},
    {"Outer 0.9 lowers Inner 0.9 to 0.95 - 0.9",
     {{I, 0.9f}, {O, 0.9f}}, bitsOf(0.5f), bitsOf(1.0f), 0x3D4CCCD0, 0x3F666666},
    {"Inner 0.45 and Outer 0.5 sum to 0.95, not more",
     {{I, 0.45f}, {O, 0.5f}}, bitsOf(0.5f), bitsOf(1.0f), bitsOf(0.45f), bitsOf(0.5f)},
    // 0.05 + 0.9 rounds to 0.95 as well, where 0.95 - 0.9 would be 0x3D4CCCD0.
    {"Outer 0.05 and Inner 0.9 sum to 0.95, not more",
     {{O, 0.05f}, {I, 0.9f}}, bitsOf(0.5f), bitsOf(1.0f), 0x3F666666, 0x3D4CCCCD},
    {"Inner 0.05 and Outer 0.9 sum to 0.95, not more",
     {{I, 0.05f}, {O, 0.9f}}, bitsOf(0.5f), bitsOf(1.0f), 0x3D4CCCCD, 0x3F666666},
    // The formula to the bit: 0.883 + 0.067 is above 0.95, Inner becomes 0.95 - 0.067,
    // and that sum is 0.950000048 again, one unit in the last place above 0.95.
    {"Outer 0.067 lowers Inner 0.883 to 0.95 - 0.067",
     {{I, 0.883f}, {O, 0.067f}}, bitsOf(0.5f), bitsOf(1.0f), 0x3F620C4A, bitsOf(0.067f)},
    {"Inner +inf lowers Outer 0.9", {{O, 0.9f}, {I, inf}}, bitsOf(0.5f), bitsOf(1.0f), 0x3F666666,
     0x3D4CCCD0},
    {"NaN keeps every value",
     {{A, 0.25f}, {P, 1.5f}, {I, 0.2f}, {O, 0.3f}, {A, nan}, {P, nan}, {I, nan},
      {O, nan}},
     bitsOf(1.0f - (1.0f - 0.25f)), bitsOf(1.5f), bitsOf(0.2f), bitsOf(0.3f)},
    {"companions change nothing",
     {{MinP, 7.0f}, {MaxA, -3.0f}, {MaxI, 0.1f}, {P, 0.1f},
      {I, 0.5f}},
     bitsOf(0.5f), 0x3DCCCCCD, bitsOf(0.5f), 0},
};
// clang-format on

TEST(VignettingParameters, SettersClampAndCouple)
{
    // Minimum and maximum of Amount, Power, Inner and Outer, in the order of the enum from MinA
    // on.
    const float ranges[] = {0.0f, 1.0f, 0.1f, 1.95f, 0.0f, 0.9f, 0.0f, 0.9f};
    for (const SetterCase& c : setterCases) {
        SCOPED_TRACE(c.name);
        FilterObject<Vignetting> object;
        IParameterCtrl& params = object.params();
        // The order of the writes decides the result, because the later offset keeps its value and
        // the earlier one gives way. After Outer 0.9, writing Inner 0.9 would make the sum 1.8, so
        // Outer drops to 0.95 - 0.9, about 0.05. A value that is clamped or ignored still returns
        // 0.
        for (const auto& [which, value] : c.writes)
            EXPECT_EQ(write(params, which, value), 0) << narrow(nameOf(which)) << " = " << value;
        EXPECT_EQ(bitsOf(read(params, A)), c.amount);
        EXPECT_EQ(bitsOf(read(params, P)), c.power);
        EXPECT_EQ(bitsOf(read(params, I)), c.inner);
        EXPECT_EQ(bitsOf(read(params, O)), c.outer);
        // Read after the writes, so the case that writes to companions proves that they keep their
        // fixed limits.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(read(params, Which(MinA + i)), ranges[i]) << narrow(nameOf(Which(MinA + i)));
    }
}

TEST(VignettingParameters, EverySetterCallMarksTheMapButNoCompanionDoes)
{
    FilterObject<Vignetting> object;
    auto frame = ombrel::HostFrameBuffer::make(media::Y800, 2, 2);
    auto out = ombrel::HostFrameBuffer::make(media::Y800, 2, 2);
    // Most of these leave the stored value as it was: the first four repeat the defaults, the
    // second 9.0 clamps to the same 1.95 as the first, and NaN is ignored. The map must be marked
    // all the same.
    const std::pair<Which, float> writes[] = {
        {A, 0.5f}, {P, 1.0f}, {I, 0.0f}, {O, 0.0f}, {P, 9.0f}, {P, 9.0f}, {A, nan},
    };
    for (const auto& [which, value] : writes) {
        // A frame clears the mark left by construction or by the previous write, so that a mark
        // seen afterwards comes from this write alone.
        ASSERT_TRUE(object->transform(&frame, &out));
        ASSERT_FALSE(object->isGainDirty());
        EXPECT_EQ(write(object.params(), which, value), 0);
        EXPECT_TRUE(object->isGainDirty()) << narrow(nameOf(which)) << " = " << value;
    }
    // The last write above left the map marked; without this frame the companion checks would fail
    // from the start.
    ASSERT_TRUE(object->transform(&frame, &out));
    for (int i = MinA; i <= MaxO; ++i) {
        EXPECT_EQ(write(object.params(), Which(i), 0.5f), 0);
        EXPECT_FALSE(object->isGainDirty()) << narrow(nameOf(Which(i)));
    }
}

TEST(VignettingParameters, InputTypesInOrderOfAnySize)
{
    FilterObject<Vignetting> object;
    FrameFormat* array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(object->GetInputTypes(&array, &count), S_OK);
    // The count is asserted before the array is indexed.
    ASSERT_EQ(count, 4);
    const GUID expected[] = {media::Y16, media::Y800, media::RGB24, media::RGB32};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(array[i].subtype, expected[i]) << i;
        // Zero width, height and buffer size leave the size open.
        EXPECT_EQ(array[i].width, 0) << i;
        EXPECT_EQ(array[i].height, 0) << i;
        EXPECT_EQ(array[i].bufferSize, 0u) << i;
    }
    // The array was allocated for the caller, who has to release it with the COM task allocator.
    CoTaskMemFree(array);
}

TEST(VignettingParameters, OutputTypeIsTheInput)
{
    FilterObject<Vignetting> object;
    // The buffer size fits the format, 640 * 480 * 3 = 921600, so the input is a consistent one.
    const FrameFormat input{media::RGB24, 640, 480, 921600};
    FrameFormat* array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(object->GetOutputTypes(&input, &array, &count), S_OK);
    ASSERT_EQ(count, 1);
    // Comparing the whole structure also covers the subtype and the buffer size.
    EXPECT_EQ(std::memcmp(&array[0], &input, sizeof input), 0);
    CoTaskMemFree(array);
}

} // namespace
