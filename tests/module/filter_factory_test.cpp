/*
 * Checks a factory that hands out descriptors by index and reference-counted filters by name. The
 * fixture registers two filters in a fresh factory for each of its tests, so those tests start
 * from two entries and may add to or empty them freely. The last test needs no factory and reads a
 * descriptor's raw bytes.
 */
#include "module/filter_factory.h"
#include "tests/support/test_filter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Tarnix;

namespace {

WString nameOf(const FilterDescriptor& d) { return WString(d.name); }

class FilterFactoryTest : public ::testing::Test {
protected:
    FilterFactoryTest()
    {
        factory.registerFilter<TestFilter>();
        factory.registerFilter<OtherTestFilter>();
    }
    CFilterFactory factory;
};

TEST_F(FilterFactoryTest, DescribesEntriesInKeyOrder)
{
    FilterDescriptor out;
    // TestFilter was registered first, yet index 0 is the other filter: an index counts through
    // the sorted keys, not the registrations.
    ASSERT_TRUE(factory.describeFilter(0, &out));
    EXPECT_EQ(nameOf(out), WSTR("Another Filter"));
    ASSERT_TRUE(factory.describeFilter(1, &out));
    EXPECT_EQ(nameOf(out), TestFilter::name);
    EXPECT_EQ(out.categoryCode, 4u);
    for (WCHAR c : out.modulePath)
        ASSERT_EQ(c, 0);

    FilterDescriptor untouched;
    // The 0x5A fill makes even a write of zeros visible, so the comparison shows that a failed
    // lookup leaves the caller's buffer alone.
    std::memset(&untouched, 0x5A, sizeof untouched);
    const FilterDescriptor before = untouched;
    EXPECT_FALSE(factory.describeFilter(2, &untouched));
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
    EXPECT_FALSE(factory.describeFilter(0, nullptr));
    EXPECT_EQ(factory.getFactoryStatus(), 1);
}

TEST_F(FilterFactoryTest, NewInstanceByExactName)
{
    IFrameFilter* a = factory.newFilterInstance(TestFilter::name);
    IFrameFilter* b = factory.newFilterInstance(TestFilter::name);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A new instance already carries one reference, so AddRef gives 2 and two releases end it; b
    // needs just one.
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);

    for (const WCHAR* name : {WSTR("TestFilter"), WSTR("test filter"), WSTR("Test Filter "), WSTR("")})
        EXPECT_EQ(factory.newFilterInstance(name), nullptr);
    EXPECT_EQ(factory.newFilterInstance(nullptr), nullptr);
}

TEST_F(FilterFactoryTest, ReRegistrationReplacesTheEntry)
{
    factory.registerFilter<TestFilter>();
    EXPECT_EQ(factory.size(), 2u);
}

TEST_F(FilterFactoryTest, KeysCompareAsUnsignedCodeUnits)
{
    // U+00E9 sorts after ASCII, U+FF21 after U+00E9; a prefix comes first.
    struct High : FrameFilterImpl<High> {
        // Code unit 0xFF21 is 65313 unsigned but -223 as a signed 16-bit value, which would sort
        // before the ASCII keys.
        static FilterDescriptor staticDescriptor() { return makeFilterDescriptor(WSTR("\uFF21"), 4); }
        bool transform(FrameBuffer*, FrameBuffer*) override { return false; }
        void getInputTypes(FormatList&) override {}
        bool getOutputTypes(const FrameFormat&, FormatList&) override { return false; }
    };
    struct Prefix : FrameFilterImpl<Prefix> {
        static FilterDescriptor staticDescriptor() { return makeFilterDescriptor(WSTR("Test"), 4); }
        bool transform(FrameBuffer*, FrameBuffer*) override { return false; }
        void getInputTypes(FormatList&) override {}
        bool getOutputTypes(const FrameFormat&, FormatList&) override { return false; }
    };
    factory.registerFilter<High>();
    factory.registerFilter<Prefix>();
    const WString expected[] = {WSTR("Another Filter"), WSTR("Test"), TestFilter::name, WSTR("\uFF21")};
    FilterDescriptor out;
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(factory.describeFilter(i, &out));
        EXPECT_EQ(nameOf(out), expected[i]) << "index " << i;
    }
}

TEST_F(FilterFactoryTest, DestructorSlotReleasesTheEntries)
{
    // The factory is a fixture member, used again below and destroyed with the fixture, so even
    // with argument 1 this call must not free the object itself.
    factory.scalarDeletingDestructor(1);
    EXPECT_EQ(factory.size(), 0u);
    FilterDescriptor out;
    EXPECT_FALSE(factory.describeFilter(0, &out));
}

TEST(FilterDescriptor, NameIsCutToThirtyThreeCharacters)
{
    const FilterDescriptor d = makeFilterDescriptor(WString(40, WCHAR('n')), 4);
    EXPECT_EQ(WString(d.name), WString(33, WCHAR('n')));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
    // With two-byte characters, 33 letters and a terminator take 68 bytes, so the scan starts just
    // past the name.
    for (size_t i = 68; i < 588; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

} // namespace
