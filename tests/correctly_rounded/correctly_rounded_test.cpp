// The correctly rounded routines in every build: special values, the arguments whose
// double result lies closest to a rounding boundary (the Windows build has no MPFR to
// decide them), the SSE2 atan against the scalar one, and digests of a large sample of
// atan and of the whole exponent table against those of the routines that the native
// exhaustive test proves.
#include "framework/correctly_rounded.h"
#include "framework/cpu_features.h"
#include "tests/correctly_rounded/expected_digests.h"
#include "tests/correctly_rounded/routine_outputs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float largest = std::numeric_limits<float>::max();

// Results are compared as bit patterns because == would take 0 and -0 as equal and would never
// find a NaN equal to itself.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

std::string hex(float f)
{
    char text[48];
    // The %a form shows the value exactly, in the notation of the tables here, so a failing
    // argument can be pasted into them.
    std::snprintf(text, sizeof text, "%a (0x%08X)", double(f), unsigned(bitsOf(f)));
    return text;
}

struct AtanCase {
    float x, expected;
};

// Correctly rounded values, from MPFR.
const AtanCase atanCases[] = {
    {0.0f, 0.0f},
    {-0.0f, -0.0f},
    {0x1p-149f, 0x1p-149f},
    {0x1p-126f, 0x1p-126f},
    {0x1.0624dep-10f, 0x1.0624d8p-10f},
    {0.5f, 0x1.dac67p-2f},
    {0x1.fffffep-1f, 0x1.921fb4p-1f},
    {1.0f, 0x1.921fb6p-1f},
    {-1.0f, -0x1.921fb6p-1f},
    {3.0f, 0x1.3fc176p+0f},
    {1e10f, 0x1.921fb6p+0f},
    {largest, 0x1.921fb6p+0f},
    {inf, 0x1.921fb6p+0f},
    {-inf, -0x1.921fb6p+0f},
    // The double atan of these lies within 2^-49 of a midpoint between two floats.
    {0x1.4f7476p-11f, 0x1.4f7474p-11f},
    {0x1.588696p-10f, 0x1.588688p-10f},
    {0x1.ac6ff4p-10f, 0x1.ac6fdcp-10f},
    {0x1.f83792p-9f, 0x1.f836fp-9f},
    {0x1.1ad646p-4f, 0x1.1a6386p-4f},
    {0x1.4846c2p-3f, 0x1.4581eap-3f},
    {0x1.c0db62p-2f, 0x1.a70702p-2f},
    {0x1.120b18p+0f, 0x1.a38bd8p-1f},
    {0x1.6afe3ap+1f, 0x1.3b5652p+0f},
    {0x1.7e298ap+2f, 0x1.67a56cp+0f},
    {0x1.35cd6cp+5f, 0x1.8b83c2p+0f},
    {0x1.836deap+5f, 0x1.8cd6a8p+0f},
    {0x1.9ba944p+5f, 0x1.8d2648p+0f},
    {0x1.d7dee6p+5f, 0x1.8dc8bcp+0f},
    {0x1.721ee4p+18f, 0x1.921f88p+0f},
    {0x1.943602p+19f, 0x1.921fa2p+0f},
    {0x1.46cf46p+21f, 0x1.921faep+0f},
    {0x1.c3c4e4p+22f, 0x1.921fb2p+0f},
    {0x1.e00a2ap+25f, 0x1.921fb4p+0f},
    {0x1.e00a2cp+25f, 0x1.921fb4p+0f},
    {0x1.e00a2ep+25f, 0x1.921fb4p+0f},
    {0x1.e00a3p+25f, 0x1.921fb6p+0f},
    {0x1.e00a32p+25f, 0x1.921fb6p+0f},
    {0x1.e00a34p+25f, 0x1.921fb6p+0f},
};

