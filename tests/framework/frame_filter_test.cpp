/*
 * Exercises the COM-style surface of a frame filter through small test filters: lifetime,
 * interface lookup, format negotiation, the transform wrapper and the descriptor. One test filter
 * lists two input formats, while the other lists none and refuses to give output types, which
 * covers the empty and failing paths. Many tests first fill the output variables with marker
 * values, so that a value written by the call can be told from one left alone.
 */
#include "host/ombrel/frame_buffer.h"
#include "tests/support/test_filter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Tarnix;

namespace {

const GUID someOtherIid = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(FrameFilter, ReferenceCountingDestroysOnLastRelease)
{
    // Counted relative to the start, so objects alive elsewhere do not disturb the test.
    const int before = TestFilter::liveObjects;
    TestFilter* filter = newFilterObject<TestFilter>();
    EXPECT_EQ(TestFilter::liveObjects, before + 1);
    EXPECT_EQ(filter->AddRef(), 2u);
    EXPECT_EQ(filter->Release(), 1u);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(TestFilter::liveObjects, before);
}

TEST(FrameFilter, DestructorSlotOfTheParameterFaceDestroysTheWholeObject)
{
    const int before = TestFilter::liveObjects;
    TestFilter* filter = newFilterObject<TestFilter>();
    IParameterCtrl* params = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IParameterCtrl, reinterpret_cast<void**>(&params)), S_OK);
    // The call goes through the parameter face, which lies at another address than the frame
    // filter face, yet it must destroy the complete object. There is no Release afterwards,
    // because the object is gone.
    params->scalarDeletingDestructor(1);
    EXPECT_EQ(TestFilter::liveObjects, before);
}

TEST(FrameFilter, QueryInterface)
{
    FilterObject<TestFilter> object;
    void* out = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IParameterCtrl, &out), S_OK);
    // The casts move the pointer to the matching base, so the two faces of one object compare as
    // different addresses.
    EXPECT_EQ(out, static_cast<IParameterCtrl*>(object.filter));
    EXPECT_NE(out, static_cast<IFrameFilter*>(object.filter));
    // A new object holds one reference. AddRef returning 2 shows that the query before it added
    // none, and the Release below restores the count to 1.
    EXPECT_EQ(object->AddRef(), 2u) << "the parameter face adds no reference";
    object->Release();

    ASSERT_EQ(object->QueryInterface(IID_IUnknownValue, &out), S_OK);
    EXPECT_EQ(out, static_cast<IFrameFilter*>(object.filter));
    EXPECT_EQ(object->Release(), 1u) << "IUnknown added one reference";

    // Any non-null marker will do: it shows that a failed query leaves the caller's pointer as it
    // was.
    void* untouched = &out;
    EXPECT_EQ(object->QueryInterface(someOtherIid, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, &out);
    EXPECT_EQ(object->QueryInterface(IID_IUnknownValue, nullptr), E_POINTER);
}

