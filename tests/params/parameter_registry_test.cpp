/*
 * Checks the parameter interface of a filter through a small test filter: enumeration by index,
 * lookup by name, conversion between VARIANT types, error codes and locking. The fixture builds a
 * new filter object for each test, so a value written in one test cannot reach the next. Tests
 * write through the interface and look at the filter's own fields, or set the fields and read back
 * through the interface, so both directions are checked apart from each other. Calls that fail are
 * also checked for leaving the caller's buffers as they were.
 */
#include "tests/support/test_filter.h"
#include "tests/support/variants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Tarnix;

namespace {

WString infoName(const ParameterInfo& info) { return WString(info.name); }

// Owns the filter for the length of one test. Tests reach the interface through params() and the
// filter's own members through object.
class RegistryTest : public ::testing::Test {
protected:
    IParameterCtrl& params() { return object.params(); }
    FilterObject<TestFilter> object;
};

TEST_F(RegistryTest, EnumeratesInRegistrationOrder)
{
    // The last name is cut to 29 characters because the name field of ParameterInfo holds 30, the
    // last of them for the terminator.
    const WString names[] = {WSTR("Level"), WSTR("Shift"), WSTR("_MinLevel"), WSTR("_MaxLevel"),
                             WString(TestFilter::longName).substr(0, 29)};
    const int32_t kinds[] = {PK_LONG, PK_FLOAT, PK_LONG, PK_LONG, PK_FLOAT};
    ParameterInfo info;
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(params().getParameterInfo(i, &info)) << i;
        EXPECT_EQ(infoName(info), names[i]) << i;
        EXPECT_EQ(info.kind, kinds[i]) << i;
        EXPECT_EQ(WString(info.typeName), kinds[i] == PK_LONG ? WSTR("Long") : WSTR("Float")) << i;
    }
    // The filler makes a partial write visible. Index 5 is the first one past the end, and a
    // refused call has to leave the whole structure as it was.
    std::memset(&info, 0x33, sizeof info);
    const ParameterInfo before = info;
    EXPECT_FALSE(params().getParameterInfo(5, &info));
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_FALSE(params().getParameterInfo(0, nullptr));
}

TEST_F(RegistryTest, InfoNameIsZeroPadded)
{
    ParameterInfo info;
    std::memset(&info, 0x77, sizeof info);
    ASSERT_TRUE(params().getParameterInfo(0, &info));
    // "Level" takes indices 0 to 4, so its terminator and the padding start at 5. The filler of
    // 0x77 would show through wherever the call had stopped writing early.
    for (size_t i = 5; i < 30; ++i)
        EXPECT_EQ(info.name[i], 0) << i;
    for (size_t i = 5; i < 30; ++i)
        EXPECT_EQ(info.typeName[i], 0) << i;
}

TEST_F(RegistryTest, NamesAreExact)
{
    // The value 1 serves as a marker: a failed getParameter must not overwrite it, which the last
    // line of the test checks.
    ScopedVariant v = variantI4(1);
    for (const WCHAR* name : {WSTR("level"), WSTR("Level "), WSTR(""), WSTR("LEVEL")}) {
        EXPECT_EQ(params().getParameter(name, v.ptr()), PARAM_E_NOT_FOUND);
        EXPECT_EQ(params().setParameter(name, v.ptr()), PARAM_E_NOT_FOUND);
    }
    EXPECT_EQ(V_I4(v.ptr()), 1);
}

TEST_F(RegistryTest, LongNameWorksUnderItsFullNameOnly)
{
    ScopedVariant set = variantR4(2.5f);
    ASSERT_EQ(params().setParameter(TestFilter::longName, set.ptr()), PARAM_OK);
    EXPECT_EQ(object->shift, 2.5f);
    // The cut name is what enumeration reports for this parameter. Lookup compares full names, so
    // a name taken from getParameterInfo does not find a parameter whose name is longer than 29
    // characters.
    const WString cut = WString(TestFilter::longName).substr(0, 29);
    ScopedVariant get;
    EXPECT_EQ(params().getParameter(cut.c_str(), get.ptr()), PARAM_E_NOT_FOUND);
    ASSERT_EQ(params().getParameter(TestFilter::longName, get.ptr()), PARAM_OK);
    EXPECT_EQ(V_R4(get.ptr()), 2.5f);
}

TEST_F(RegistryTest, ALaterRegistrationTakesTheName)
{
    // The test filter already has a float "Shift" at index 1. The new long entry goes to index 5
    // and wins the lookup by name, while enumeration still shows both.
    object->addLongParameter(WSTR("Shift"), &TestFilter::getLevelMax, &TestFilter::setIgnoredLong);
    ScopedVariant get;
    ASSERT_EQ(params().getParameter(WSTR("Shift"), get.ptr()), PARAM_OK);
    EXPECT_EQ(V_VT(get.ptr()), VT_I4);
    EXPECT_EQ(V_I4(get.ptr()), 10);
    ParameterInfo info;
    EXPECT_TRUE(params().getParameterInfo(5, &info));
    EXPECT_EQ(infoName(info), WSTR("Shift"));
    ASSERT_TRUE(params().getParameterInfo(1, &info));
    EXPECT_EQ(info.kind, PK_FLOAT) << "the earlier entry is still enumerated";
}

