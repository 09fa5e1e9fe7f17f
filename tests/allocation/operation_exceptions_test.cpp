// What a filter's operations throw leaves the host's interfaces as it was thrown,
// the outputs of the failed call untouched, and the object works on afterwards.
#include "filters/vignetting/vignetting.h"
#include "framework/frame_filter_impl.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/test_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <thread>

namespace {

using Tarnix::FrameFormat;
using Tarnix::hresult_error;

// Every operation that a filter class provides throws what the test asks.
class ThrowingFilter final : public Tarnix::FrameFilterImpl<ThrowingFilter> {
public:
    // Starts as a no-op, so a filter works before a test sets it. Being static it outlives each
    // object, so a test sets it back before it expects success.
    static inline std::function<void()> raise = [] {};

    ThrowingFilter() { addLongParameter(WSTR("Level"), &ThrowingFilter::getLevel, &ThrowingFilter::setLevel); }
    static Tarnix::FilterDescriptor staticDescriptor() { return Tarnix::makeFilterDescriptor(WSTR("Throwing"), 4); }

    bool transform(Tarnix::FrameBuffer*, Tarnix::FrameBuffer*) override { return raise(), true; }
    void getInputTypes(Tarnix::FormatList& list) override
    {
        // Throws before the list gets its entry. Without a throw there is exactly one format,
        // which is the count of 1 that the test expects.
        raise();
        list.push_back({media::Y800, 0, 0, 0});
    }
    bool getOutputTypes(const FrameFormat& input, Tarnix::FormatList& list) override
    {
        raise();
        list.push_back(input);
        return true;
    }
    int32_t getLevel(int32_t* value) { return raise(), *value = level, 0; }
    // The order matters: level is assigned only once raise has returned, so a throwing call leaves
    // the old value and the test can tell whether a setter finished.
    int32_t setLevel(int32_t value) { return raise(), level = value, 0; }

    // Whether another thread can take the parameter lock now.
    bool lockFreeForOthers()
    {
        // A critical section can be entered again by the thread that owns it, so a try on the
        // calling thread would succeed even with the lock left held. Only a second thread can
        // tell. The join must come before taken is read, as the other thread writes it.
        bool taken = false;
        std::thread other([&] {
            taken = TryEnterCriticalSection(&paramLock) != FALSE;
            if (taken)
                LeaveCriticalSection(&paramLock);
        });
        other.join();
        return taken;
    }

    int32_t level = 0;
};

struct ThrowCase {
    const char* what;
    std::function<void()> raise;
    HRESULT code; // of the hresult_error; 0 for std::bad_alloc
};

// call leaves with the case's exception.
void expectRaised(const ThrowCase& c, const char* operation, const std::function<void()>& call)
{
    // A normal return, another type and another code all fail. The code also tells the type: with
    // 0 expected, an hresult_error carrying a failure code does not match, and with a non-zero
    // code std::bad_alloc does not.
    try {
        call();
        ADD_FAILURE() << operation << ": returned";
    } catch (const std::bad_alloc&) {
        EXPECT_EQ(c.code, 0) << operation << ": std::bad_alloc";
    } catch (const hresult_error& error) {
        EXPECT_EQ(error.code, c.code) << operation;
    } catch (...) {
        ADD_FAILURE() << operation << ": another exception";
    }
}

// A VT_I4 value lies in the VARIANT itself, so the returned copy owns nothing and needs no
// VariantClear.
VARIANT longVariant(int32_t value)
{
    VARIANT variant;
    VariantInit(&variant);
    V_VT(&variant) = VT_I4;
    V_I4(&variant) = value;
    return variant;
}

TEST(OperationExceptions, LeaveTheInterfacesUnchangedAndTheObjectIntact)
{
    const ThrowCase cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, 0},
        {"a failing VARIANT allocation", [] { throw hresult_error(E_OUTOFMEMORY); }, E_OUTOFMEMORY},
        {"another failing VARIANT operation", [] { throw hresult_error(DISP_E_BADVARTYPE); }, DISP_E_BADVARTYPE},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        FilterObject<ThrowingFilter> object;
        Tarnix::IFrameFilter& filter = *object.filter;
        Tarnix::IParameterCtrl& params = object.params();
        auto source = ombrel::HostFrameBuffer::make(media::Y800, 4, 4);
        auto destination = ombrel::HostFrameBuffer::make(media::Y800, 4, 4);
        const FrameFormat input{media::Y800, 4, 4, 16};
        // The outputs start as a local's address and -7, so that a write shows even if it stores
        // null or 0. Until a successful call replaces them, the pointers are only compared and
        // must not be freed.
        FrameFormat sentinel{};
        FrameFormat* array = &sentinel;
        int32_t count = -7;
        VARIANT value = longVariant(3);
        WCHAR* text = reinterpret_cast<WCHAR*>(&sentinel);