TEST(FrameFilter, GetInputTypesHandsOutTaskMemory)
{
    FilterObject<TestFilter> object;
    FrameFormat* array = nullptr;
    int32_t count = -1;
    ASSERT_EQ(object->GetInputTypes(&array, &count), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(array[0].subtype, media::Y800);
    EXPECT_EQ(array[1].width, 640);
    // The caller owns the array and frees it with the COM task allocator.
    CoTaskMemFree(array);

    EXPECT_EQ(object->GetInputTypes(nullptr, &count), E_POINTER);
    EXPECT_EQ(object->GetInputTypes(&array, nullptr), E_POINTER);

    FilterObject<OtherTestFilter> empty;
    // A non-null start value, so that the nullptr expected below must have been written by the
    // call. An empty list is S_FALSE with no array and count 0, not an error.
    array = reinterpret_cast<FrameFormat*>(&count);
    EXPECT_EQ(empty->GetInputTypes(&array, &count), S_FALSE);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
}

TEST(FrameFilter, GetOutputTypesEchoesTheInput)
{
    FilterObject<TestFilter> object;
    // A buffer size of 1 does not match 1280 x 960, so the comparison shows that the input is
    // copied and not worked out again.
    const FrameFormat input{media::UYVY, 1280, 960, 1};
    FrameFormat* array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(object->GetOutputTypes(&input, &array, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(&array[0], &input, sizeof input), 0);
    CoTaskMemFree(array);
    EXPECT_EQ(object->GetOutputTypes(&input, nullptr, &count), E_POINTER);

    FilterObject<OtherTestFilter> refusing;
    array = nullptr;
    // Unlike the empty input list above, a refusal leaves the count as the caller had it.
    count = 7;
    EXPECT_EQ(refusing->GetOutputTypes(&input, &array, &count), E_FAIL);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 7);
}

struct MatchCase {
    const char* what;
    FrameFormat offered;
    // The result expected of the check, for the input table and the output table alike.
    HRESULT input;
};

TEST(FrameFilter, CheckInputTypeMatchesTheList)
{
    // The list: Y800 of any size, RGB24 of 640 x 480 in 921600 bytes.
    const MatchCase cases[] = {
        {"Y800 any size", {media::Y800, 1920, 1080, 2073600}, S_OK},
        {"RGB24 exact", {media::RGB24, 640, 480, 921600}, S_OK},
        {"RGB24 any size", {media::RGB24, 0, 0, 0}, S_OK},
        {"RGB24 smaller buffer", {media::RGB24, 640, 480, 1000}, S_OK},
        {"RGB24 larger buffer", {media::RGB24, 640, 480, 921601}, E_FAIL},
        {"RGB24 other size", {media::RGB24, 320, 240, 0}, E_FAIL},
        {"RGB24 width 0 only", {media::RGB24, 0, 480, 0}, E_FAIL},
        {"UYVY", {media::UYVY, 0, 0, 0}, E_FAIL},
        {"GUID_NULL", {media::Null, 1, 2, 3}, S_OK},
    };
    // For an input, the listed buffer size is an upper limit: 640 * 480 * 3 = 921600 passes and
    // 921601 does not. A size of 0 x 0 means any size, but a zero width alone does not, and the
    // null subtype matches whatever its size.
    FilterObject<TestFilter> object;
    for (const MatchCase& c : cases)
        EXPECT_EQ(object->CheckInputType(&c.offered), c.input) << c.what;
    EXPECT_EQ(object->CheckInputType(nullptr), E_POINTER);
    FilterObject<OtherTestFilter> empty;
    // With an empty list even the Y800 frame accepted above is refused.
    EXPECT_EQ(empty->CheckInputType(&cases[0].offered), E_FAIL);
}

TEST(FrameFilter, CheckOutputTypeAgainstTheEchoedInput)
{
    // The buffer rule turns round for outputs: the offered buffer must hold at least what the
    // echoed input states, so 1000 fails and 2000000 passes. A mismatch here is S_FALSE, where the
    // input check gives E_FAIL.
    const FrameFormat input{media::RGB24, 640, 480, 921600};
    const MatchCase cases[] = {
        {"equal", input, S_OK},
        {"smaller buffer", {media::RGB24, 640, 480, 1000}, S_FALSE},
        {"larger buffer", {media::RGB24, 640, 480, 2000000}, S_OK},
        {"other width", {media::RGB24, 641, 480, 921600}, S_FALSE},
        {"any size", {media::RGB24, 0, 0, 921600}, S_OK},
        {"other subtype", {media::RGB32, 640, 480, 921600}, S_FALSE},
    };
    FilterObject<TestFilter> object;
    for (const MatchCase& c : cases)
        EXPECT_EQ(object->CheckOutputType(&input, &c.offered), c.input) << c.what;
    FilterObject<OtherTestFilter> refusing;
    EXPECT_EQ(refusing->CheckOutputType(&input, &input), S_FALSE);
}

TEST(FrameFilter, ClearRecordFlagWritesOnlyByteEight)
{
    FilterObject<TestFilter> object;
    uint8_t record[12];
    std::memset(record, 0xA5, sizeof record);
    // Set to something other than zero, so that the clearing shows. The other bytes keep 0xA5,
    // which reveals a write that is too wide.
    record[8] = 1;
    EXPECT_EQ(object->ClearRecordFlag(reinterpret_cast<FlagRecord*>(record)), S_OK);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(record[i], i == 8 ? 0 : 0xA5) << "byte " << i;
    EXPECT_EQ(object->ClearRecordFlag(nullptr), E_POINTER);
}

TEST(FrameFilter, NotificationsSucceed)
{
    FilterObject<TestFilter> object;
    EXPECT_EQ(object->NotifyFirst(nullptr), S_OK);
    // Address 1 cannot be read, so success also shows that the argument is not followed.
    EXPECT_EQ(object->NotifySecond(reinterpret_cast<void*>(1)), S_OK);
}

TEST(FrameFilter, TransformFrameWrapsTransform)
{
    FilterObject<TestFilter> object;
    auto source = ombrel::HostFrameBuffer::make(media::Y800, 4, 2);
    auto destination = ombrel::HostFrameBuffer::make(media::Y800, 4, 2);
    source.bytes()[3] = 9;
    EXPECT_EQ(object->TransformFrame(&source, &destination), S_OK);
    EXPECT_EQ(destination.bytes()[3], 9);
    destination.dropMemory();
    EXPECT_EQ(object->TransformFrame(&source, &destination), S_FALSE);
    EXPECT_EQ(object->TransformFrame(nullptr, &destination), E_POINTER);
    // Three calls but two transforms: the null source is turned away with E_POINTER, while the
    // call without destination memory still counts.
    EXPECT_EQ(object->transforms, 2);
}

TEST(FrameFilter, DescriptorCarriesTheModulePath)
{
    FilterObject<TestFilter> object;
    FilterDescriptor out;
    // Filled with ones, so the zeros expected in the path must come from getDescriptor itself,
    // even before a path is set.
    std::memset(&out, 0xFF, sizeof out);
    object->getDescriptor(&out);
    EXPECT_EQ(WString(out.name), TestFilter::name);
    EXPECT_EQ(out.categoryCode, 4u);
    for (WCHAR c : out.modulePath)
        ASSERT_EQ(c, 0);

    // 259 characters and the terminator make 260, the longest path that is kept whole. The path of
    // 300 below loses its last 41 characters.
    const WString path259(259, WCHAR('p'));
    object->setModulePath(path259.c_str());
    object->getDescriptor(&out);
    EXPECT_EQ(WString(out.modulePath), path259);

    const WString path300(300, WCHAR('q'));
    object->setModulePath(path300.c_str());
    object->getDescriptor(&out);
    EXPECT_EQ(WString(out.modulePath), path300.substr(0, 259)) << "cut to fit with its terminator";
    EXPECT_EQ(out.categoryCode, 4u);

    // Every element is checked, so nothing of the longer path set before may remain behind the
    // terminator.
    object->setModulePath(WSTR(""));
    object->getDescriptor(&out);
    for (WCHAR c : out.modulePath)
        ASSERT_EQ(c, 0);
    // There is nothing to compare: a null target just has to return without a crash.
    object->getDescriptor(nullptr);
}

} // namespace