TEST(CorrectlyRoundedAtan, KnownValuesInBothForms)
{
    for (const AtanCase& c : atanCases) {
        EXPECT_EQ(bitsOf(correctly_rounded::atan(c.x)), bitsOf(c.expected)) << "atan " << hex(c.x);
        // Each case is also run negated, since atan is odd. The zeros check the sign as well: atan
        // of -0 must be -0, which only the bit comparison can tell from 0.
        EXPECT_EQ(bitsOf(correctly_rounded::atan(-c.x)), bitsOf(-c.expected)) << "atan " << hex(-c.x);
        alignas(16) float lanes[4];
        // Both signs share one vector, so a sign handled for the whole vector instead of lane by
        // lane would show. Lane 2 is only filler and is not checked.
        _mm_store_ps(lanes, correctly_rounded::sse2::atan(_mm_setr_ps(c.x, -c.x, 1.0f, c.x)));
        EXPECT_EQ(bitsOf(lanes[0]), bitsOf(c.expected)) << "sse2::atan " << hex(c.x);
        EXPECT_EQ(bitsOf(lanes[1]), bitsOf(-c.expected)) << "sse2::atan " << hex(-c.x);
        EXPECT_EQ(bitsOf(lanes[3]), bitsOf(c.expected)) << "sse2::atan " << hex(c.x) << " in the last lane";
    }
    // Only the fact of being a NaN is required here, not its sign or payload.
    EXPECT_TRUE(std::isnan(correctly_rounded::atan(nan)));
    EXPECT_TRUE(std::isnan(correctly_rounded::atan(-nan)));
}

TEST(CorrectlyRoundedPow, KnownAndSpecialValues)
{
    // The rows cover both ends of the range: 2^-149 is the smallest subnormal, 10^38.5 still fits
    // below the largest float, 10^39 overflows to infinity and 0.999^1000000, about e^-1000,
    // vanishes to 0. The expected 0.3f * 0.3f is a single rounded multiplication, which is by
    // itself the correctly rounded square.
    const struct {
        float x, y, expected;
    } cases[] = {
        {0.5f, 0.01f, 0x1.fc769ep-1f},
        {2.0f, -149.0f, 0x1p-149f},
        {10.0f, 38.5f, 0x1.dbce82p+127f},
        {0.75f, 150.0f, 0x1.acdd16p-63f},
        {3.0f, 3.0f, 27.0f},
        {0.25f, 0.5f, 0.5f},
        {0.3f, 1.0f, 0.3f},
        {0.3f, 2.0f, 0.3f * 0.3f},
        {0.999f, 1e6f, 0.0f},
        {10.0f, 39.0f, inf},
        {0.3f, 0.0f, 1.0f},
        {nan, 0.0f, 1.0f},
        {1.0f, nan, 1.0f},
        {0.0f, 0.5f, 0.0f},
        {0.0f, -0.5f, inf},
        {-0.0f, 3.0f, -0.0f},
        {-0.0f, -3.0f, -inf},
        {-0.0f, 2.0f, 0.0f},
        {-2.0f, 3.0f, -8.0f},
        {-2.0f, 2.0f, 4.0f},
        {-1.0f, inf, 1.0f},
        {0.5f, inf, 0.0f},
        {0.5f, -inf, inf},
        {2.0f, inf, inf},
        {inf, 0.5f, inf},
        {inf, -0.5f, 0.0f},
        {-inf, 3.0f, -inf},
        {-inf, -3.0f, -0.0f},
    };
    // Comparing bits matters for the signed zeros: pow(-0, 3) is -0 while pow(-0, 2) is 0.
    for (const auto& c : cases)
        EXPECT_EQ(bitsOf(correctly_rounded::pow(c.x, c.y)), bitsOf(c.expected))
            << "pow(" << hex(c.x) << ", " << hex(c.y) << ")";
    // A negative base with a fractional exponent has no real result. A NaN operand carries
    // through, except for the exponent 0 and the base 1, which the table expects to give 1.
    EXPECT_TRUE(std::isnan(correctly_rounded::pow(-2.0f, 0.5f)));
    EXPECT_TRUE(std::isnan(correctly_rounded::pow(nan, 2.0f)));
    EXPECT_TRUE(std::isnan(correctly_rounded::pow(0.5f, nan)));
}

