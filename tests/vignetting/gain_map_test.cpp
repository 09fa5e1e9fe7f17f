/*
 * Checks the builders of the gain map, which turn five float parameters and a frame size into one
 * int32 gain per pixel, row by row. Parameter sets go through a function pointer to the scalar,
 * sse2 and dispatching builders, and the maps are compared with fixed gains. A second path runs
 * the scalar and sse2 builders side by side and demands equal entries, gains in range and
 * untouched memory behind the map. The last test pins the table of powers by row, column and exact
 * value.
 */
#include "filters/vignetting/gain_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace vignetting;

namespace {

// An empty initializer list yields these defaults, and the rows with {} in the case tables rely on
// that.
struct Parameters {
    float amountComplement = 0.5f; // Amount 0.5
    float power = 1.0f;
    float level = 1.0f;
    float inner = 0.0f;
    float outer = 0.0f;
};

std::string describe(const Parameters& p)
{
    std::ostringstream text;
    text << "amountComplement " << p.amountComplement << ", power " << p.power << ", level " << p.level << ", inner "
         << p.inner << ", outer " << p.outer;
    return text.str();
}

using GainMapForm = void (*)(float, float, float, float, float, int32_t, int32_t, int32_t*, RowRange);

struct Form {
    const char* name;
    GainMapForm build;
};
// NamedPixels, the Amount 0 test and the empty frame test run through these three;
// expectFormsAgree calls the scalar and sse2 builders directly.
const Form forms[] = {{"scalar", scalar::computeGainMap}, {"sse2", sse2::computeGainMap}, {"dispatch", computeGainMap}};

std::vector<int32_t> gainMap(GainMapForm build, const Parameters& p, int32_t width, int32_t height)
{
    // Gains are never negative, so an entry that the builder skips stays -1 and fails the
    // comparison. Width and height must not be negative: the cast to size_t would make a huge
    // count of them.
    std::vector<int32_t> map(size_t(width) * size_t(height), -1);
    // A call through a function pointer has no default arguments, so the row range is passed here,
    // while the direct calls in expectFormsAgree leave it out.
    build(p.amountComplement, p.power, p.level, p.inner, p.outer, width, height, map.data(), allRows);
    return map;
}

// The builders take the complement of Amount: Amount 1 becomes 0, which lets the denominator reach
// zero in the corner.
Parameters amount(float value) { return {1.0f - value, 1.0f, 1.0f, 0.0f, 0.0f}; }
Parameters offsets(float inner, float outer) { return {0.5f, 1.0f, 1.0f, inner, outer}; }
Parameters power(float value) { return {0.5f, value, 1.0f, 0.0f, 0.0f}; }

struct GainCase {
    const char* name;
    int32_t width, height;
    Parameters parameters;
    int32_t x, y;
    int32_t gain;
};

// The expected gains agree with 255 / (c + (1 - c) * (3t^2 - 2t^3)), truncated, where c is
// amountComplement and t the table's power. For (0,240) with the defaults, level 51 and column 100
// give t = 0.19681 and the polynomial 0.10095: 255 / 0.55048 = 463.2, so 463. With Amount 1 it is
// 255 / 0.10095 = 2525.9, so 2525. In the corner t is 0, which gives 255 / 0.5 = 510, or the limit
// 32767 when c is 0 too.
const GainCase gainCases[] = {
    {"defaults, centre", 640, 480, {}, 320, 240, 255},
    {"defaults, corner (0,0) at distance 399.34, level 0", 640, 480, {}, 0, 0, 510},
    {"defaults, corner (639,479), level 1", 640, 480, {}, 639, 479, 509},
    {"defaults, (0,240) at distance 319.50, level 51", 640, 480, {}, 0, 240, 463},
    {"defaults, (320,0), level 102", 640, 480, {}, 320, 0, 378},
    {"Amount 1, corner: zero denominator", 640, 480, amount(1.0f), 0, 0, 32767},
    {"Amount 1, (0,240)", 640, 480, amount(1.0f), 0, 240, 2525},
    {"Amount 1, centre", 640, 480, amount(1.0f), 320, 240, 255},
    {"Inner 0.5 Outer 0.2, (160,120) just inside the inner radius", 640, 480, offsets(0.5f, 0.2f), 160, 120, 255},
    {"Inner 0.5 Outer 0.2, (320,0)", 640, 480, offsets(0.5f, 0.2f), 320, 0, 293},
    {"Inner 0.5 Outer 0.2, corner", 640, 480, offsets(0.5f, 0.2f), 0, 0, 510},
    {"1 x 1, the pixel at the half-diagonal", 1, 1, {}, 0, 0, 510},
    {"2 x 2, centre (1,1)", 2, 2, {}, 1, 1, 255},
    {"2 x 2, (0,0)", 2, 2, {}, 0, 0, 510},
    {"2 x 2, (1,0)", 2, 2, {}, 1, 0, 425},
    {"2 x 2, (0,1)", 2, 2, {}, 0, 1, 425},
    // 1.0 and 1.009 truncate to column 100, the exponent 1.01; 0.999 to column 99, 1.00.
    {"Power 1.009, column 100, (0,240)", 640, 480, power(1.009f), 0, 240, 463},
    {"Power 0.999, column 99, (0,240)", 640, 480, power(0.999f), 0, 240, 461},
};

TEST(GainMap, NamedPixels)
{
    for (const GainCase& c : gainCases)
        for (const Form& form : forms) {
            const std::vector<int32_t> map = gainMap(form.build, c.parameters, c.width, c.height);
            EXPECT_EQ(map[size_t(c.y) * size_t(c.width) + size_t(c.x)], c.gain)
                << c.name << " [" << form.name << ", " << describe(c.parameters) << "]";
        }
}

TEST(GainMap, AmountZeroGivesTheBaseGainEverywhere)
{
    // With a complement of 1 the offsets and the power must drop out. The second set leaves a band
    // of only 1 - 0.45 - 0.5 = 0.05, the third one of 0.1 with the lowest power.
    const Parameters cases[] = {amount(0.0f), {1.0f, 1.95f, 1.0f, 0.45f, 0.5f}, {1.0f, 0.1f, 1.0f, 0.9f, 0.0f}};
    for (const Parameters& p : cases)
        for (const Form& form : forms)
            for (const int32_t gain : gainMap(form.build, p, 37, 23)) {
                ASSERT_EQ(gain, 255) << form.name << ", " << describe(p);
            }
}

TEST(GainMap, EmptyFrameWritesNothing)
{
    // The pair {-4, -4} has the positive product 16, so a builder that tested only the product
    // would write 16 entries.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 480}, {640, 0}, {0, 0}, {-1, 5}, {5, -1}, {-4, -4}};
    for (const auto& [width, height] : sizes)
        for (const Form& form : forms) {
            // The map is built by hand because gainMap cannot size a vector for a negative width
            // or height.
            std::vector<int32_t> map(64, -7);
            form.build(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, width, height, map.data(), allRows);
            EXPECT_EQ(map, std::vector<int32_t>(64, -7)) << form.name << ", " << width << " x " << height;
        }
}

// The vector form against the scalar one, entry for entry, with guard entries after
// the map; every entry within 0 ... 32767, whatever the parameters.
void expectFormsAgree(const Parameters& p, int32_t width, int32_t height)
{
    const size_t count = size_t(width) * size_t(height);
    constexpr int32_t guard = -7;
    // Eight spare entries behind the map catch a vector loop that stores a whole group where only
    // a remainder is left.
    std::vector<int32_t> scalarMap(count + 8, guard), vectorMap(count + 8, guard);
    scalar::computeGainMap(p.amountComplement, p.power, p.level, p.inner, p.outer, width, height, scalarMap.data());
    sse2::computeGainMap(p.amountComplement, p.power, p.level, p.inner, p.outer, width, height, vectorMap.data());
    const std::string where = std::to_string(width) + " x " + std::to_string(height) + ", " + describe(p);
    for (size_t i = 0; i < count + 8; ++i) {
        if (scalarMap[i] != vectorMap[i]) {
            ADD_FAILURE() << "entry " << i << ": scalar " << scalarMap[i] << ", sse2 " << vectorMap[i] << " [" << where
                          << "]";
            return;
        }
        // The entries are known to be equal here, so checking the scalar map covers both. Behind
        // the map the guard value is demanded, since two builders that overrun alike would still
        // agree.
        const bool inRange = i < count ? scalarMap[i] >= 0 && scalarMap[i] <= 32767 : scalarMap[i] == guard;
        if (!inRange) {
            ADD_FAILURE() << "entry " << i << " is " << scalarMap[i] << " [" << where << "]";
            return;
        }
    }
}

TEST(GainMap, VectorEqualsScalarBitForBit)
{
    std::vector<Parameters> cases = {{},
                                     amount(0.0f),
                                     amount(1.0f),
                                     offsets(0.5f, 0.2f),
                                     offsets(0.9f, 0.05000001f),
                                     offsets(0.45f, 0.5f),
                                     power(0.1f),
                                     power(1.95f),
                                     {0.7f, 0.37f, 1.0f, 0.3f, 0.1f}};
    std::mt19937 random(20240611);
    // Each offset stays below 0.475, so that two of them leave a band of at least about 0.05, as
    // the setters' limit of 0.95 on the sum does.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), powers(0.1f, 1.95f), offset(0.0f, 0.475f);
    for (int i = 0; i < 12; ++i)
        cases.push_back({unit(random), powers(random), 1.0f, offset(random), offset(random)});

    for (const Parameters& p : cases) {
        // Forty widths in a row give each possible remainder after groups of four, including
        // widths with no full group at all.
        for (int32_t width = 1; width <= 40; ++width)
            for (const int32_t height : {1, 2, 3, 7})
                expectFormsAgree(p, width, height);
        for (const auto& [width, height] : std::initializer_list<std::pair<int32_t, int32_t>>{
                 {640, 480}, {641, 479}, {1, 600}, {601, 1}, {2, 997}, {3, 1001}})
            expectFormsAgree(p, width, height);
    }
    expectFormsAgree({}, 1920, 1080);
    expectFormsAgree(offsets(0.2f, 0.3f), 3840, 2160);
}

// The setters keep the parameters within their ranges; the build must stay defined
// without them: no index outside the exponent table, no undefined conversion.
TEST(GainMap, AnyParametersGiveGainsInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    const Parameters cases[] = {
        power(nan), power(inf), power(-inf), power(-3.0f), power(2.56f), power(40.0f),
        offsets(nan, 0.0f), offsets(0.0f, nan), offsets(inf, 0.0f), offsets(0.0f, -inf),
        offsets(1.0f, 0.0f),  // empty band
        offsets(0.6f, 0.6f),  // negative band
        offsets(-2.0f, 0.0f),
        {nan, 1.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, {inf, 1.0f, 1.0f, 0.0f, 0.0f},
        {0.5f, 1.0f, nan, 0.0f, 0.0f}, {0.5f, 1.0f, inf, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, -1.0f, 0.0f, 0.0f}, {nan, nan, nan, nan, nan},
    };
    // clang-format on
    for (const Parameters& p : cases) {
        // NaN and infinity must also end in the same gain in both forms, so a comparison or a
        // limit cannot be written differently in one of them.
        expectFormsAgree(p, 33, 17);
        expectFormsAgree(p, 640, 480);
    }
}

TEST(ExponentTable, RowsAndColumns)
{
    const ExponentTable& table = exponentTable();
    // The same address twice shows that the table is shared and not built again for a second
    // caller.
    EXPECT_EQ(&table, &exponentTable());
    for (int k = 0; k < 255; ++k) {
        // Zero to a positive power is 0 and one to a power is 1, so the two end rows do not depend
        // on the column.
        EXPECT_EQ(table[0][k], 0.0f) << "row 0, column " << k;
        EXPECT_EQ(table[255][k], 1.0f) << "row 255, column " << k;
    }
    // Column k has the exponent (k + 1) / 100: column 99 is 1, the bases themselves.
    for (int l = 0; l < 256; ++l)
        EXPECT_EQ(table[l][99], float(l) / 255.0f) << "row " << l;
    // The correctly rounded powers, whatever the C library's powf gives.
    EXPECT_EQ(table[51][0], 0x1.f7d35cp-1f) << "0.2^0.01";
    EXPECT_EQ(table[51][100], 0x1.930f7ep-3f) << "0.2^1.01";
    // Column 254 is the last one, with the exponent 2.55.
    EXPECT_EQ(table[128][254], 0x1.6136cep-3f) << "(128/255)^2.55";
}

} // namespace