        ThrowingFilter::raise = c.raise;
        expectRaised(c, "TransformFrame", [&] { filter.TransformFrame(&source, &destination); });
        expectRaised(c, "GetInputTypes", [&] { filter.GetInputTypes(&array, &count); });
        expectRaised(c, "GetOutputTypes", [&] { filter.GetOutputTypes(&input, &array, &count); });
        EXPECT_TRUE(array == &sentinel && count == -7) << "the format list outputs were written";
        expectRaised(c, "CheckInputType", [&] { filter.CheckInputType(&input); });
        expectRaised(c, "CheckOutputType", [&] { filter.CheckOutputType(&input, &input); });
        expectRaised(c, "setParameter", [&] { params.setParameter(WSTR("Level"), &value); });
        expectRaised(c, "getParameter", [&] { params.getParameter(WSTR("Level"), &value); });
        EXPECT_TRUE(V_VT(&value) == VT_I4 && V_I4(&value) == 3) << "the caller's VARIANT was changed";
        expectRaised(c, "getSettingsText", [&] { params.getSettingsText(&text); });
        EXPECT_EQ(text, reinterpret_cast<WCHAR*>(&sentinel)) << "the text pointer was written";
        EXPECT_TRUE(object->lockFreeForOthers()) << "getSettingsText left the lock held";
        expectRaised(c, "setSettingsText", [&] { params.setSettingsText(WSTR("Level\nLONG\n4\n")); });

        // From here on the same object, after nine failed calls, must work normally.
        ThrowingFilter::raise = [] {};
        EXPECT_EQ(filter.TransformFrame(&source, &destination), S_OK);
        EXPECT_EQ(filter.GetInputTypes(&array, &count), S_OK);
        EXPECT_EQ(count, 1);
        CoTaskMemFree(array);
        // setParameter with 3 and setSettingsText with 4 both threw in setLevel, so neither number
        // may show here.
        EXPECT_EQ(object->level, 0) << "no setter ran";
        EXPECT_EQ(params.setSettingsText(WSTR("Level\nLONG\n4\n")), Tarnix::PARAM_OK);
        // ASSERT ends the test on failure, because text would still be the sentinel's address,
        // which must be neither read as a string nor freed. On success the 4 restored above comes
        // back as the same record.
        ASSERT_EQ(params.getSettingsText(&text), Tarnix::PARAM_OK);
        EXPECT_EQ(WString(text), WString(WSTR("Level\nLONG\n4\n")));
        CoTaskMemFree(text);
    }
}

// A VARIANT of a type that the platform cannot copy, from the host: the failing
// VariantCopy leaves the operation as its HRESULT, and the value stays.
TEST(OperationExceptions, AVariantOfAnUnknownTypeLeavesAsTheFailingResult)
{
    FilterObject<Vignetting> object;
    // expectRaised reads the code and not raise, which does nothing here because the exception
    // comes from copying the VARIANT.
    const ThrowCase unknownType{"VT 0x7FFF", [] {}, DISP_E_BADVARTYPE};
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VARTYPE(0x7FFF);
    expectRaised(unknownType, "setParameter", [&] { object.params().setParameter(WSTR("Amount"), &value); });
    expectRaised(unknownType, "getParameter", [&] { object.params().getParameter(WSTR("Amount"), &value); });
    EXPECT_EQ(V_VT(&value), VARTYPE(0x7FFF));
    // A separate, empty VARIANT, since value keeps its unusable type. Reading 0.5 shows that the
    // failed setParameter did not reach the parameter.
    VARIANT amount;
    VariantInit(&amount);
    EXPECT_EQ(object.params().getParameter(WSTR("Amount"), &amount), Tarnix::PARAM_OK);
    EXPECT_EQ(V_R4(&amount), 0.5f) << "unchanged";
}

} // namespace