TEST(CorrectlyRoundedAtan, FourLanesEqualTheScalarFormOverTheSample)
{
    long differing = 0;
    std::string first;
    // The bound is on the last of the four lanes, so no pattern passes the largest finite float.
    // The 64-bit counter keeps the sum from wrapping before it is compared.
    for (uint64_t b = 0; b + 3 * routine_outputs::atanStride <= routine_outputs::lastFloat; b += 4 * 7919) {
        alignas(16) float x[4], lanes[4];
        // Patterns of positive floats rise in the order of their values, so even steps through the
        // integers reach every exponent, subnormals included, where even steps in value would land
        // almost wholly among the large numbers.
        for (int i = 0; i < 4; ++i)
            x[i] = std::bit_cast<float>(uint32_t(b + uint64_t(i) * routine_outputs::atanStride));
        x[1] = -x[1];
        _mm_store_ps(lanes, correctly_rounded::sse2::atan(_mm_load_ps(x)));
        // The counter is raised only when the bits differ, because && stops before it otherwise;
        // first therefore keeps the earliest failing argument.
        for (int i = 0; i < 4; ++i)
            if (bitsOf(lanes[i]) != bitsOf(correctly_rounded::atan(x[i])) && differing++ == 0)
                first = hex(x[i]);
    }
    EXPECT_EQ(differing, 0) << "first at " << first;
}

// A row through the AVX2 form: groups of eight, then a tail of three.
TEST(CorrectlyRoundedAtan, EightLanesEqualTheScalarFormOverTheSample)
{
    // The AVX2 routine must not be called on a processor without it, as its instructions would
    // fault there.
    if (!(cpuFeatures() & CPU_AVX2))
        GTEST_SKIP() << "no AVX2 on this processor";
    // That is 515 floats: 64 full groups and 3 left over, so each row runs through both the main
    // loop and the tail.
    constexpr size_t rowLength = 8 * 64 + 3;
    long differing = 0;
    std::string first;
    std::vector<float> x(rowLength), out(rowLength);
    for (uint64_t b = 0; b + rowLength * routine_outputs::atanStride <= routine_outputs::lastFloat;
         b += rowLength * 7919) {
        for (size_t i = 0; i < rowLength; ++i) {
            x[i] = std::bit_cast<float>(uint32_t(b + uint64_t(i) * routine_outputs::atanStride));
            // Every third value is negated. As 3 does not divide 8, the negative values move
            // through all the lanes: indices 1, 4 and 7 lie in the first group, 10 and 13 in lanes
            // 2 and 5 of the second, 16 in lane 0 of the third.
            if (i % 3 == 1)
                x[i] = -x[i];
        }
        correctly_rounded::avx2::atan(x.data(), out.data(), rowLength);
        for (size_t i = 0; i < rowLength; ++i)
            if (bitsOf(out[i]) != bitsOf(correctly_rounded::atan(x[i])) && differing++ == 0)
                first = hex(x[i]);
    }
    EXPECT_EQ(differing, 0) << "first at " << first;
}

// Formats digests as a C++ array definition, four to a line, ready to replace the one in the
// header.
template <size_t N>
std::string listed(const char* name, const std::array<uint64_t, N>& digests)
{
    std::ostringstream text;
    // N is written before std::hex is first applied; that setting stays on the stream, so a number
    // printed later would come out in hexadecimal.
    text << "inline constexpr uint64_t " << name << "[" << N << "] = {";
    for (size_t i = 0; i < N; ++i)
        text << (i % 4 == 0 ? "\n    " : " ") << "0x" << std::hex << digests[i] << "u,";
    text << "\n};\n";
    return text.str();
}

// Equal digests: the same results as the routines that the native exhaustive test
// proves correctly rounded (for atan every float; for pow every pair of the table).
TEST(CorrectlyRoundedDigests, AtanSampleAndExponentTable)
{
    // Each atan digest stands for a block of 2^26 bit patterns, so a mismatch names its range:
    // block 1 is 0x4000000 to 0x7ffffff. A pow digest stands for one base, row / 255, with all its
    // exponents.
    const auto atan = routine_outputs::atanDigests();
    const auto pow = routine_outputs::powDigests();
    for (size_t block = 0; block < atan.size(); ++block)
        EXPECT_EQ(atan[block], expected_digests::atan[block]) << "atan of the floats with patterns 0x" << std::hex
                                                              << (block << 26) << " ... 0x" << ((block + 1) << 26) - 1;
    for (size_t row = 0; row < pow.size(); ++row)
        EXPECT_EQ(pow[row], expected_digests::pow[row]) << "pow(" << row << "/255, m/100), m = 1 ... 255";
    // Both arrays are printed even if only one differs, since together they make up the header's
    // content. They record what this build computes and prove nothing about its rounding, hence
    // the condition in the message.
    if (HasFailure())
        std::printf("Where the native exhaustive test passes, expected_digests.h is:\n%s%s",
                    listed("atan", atan).c_str(), listed("pow", pow).c_str());
}

} // namespace
