// The module's atan against the correctly rounded value for every float, its SSE2 and
// AVX2 forms against its scalar form, and pow over every pair of the vignetting exponent table.
// The reference is the C library's double atan and pow rounded to float; where that
// double lies too close to a rounding boundary for its own error, GNU MPFR decides.
#include "filters/vignetting/gain_map.h"
#include "framework/correctly_rounded.h"
#include "framework/cpu_features.h"
#include "tests/correctly_rounded/routine_outputs.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

namespace {

using routine_outputs::onAllCores;

// Taken for the whole of mpfrFloat: the exponent range set there is state of the MPFR library, not
// of a single number, and the worker threads of EveryFloat may arrive together.
std::mutex mpfrLock;

// f(x[, y]) rounded to a float, subnormals included.
template <class Function>
float mpfrFloat(Function f, float x, float y = 0.0f)
{
    std::lock_guard<std::mutex> guard(mpfrLock);
    // MPFR takes significands from 0.5 up to 1, so its exponents are one higher than in the usual
    // notation: the smallest subnormal 2^-149 is 0.5 * 2^-148, and the largest float lies just
    // below 2^128.
    mpfr_set_emin(-148);
    mpfr_set_emax(128);
    mpfr_t a, b, r;
    // A precision of 24 bits is that of a float, so both inputs convert exactly and the result is
    // rounded straight to float width.
    mpfr_inits2(24, a, b, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_flt(a, x, MPFR_RNDN);
    mpfr_set_flt(b, y, MPFR_RNDN);
    int inexact = f(r, a, b);
    // Subnormal floats have fewer than 24 bits, so the result may need a second rounding. The
    // value returned by f tells which way the first one went, which lets MPFR correct what would
    // otherwise be a double rounding.
    inexact = mpfr_subnormalize(r, inexact, MPFR_RNDN);
    const float result = mpfr_get_flt(r, MPFR_RNDN);
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
    return result;
}

// The double result rounded, unless it lies within 2^-49 of it (a few units of its
// last place) of the midpoint between two floats.
template <class Exact>
float reference(double d, Exact exact, std::atomic<long>& decidedByMpfr)
{
    // Rounding never reverses order, so when both ends of the interval round to the same float,
    // every value between them does too. For d = 1 + 2^-24, the midpoint between 1 and the next
    // float, the lower end rounds to 1 and the upper to 1 + 2^-23; they differ and the exact
    // routine decides.
    if (float(d * (1.0 - 0x1p-49)) == float(d * (1.0 + 0x1p-49)))
        return float(d);
    // Atomic because several threads of EveryFloat count here at once.
    ++decidedByMpfr;
    return exact();
}

float mpfrAtan(float x)
{
    // The second operand is unused; mpfrFloat passes its default of 0 to serve functions of one
    // and of two arguments alike.
    return mpfrFloat([](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr) { return mpfr_atan(r, a, MPFR_RNDN); }, x);
}

float mpfrPow(float x, float y)
{
    return mpfrFloat([](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { return mpfr_pow(r, a, b, MPFR_RNDN); }, x, y);
}

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// The first few failures, named, and how many there were.
class Failures {
public:
    void add(const std::string& what)
    {
        // The counter takes in every failure, but only the first 20 append text, so a routine that
        // is wrong everywhere does not build a huge message. The mutex guards the string alone, as
        // the counter is atomic.
        if (count++ < 20) {
            std::lock_guard<std::mutex> guard(lock);
            text += what + "\n";
        }
    }
    long total() const { return count; }
    // Returns the string without taking the lock, so it may be called only once the threads that
    // add failures have finished.
    const std::string& first() const { return text; }

private:
    std::atomic<long> count{0};
    std::mutex lock;
    std::string text;
};

std::string hex(float f)
{
    char text[48];
    std::snprintf(text, sizeof text, "%a (0x%08X)", double(f), unsigned(bitsOf(f)));
    return text;
}

TEST(CorrectlyRoundedAtan, EveryFloat)
{
    Failures failures;
    std::atomic<long> decidedByMpfr{0};
    const bool avx2 = (cpuFeatures() & CPU_AVX2) != 0;
    // Rounds the lastFloat + 1 patterns, zero included, up to whole groups of eight: a last
    // pattern of 15 would give 23 / 8 = 2 groups, and 16 would give 24 / 8 = 3.
    const uint64_t groups = (uint64_t(routine_outputs::lastFloat) + 8) / 8;
    onAllCores(groups, [&](uint64_t first, uint64_t last) {
        for (uint64_t g = first; g < last; ++g) {
            alignas(16) float x[8], negative[8], lanes[8], negativeLanes[8], wide[8], negativeWide[8];
            for (int i = 0; i < 8; ++i) {
                // The last group may reach past the largest finite float; the clamp fills it by
                // repeating that float, so no infinity or NaN gets in.
                x[i] = std::bit_cast<float>(uint32_t(std::min<uint64_t>(8 * g + i, routine_outputs::lastFloat)));
                negative[i] = -x[i];
            }
            // SSE2 works on four floats, so each group of eight goes through in two halves. These
            // loads and stores need the 16-byte alignment of the arrays.
            for (int h = 0; h < 8; h += 4) {
                _mm_store_ps(lanes + h, correctly_rounded::sse2::atan(_mm_load_ps(x + h)));
                _mm_store_ps(negativeLanes + h, correctly_rounded::sse2::atan(_mm_load_ps(negative + h)));
            }
            // Without AVX2 the two wide arrays stay unset, which is why the comparison below tests
            // the same flag before reading them.
            if (avx2) {
                correctly_rounded::avx2::atan(x, wide, 8);
                correctly_rounded::avx2::atan(negative, negativeWide, 8);
            }
            for (int i = 0; i < 8; ++i) {
                const float ours = correctly_rounded::atan(x[i]);
                // Only non-negative arguments are held against the reference. The vector forms
                // also run on the negated ones and must give exactly the negated scalar result, so
                // the proof carries over to them by symmetry.
                const float expected = reference(
                    std::atan(double(x[i])), [&] { return mpfrAtan(x[i]); }, decidedByMpfr);
                if (bitsOf(ours) != bitsOf(expected))
                    failures.add("atan " + hex(x[i]) + ": " + hex(ours) + ", correctly rounded " + hex(expected));
                // The negative lanes show the odd symmetry too.
                if (bitsOf(lanes[i]) != bitsOf(ours) || bitsOf(negativeLanes[i]) != bitsOf(-ours))
                    failures.add("sse2::atan differs from atan at " + hex(x[i]) + " or " + hex(negative[i]));
                if (avx2 && (bitsOf(wide[i]) != bitsOf(ours) || bitsOf(negativeWide[i]) != bitsOf(-ours)))
                    failures.add("avx2::atan differs from atan at " + hex(x[i]) + " or " + hex(negative[i]));
            }
        }
    });
    EXPECT_EQ(failures.total(), 0) << failures.first();
    // For information only: the count is not checked.
    std::printf("%ld arguments decided by MPFR\n", decidedByMpfr.load());
}

TEST(CorrectlyRoundedAtan, NaNStaysNaNInBothForms)
{
    // Payload 0 is left out because that pattern is infinity. The odd step samples about two
    // thousand payloads, on both sides of bit 22, which separates signalling from quiet NaNs.
    for (uint32_t payload = 1; payload < (1u << 23); payload += 4099) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float x = std::bit_cast<float>(sign | 0x7F800000u | payload);
            const float ours = correctly_rounded::atan(x);
            alignas(16) float lanes[4];
            // NaNs sit beside 1 and -0 in one vector, to show that handling a NaN does not disturb
            // the neighbouring lanes or lose the sign of a zero.
            _mm_store_ps(lanes, correctly_rounded::sse2::atan(_mm_setr_ps(x, 1.0f, x, -0.0f)));
            EXPECT_TRUE(std::isnan(ours)) << hex(x);
            // Stricter than being a NaN: the vector form must return the very bits of the scalar
            // one.
            EXPECT_EQ(bitsOf(lanes[0]), bitsOf(ours)) << hex(x);
            EXPECT_EQ(bitsOf(lanes[1]), bitsOf(correctly_rounded::atan(1.0f))) << "a lane beside " << hex(x);
            EXPECT_EQ(bitsOf(lanes[3]), 0x80000000u) << "-0 beside " << hex(x);
            if (cpuFeatures() & CPU_AVX2) {
                alignas(16) const float in[8] = {1.0f, x, -0.0f, 3.0f, x, x, 0.25f, -x};
                alignas(16) float wide[8];
                correctly_rounded::avx2::atan(in, wide, 8);
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(bitsOf(wide[i]), bitsOf(correctly_rounded::atan(in[i])))
                        << "avx2::atan lane " << i << " beside " << hex(x);
            }
        }
    }
}

TEST(CorrectlyRoundedPow, EveryPairOfTheExponentTable)
{
    Failures failures;
    std::atomic<long> decidedByMpfr{0};
    const vignetting::ExponentTable& table = vignetting::exponentTable();
    for (int l = 0; l < 256; ++l)
        for (int m = 1; m <= 255; ++m) {
            // Base and exponent are formed in float, and those rounded values are what both sides
            // receive: the reference widens them to double and does not divide again in double.
            const float x = float(l) / 255.0f, y = float(m) / 100.0f;
            const float ours = correctly_rounded::pow(x, y);
            const float expected = reference(
                std::pow(double(x), double(y)), [&] { return mpfrPow(x, y); }, decidedByMpfr);
            const std::string pair = "pow(" + std::to_string(l) + "/255, " + std::to_string(m) + "/100)";
            if (bitsOf(ours) != bitsOf(expected))
                failures.add(pair + ": " + hex(ours) + ", correctly rounded " + hex(expected));
            // The column is m - 1, as the exponent 0 has no entry: m = 100, the exponent 1, is
            // column 99. This ties the table the filter uses to the routine just checked against
            // the reference.
            if (bitsOf(table[size_t(l)][size_t(m - 1)]) != bitsOf(ours))
                failures.add("exponent table entry " + pair + " is not pow");
        }
    EXPECT_EQ(failures.total(), 0) << failures.first();
}

// Beyond the table: random positive bases and exponents of either sign.
TEST(CorrectlyRoundedPow, RandomPairs)
{
    Failures failures;
    std::atomic<long> decidedByMpfr{0};
    // The fixed seed makes the engine give the same numbers in each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> base(0.0f, 4.0f), exponent(-30.0f, 30.0f);
    for (int i = 0; i < 200000; ++i) {
        // Even turns draw bases below 4. Odd turns take raw bits, and the mask clears the sign and
        // the lowest exponent bit, so the exponent field cannot be all ones: the base is never
        // negative, infinite or NaN, but may be tiny or huge.
        const float x = i % 2 == 0 ? base(random) : std::bit_cast<float>(uint32_t(random()) & 0x7F7FFFFFu);
        // Bases from raw bits get exponents within about 1.9 of zero; with up to 30 nearly all of
        // their powers would overflow or vanish and test little.
        const float y = i % 2 == 0 ? exponent(random) : exponent(random) / 16.0f;
        const float ours = correctly_rounded::pow(x, y);
        const float expected = reference(
            std::pow(double(x), double(y)), [&] { return mpfrPow(x, y); }, decidedByMpfr);
        if (bitsOf(ours) != bitsOf(expected))
            failures.add("pow(" + hex(x) + ", " + hex(y) + "): " + hex(ours) + ", correctly rounded " + hex(expected));
    }
    EXPECT_EQ(failures.total(), 0) << failures.first();
}

} // namespace