// One getParameter call. The type of the VARIANT that request makes is part of the input, and type
// tells which of i4 and r4 is compared; i4 also holds the expected value for VT_BOOL.
struct GetCase {
    const char* what;
    const WCHAR* name;
    // A function and not a value, so that the table needs no copies of a ScopedVariant and each
    // case starts from a new one.
    ScopedVariant (*request)();
    int32_t result;
    VARTYPE type;
    int32_t i4;
    float r4;
};

TEST_F(RegistryTest, RequestedTypeChoosesTheAnswer)
{
    // Any non-zero level answers a BOOL request with VARIANT_TRUE, which is -1 and not 5. For
    // other requests that can be converted, the parameter answers in its own type, whatever type
    // was asked for.
    object->level = 5;
    object->shift = -0.5f;
    const GetCase cases[] = {
        {"long as empty", WSTR("Level"), [] { return ScopedVariant(); }, PARAM_OK, VT_I4, 5, 0},
        {"long as I4", WSTR("Level"), [] { return variantI4(0); }, PARAM_OK, VT_I4, 5, 0},
        {"long as BOOL", WSTR("Level"), [] { return variantBool(false); }, PARAM_OK, VT_BOOL, VARIANT_TRUE, 0},
        {"long as R4", WSTR("Level"), [] { return variantR4(1.0f); }, PARAM_OK, VT_I4, 5, 0},
        {"long as numeric BSTR", WSTR("Level"), [] { return variantText(WSTR("7")); }, PARAM_OK, VT_I4, 5, 0},
        {"float as I4", WSTR("Shift"), [] { return variantI4(3); }, PARAM_OK, VT_R4, 0, -0.5f},
        {"float as empty", WSTR("Shift"), [] { return ScopedVariant(); }, PARAM_OK, VT_R4, 0, -0.5f},
        {"float as BOOL", WSTR("Shift"), [] { return variantBool(true); }, PARAM_OK, VT_R4, 0, -0.5f},
    };
    for (const GetCase& c : cases) {
        ScopedVariant v = c.request();
        ASSERT_EQ(params().getParameter(c.name, v.ptr()), c.result) << c.what;
        EXPECT_EQ(V_VT(v.ptr()), c.type) << c.what;
        if (c.type == VT_I4) {
            EXPECT_EQ(V_I4(v.ptr()), c.i4) << c.what;
        } else if (c.type == VT_BOOL) {
            EXPECT_EQ(V_BOOL(v.ptr()), c.i4) << c.what;
        } else {
            EXPECT_EQ(V_R4(v.ptr()), c.r4) << c.what;
        }
    }
}

TEST_F(RegistryTest, BoolRequestOfZeroIsFalse)
{
    // Starts from true so that the expected false can only come from the call. The level is not
    // set here and is still 0 in the new filter.
    ScopedVariant v = variantBool(true);
    ASSERT_EQ(params().getParameter(WSTR("Level"), v.ptr()), PARAM_OK);
    EXPECT_EQ(V_BOOL(v.ptr()), VARIANT_FALSE);
}

TEST_F(RegistryTest, UnconvertibleRequestLeavesTheVariant)
{
    // A text request is accepted when it reads as a number, as "7" does in the table above. "abc"
    // does not, and the string must stay intact because the caller still owns it.
    ScopedVariant v = variantText(WSTR("abc"));
    EXPECT_EQ(params().getParameter(WSTR("Level"), v.ptr()), PARAM_E_TYPE_MISMATCH);
    ASSERT_EQ(V_VT(v.ptr()), VT_BSTR);
    EXPECT_EQ(WString(V_BSTR(v.ptr())), WSTR("abc"));
}

struct SetCase {
    const char* what;
    ScopedVariant (*value)();
    int32_t result;
    int32_t level;
};

