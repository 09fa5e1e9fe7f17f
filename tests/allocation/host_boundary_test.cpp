// No exception leaves the module through the host's interfaces, whatever a filter's
// operations throw: the host is built with another compiler and cannot catch them.
#include "filters/vignetting/vignetting.h"
#include "framework/frame_filter_impl.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/test_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Tarnix::FrameFormat;

// Every operation that a filter class provides throws what the test asks.
class ThrowingFilter final : public Tarnix::FrameFilterImpl<ThrowingFilter> {
public:
    // Shared by all instances and empty until a test assigns it. It must be set before an
    // operation runs, as calling an empty std::function throws std::bad_function_call.
    static inline std::function<void()> raise;

    ThrowingFilter()
    {
        addLongParameter(WSTR("Level"), &ThrowingFilter::getLevel, &ThrowingFilter::setLevel);
    }
    static Tarnix::FilterDescriptor staticDescriptor() { return Tarnix::makeFilterDescriptor(WSTR("Throwing"), 4); }

    // raise runs first in the comma expression, so a throw leaves before there is a result; with a
    // raise that does nothing the operation reports success.
    bool transform(Tarnix::FrameBuffer*, Tarnix::FrameBuffer*) override { return raise(), true; }
    void getInputTypes(Tarnix::FormatList&) override { raise(); }
    bool getOutputTypes(const FrameFormat&, Tarnix::FormatList&) override { return raise(), true; }
    int32_t getLevel(int32_t*) { return raise(), 0; }
    int32_t setLevel(int32_t) { return raise(), 0; }
};

// What one exception must turn into at each interface: an HRESULT for the frame calls, a PARAM
// code for the parameter calls.
struct ThrowCase {
    const char* what;
    std::function<void()> raise;
    HRESULT frameResult;
    int32_t parameterResult;
    int32_t textResult, restoreResult; // a record that cannot be read or written is skipped
};

TEST(HostBoundary, WhatTheOperationsThrowBecomesTheirResult)
{
    // Out of memory ends the parameter calls whichever way it is thrown, while the frame calls
    // give E_OUTOFMEMORY for std::bad_alloc alone. Other errors cost just the record: with Level
    // skipped there is no text to return, hence PARAM_E_NOT_FOUND, and a restore passes over it
    // with PARAM_OK.
    const ThrowCase cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, Tarnix::PARAM_E_OUT_OF_MEMORY,
         Tarnix::PARAM_E_OUT_OF_MEMORY, Tarnix::PARAM_E_OUT_OF_MEMORY},
        {"a failing VARIANT allocation", [] { throw Tarnix::hresult_error(E_OUTOFMEMORY); }, E_FAIL,
         Tarnix::PARAM_E_OUT_OF_MEMORY, Tarnix::PARAM_E_OUT_OF_MEMORY, Tarnix::PARAM_E_OUT_OF_MEMORY},
        {"another failing VARIANT operation", [] { throw Tarnix::hresult_error(DISP_E_BADVARTYPE); }, E_FAIL,
         Tarnix::PARAM_E_TYPE_MISMATCH, Tarnix::PARAM_E_NOT_FOUND, Tarnix::PARAM_OK},
        {"runtime_error", [] { throw std::runtime_error("x"); }, E_FAIL, Tarnix::PARAM_E_TYPE_MISMATCH,
         Tarnix::PARAM_E_NOT_FOUND, Tarnix::PARAM_OK},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        FilterObject<ThrowingFilter> object;
        ThrowingFilter::raise = c.raise;
        Tarnix::IFrameFilter& filter = *object.filter;
        auto source = ombrel::HostFrameBuffer::make(media::Y800, 4, 4);
        auto destination = ombrel::HostFrameBuffer::make(media::Y800, 4, 4);
        const FrameFormat input{media::Y800, 4, 4, 16};
        // Null at the start, and expected to be null still after both failing list calls, so there
        // is no array to free.
        FrameFormat* array = nullptr;
        int32_t count = -1;
        EXPECT_EQ(filter.TransformFrame(&source, &destination), c.frameResult);
        EXPECT_EQ(filter.GetInputTypes(&array, &count), c.frameResult);
        EXPECT_EQ(filter.GetOutputTypes(&input, &array, &count), c.frameResult);
        EXPECT_EQ(array, nullptr);
        EXPECT_EQ(filter.CheckInputType(&input), c.frameResult);
        EXPECT_EQ(filter.CheckOutputType(&input, &input), c.frameResult);

        VARIANT value;
        VariantInit(&value);
        // The type matches the parameter, so the failure comes from setLevel and not from the
        // value. The same VARIANT is then the destination of getParameter, which must leave the 3
        // in place when it fails.
        V_VT(&value) = VT_I4;
        V_I4(&value) = 3;
        EXPECT_EQ(object.params().setParameter(WSTR("Level"), &value), c.parameterResult);
        EXPECT_EQ(object.params().getParameter(WSTR("Level"), &value), c.parameterResult);
        EXPECT_EQ(V_VT(&value), VT_I4);
        EXPECT_EQ(V_I4(&value), 3);
        WCHAR* text = nullptr;
        EXPECT_EQ(object.params().getSettingsText(&text), c.textResult);
        EXPECT_EQ(text, nullptr);
        // One record for Level, with name, type and value on a line each; setLevel throws when the
        // 4 is applied.
        EXPECT_EQ(object.params().setSettingsText(WSTR("Level\nLONG\n4\n")), c.restoreResult);
        // The same object must work again once nothing throws. getLevel here returns 0 without
        // writing a value, so the result code is checked and not the text.
        ThrowingFilter::raise = [] {};
        EXPECT_EQ(object.params().getSettingsText(&text), Tarnix::PARAM_OK) << "the lock was released";
        CoTaskMemFree(text);
    }
}

// A VARIANT type that the platform cannot copy, from the host, is a type mismatch.
TEST(HostBoundary, AVariantOfAnUnknownTypeIsATypeMismatch)
{
    FilterObject<Vignetting> object;
    for (const VARTYPE type : {VARTYPE(0x7FFF), VARTYPE(0x0FFF)}) {
        VARIANT value;
        VariantInit(&value);
        // Only the type tag is set, so the VARIANT owns nothing and needs no clearing.
        // getParameter gets it as its destination and must refuse it with the tag unaltered.
        V_VT(&value) = type;
        EXPECT_EQ(object.params().setParameter(WSTR("Amount"), &value), Tarnix::PARAM_E_TYPE_MISMATCH) << type;
        EXPECT_EQ(object.params().getParameter(WSTR("Amount"), &value), Tarnix::PARAM_E_TYPE_MISMATCH) << type;
        EXPECT_EQ(V_VT(&value), type);
    }
    VARIANT amount;
    VariantInit(&amount);
    // An empty VARIANT is accepted as the destination. Reading 0.5 shows that neither rejected
    // value reached the parameter.
    EXPECT_EQ(object.params().getParameter(WSTR("Amount"), &amount), Tarnix::PARAM_OK);
    EXPECT_EQ(V_R4(&amount), 0.5f) << "unchanged";
}

} // namespace
