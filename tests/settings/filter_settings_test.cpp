// The settings text of the module's own filters, fresh from the factory's classes.
#include "filters/perspective/perspective_distortion.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/settings/settings_fixtures.h"
#include "tests/support/test_filter.h"
#include "tests/support/tested_filters.h"

#include <sstream>

using namespace Tarnix;

namespace {

// The first two lines of a three-line settings record. The value line is covered by comparing
// readings instead.
struct Record {
    std::string name, keyword;
};

// Every parameter's name and reading, in registration order.
std::vector<std::string> readings(IParameterCtrl& parameters, std::vector<Record>* records = nullptr)
{
    std::vector<std::string> all;
    ParameterInfo info;
    // The index runs until getParameterInfo returns false, so the number of parameters needn't be
    // known beforehand.
    for (uint32_t index = 0; parameters.getParameterInfo(index, &info); ++index) {
        const std::string name = narrow(WStringView(info.name));
        all.push_back(describeReading(parameters, info.name));
        // A kind other than LONG or FLOAT is recorded as "?", which matches no expected keyword
        // and so makes the comparison in freshTextRestoresEveryReading fail.
        if (records)
            records->push_back({name, info.kind == PK_LONG ? "LONG" : info.kind == PK_FLOAT ? "FLOAT" : "?"});
    }
    return all;
}

// Takes over the string that getSettingsText allocates, converts it to UTF-8 and frees it with
// CoTaskMemFree. A null result is returned as empty text, so a failed call is reported without a
// crash.
std::string settingsText(IParameterCtrl& parameters)
{
    WCHAR* text = nullptr;
    EXPECT_EQ(parameters.getSettingsText(&text), 0);
    if (!text)
        return {};
    const std::string utf8 = narrow(WStringView(text));
    CoTaskMemFree(text);
    return utf8;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void freshTextRestoresEveryReading(const TestedFilter& filter)
{
    TestedObject fresh(filter);
    std::vector<Record> records;
    const std::vector<std::string> before = readings(fresh.params(), &records);
    // Without parameters the comparisons below would pass while testing nothing.
    ASSERT_FALSE(records.empty());

    // Every parameter, companions included, as a LONG or FLOAT record in order.
    const std::string text = settingsText(fresh.params());
    std::istringstream lines(text);
    std::string name, keyword, value;
    size_t index = 0;
    // A record is three lines: name, keyword, value. The loop takes them together and stops when a
    // full record can no longer be read.
    while (std::getline(lines, name) && std::getline(lines, keyword) && std::getline(lines, value)) {
        // Must stop the function, not merely report: a surplus record would index past the end of
        // the list.
        ASSERT_LT(index, records.size());
        EXPECT_EQ(name, records[index].name);
        EXPECT_EQ(keyword, records[index].keyword) << name;
        EXPECT_FALSE(value.empty()) << name;
        ++index;
    }
    // Catches text that ends early, which the loop alone would accept.
    EXPECT_EQ(index, records.size());

    // Read back into the same and into another fresh instance: nothing moves.
    EXPECT_EQ(fresh.params().setSettingsText(utf16FromUtf8(text).c_str()), 0);
    EXPECT_EQ(readings(fresh.params()), before);
    TestedObject other(filter);
    EXPECT_EQ(other.params().setSettingsText(utf16FromUtf8(text).c_str()), 0);
    EXPECT_EQ(readings(other.params()), before);
    // Writing the restored state again must give the identical text, so formatting and parsing
    // agree in both directions.
    EXPECT_EQ(settingsText(other.params()), text);
}

class FreshFilterSettings : public ::testing::TestWithParam<TestedFilter> {};

TEST_P(FreshFilterSettings, RestoreEveryReading) { freshTextRestoresEveryReading(GetParam()); }

// The lambda puts the filter's name into the test name; googletest needs these to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryFilter, FreshFilterSettings, ::testing::ValuesIn(testedFilters()),
                         [](const auto& info) { return info.param.name(); });

// "nan" and "inf" start no number: the offsets restore as 0 and the frame is
// corrected, not black.
TEST(FilterSettings, WordsRestoreFloatsAsZero)
{
    FilterObject<PerspectiveDistortion> filter;
    const std::string text = "Strength\nLONG\n64\nXOffset\nFLOAT\nnan\nYOffset\nFLOAT\n-inf\n";
    EXPECT_EQ(filter->setSettingsText(utf16FromUtf8(text).c_str()), 0);
    // Bits 0 means positive zero, so not even the minus sign of "-inf" in the YOffset record is
    // kept.
    EXPECT_EQ(describeReading(filter.params(), WSTR("XOffset")), "XOffset result 0 vt 4 bits 0");
    EXPECT_EQ(describeReading(filter.params(), WSTR("YOffset")), "YOffset result 0 vt 4 bits 0");

    auto source = ombrel::HostFrameBuffer::make(media::Y800, 64, 48);
    auto destination = ombrel::HostFrameBuffer::make(media::Y800, 64, 48);
    // With a uniform source, any pixel sampled from inside the image gives 200, whatever the
    // correction does at Strength 64.
    std::fill(source.bytes().begin(), source.bytes().end(), uint8_t(200));
    ASSERT_TRUE(filter->transform(&source, &destination));
    // Y800 has one byte per pixel, so row 24, column 32 of the 64 wide frame is byte 24 * 64 + 32
    // = 1568.
    EXPECT_EQ(destination.bytes()[24 * 64 + 32], 200) << "the centre pixel";
}

} // namespace