TEST_F(RegistryTest, SetConvertsByTheVariantRules)
{
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. BOOL true gives -1, the
    // numeric value of VARIANT_TRUE, and 3e9 fails because it is above 2147483647.
    const SetCase cases[] = {
        {"I4", [] { return variantI4(42); }, PARAM_OK, 42},
        {"BSTR digits", [] { return variantText(WSTR("12")); }, PARAM_OK, 12},
        {"BOOL true", [] { return variantBool(true); }, PARAM_OK, -1},
        {"BOOL false", [] { return variantBool(false); }, PARAM_OK, 0},
        {"R4 2.5 rounds to even", [] { return variantR4(2.5f); }, PARAM_OK, 2},
        {"R4 3.5 rounds to even", [] { return variantR4(3.5f); }, PARAM_OK, 4},
        {"empty", [] { return ScopedVariant(); }, PARAM_OK, 0},
        {"BSTR text", [] { return variantText(WSTR("abc")); }, PARAM_E_TYPE_MISMATCH, 99},
        {"R4 out of range", [] { return variantR4(3e9f); }, PARAM_E_TYPE_MISMATCH, 99},
    };
    for (const SetCase& c : cases) {
        // 99 is no result of a conversion in the table, so finding it afterwards proves that a
        // refused write never reached the setter.
        object->level = 99;
        ScopedVariant v = c.value();
        // A shallow copy: for a BSTR it holds the same pointer, so the comparison also shows that
        // the string was not replaced. It must not be cleared, since v frees the string.
        const VARIANT before = v.get();
        EXPECT_EQ(params().setParameter(WSTR("Level"), v.ptr()), c.result) << c.what;
        EXPECT_EQ(object->level, c.level) << c.what;
        EXPECT_EQ(std::memcmp(&before, v.ptr(), sizeof before), 0) << c.what << ": the caller's VARIANT is unchanged";
    }
}

TEST_F(RegistryTest, FloatFromOtherTypes)
{
    ScopedVariant text = variantText(WSTR("0.25"));
    ASSERT_EQ(params().setParameter(WSTR("Shift"), text.ptr()), PARAM_OK);
    EXPECT_EQ(object->shift, 0.25f);
    // Both -3 and 0.25 are exact in binary floating point, which is why plain equality is enough
    // here.
    ScopedVariant integer = variantI4(-3);
    ASSERT_EQ(params().setParameter(WSTR("Shift"), integer.ptr()), PARAM_OK);
    EXPECT_EQ(object->shift, -3.0f);
}

TEST_F(RegistryTest, CompanionIgnoresWrites)
{
    ScopedVariant v = variantI4(7);
    // The write reports success although the value stays 10, so a caller cannot tell from the
    // result that nothing was stored.
    EXPECT_EQ(params().setParameter(WSTR("_MaxLevel"), v.ptr()), PARAM_OK);
    ScopedVariant get;
    ASSERT_EQ(params().getParameter(WSTR("_MaxLevel"), get.ptr()), PARAM_OK);
    EXPECT_EQ(V_I4(get.ptr()), 10);
}

TEST_F(RegistryTest, DataOperationsFindNothing)
{
    // Neither 0 nor 4, so any write to the size by a failing call would show. "Level" exists, but
    // only as a value parameter, which the data functions do not find.
    size_t size = 3;
    uint8_t buffer[4] = {};
    EXPECT_EQ(params().setParameterData(WSTR("Level"), buffer, 4), PARAM_E_NOT_FOUND);
    EXPECT_EQ(params().getParameterDataSize(WSTR("Level"), &size), PARAM_E_NOT_FOUND);
    EXPECT_EQ(params().getParameterData(WSTR("Level"), buffer, &size), PARAM_E_NOT_FOUND);
    EXPECT_EQ(size, 3u);
    // Null arguments give "not found" here, unlike the value functions, which report
    // PARAM_E_NULL_ARGUMENT.
    EXPECT_EQ(params().setParameterData(nullptr, nullptr, 0), PARAM_E_NOT_FOUND);
}

TEST_F(RegistryTest, NullArguments)
{
    ScopedVariant v = variantI4(1);
    EXPECT_EQ(params().getParameter(nullptr, v.ptr()), PARAM_E_NULL_ARGUMENT);
    EXPECT_EQ(params().getParameter(WSTR("Level"), nullptr), PARAM_E_NULL_ARGUMENT);
    EXPECT_EQ(params().setParameter(nullptr, v.ptr()), PARAM_E_NULL_ARGUMENT);
    EXPECT_EQ(params().setParameter(WSTR("Level"), nullptr), PARAM_E_NULL_ARGUMENT);
    EXPECT_EQ(params().getSettingsText(nullptr), PARAM_E_NULL_ARGUMENT);
    EXPECT_EQ(params().setSettingsText(nullptr), PARAM_E_NULL_ARGUMENT);
    EXPECT_FALSE(params().reservedSlot4());
    EXPECT_FALSE(params().reservedSlot5());
}

TEST_F(RegistryTest, LockIsRecursiveAndExcludesOtherThreads)
{
    // Taken twice by the same thread, so a lock that is not recursive would hang here. Each lock
    // needs its own unlock before another thread can enter.
    params().lock();
    params().lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        params().lock();
        entered = true;
        params().unlock();
    });
    params().unlock();
    // Gives the other thread time to reach its lock call. If it starts late the check still
    // passes, so the delay can miss an error but cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered) << "still held once";
    params().unlock();
    other.join();
    EXPECT_TRUE(entered);
}

} // namespace
