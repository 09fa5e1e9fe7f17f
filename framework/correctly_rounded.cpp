// Compiled with -ffp-contract=off: the double steps below are fixed to the bit, and
// the SSE2 form repeats the scalar form's operations lane by lane.
#include "framework/correctly_rounded.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace correctly_rounded {
namespace {

// Double-double numbers: hi + lo with |lo| <= ulp(hi) / 2, about 106 bits.
struct DD {
    double hi;
    double lo;
};

DD twoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DD quickTwoSum(double a, double b) // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's product, exact without a fused multiply-add.
DD twoProd(double a, double b)
{
    const double p = a * b;
    const double ta = 134217729.0 * a, tb = 134217729.0 * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b)
{
    DD s = twoSum(a.hi, b.hi);
    const DD t = twoSum(a.lo, b.lo);
    s = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(s.hi, s.lo + t.lo);
}

DD neg(DD a) { return {-a.hi, -a.lo}; }

DD mul(DD a, DD b)
{
    const DD p = twoProd(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD mul(DD a, double b)
{
    const DD p = twoProd(a.hi, b);
    return quickTwoSum(p.hi, p.lo + a.lo * b);
}

DD div(DD a, DD b)
{
    const double q1 = a.hi / b.hi;
    DD r = add(a, neg(mul(b, q1)));
    const double q2 = r.hi / b.hi;
    r = add(r, neg(mul(b, q2)));
    const double q3 = r.hi / b.hi;
    return add(quickTwoSum(q1, q2), DD{q3, 0.0});
}

// The float nearest to hi + lo, ties to even.
float nearestFloat(DD v)
{
    const float f = float(v.hi);
    if (std::isinf(f)) {
        const double above = (v.hi - double(std::numeric_limits<float>::max())) + v.lo;
        return above < 0x1p103 ? std::copysign(std::numeric_limits<float>::max(), f) : f;
    }
    const double rest = (v.hi - double(f)) + v.lo;
    if (rest == 0.0)
        return f;
    const float g = std::nextafter(
        f, rest > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    const double half = std::fabs(double(g) - double(f)) * 0.5;
    if (std::fabs(rest) > half)
        return g;
    if (std::fabs(rest) == half)
        return (std::bit_cast<uint32_t>(f) & 1u) != 0 ? g : f;
    return f;
}

// float(d) when the exact value lies within d (1 +- eps) and both ends round alike.
bool decided(double d, double eps) { return float(d * (1.0 - eps)) == float(d * (1.0 + eps)); }

// ---- atan ----
//
// With a = |x| and c = k / 16 near a (a <= 1) or near 1 / a (a > 1):
//   atan a = atan c + atan u,          u = (a - c) / (1 + a c), for a <= 1;
//   atan a = pi/2 - atan c - atan u,   u = (1 - a c) / (a + c), for a > 1;
// so that |u| <= 1/32. With m = min(a, 1) and n = max(a, 1), k = 16 m / n rounded, and
// (m, c) negated where a > 1, both are atan a = base + atan u with
// u = (m - n c) / (n + m c). k comes from single precision; where it rounds to a
// neighbour |u| is a little larger, which the series allows for. n c and m c are
// exact, and so is the numerator, so u takes two roundings. base[k] is atan(k / 16),
// base[17 + k] is pi/2 - atan(k / 16).

constexpr double atanBase[34] = {
    0.0,
    0x1.ff55bb72cfdeap-5,
    0x1.fd5ba9aac2f6ep-4,
    0x1.7b97b4bce5b02p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2,
    0x1.6f61941e4def1p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1,
    0x1.1e00babdefeb4p-1,
    0x1.345f01cce37bbp-1,
    0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1,
    0x1.700a7c5784634p-1,
    0x1.819d0b7158a4dp-1,
    0x1.921fb54442d18p-1,
    0x1.921fb54442d18p+0,
    0x1.82250768ac529p+0,
    0x1.7249faa996a21p+0,
    0x1.62acbeaca61b8p+0,
    0x1.5368c951e9cfdp+0,
    0x1.4495d86823225p+0,
    0x1.3647503caf55cp+0,
    0x1.288bfa3512419p+0,
    0x1.1b6e192ebbe44p+0,
    0x1.0ef3c09d694b0p+0,
    0x1.031f57e54adbep+0,
    0x1.efe068bba2275p-1,
    0x1.dac670561bb4fp-1,
    0x1.c6e6d2171bf18p-1,
    0x1.b434ee31013fdp-1,
    0x1.a2a25f172cfe4p-1,
    0x1.921fb54442d18p-1,
};
constexpr double atanBaseLow[34] = {
    0.0,
    -0x1.c934d86d23f1dp-60,
    -0x1.cd37686760c17p-59,
    0x1.347b0b4f881cap-58,
    0x1.8ab6e3cf7afbdp-57,
    -0x1.963a544b672d8p-57,
    -0x1.c63aae6f6e918p-56,
    -0x1.24dec1b50b7ffp-56,
    0x1.a2b7f222f65e2p-56,
    -0x1.d5b495f6349e6p-56,
    -0x1.928df287a668fp-58,
    0x1.1021137c71102p-55,
    0x1.2419a87f2a458p-56,
    0x1.0028e4bc5e7cap-57,
    -0x1.8c34d25aadef6p-56,
    -0x1.bf76229d3b917p-56,
    0x1.1a62633145c07p-55,
    0x1.1a62633145c07p-54,
    -0x1.e78c96d05afcbp-58,
    0x1.a8cc1e7480c68p-54,
    0x1.c6ac9f134fa91p-60,
    -0x1.96f47948a99f1p-54,
    0x1.4d29adbab2a62p-54,
    0x1.17e21d9a42c9ap-55,
    0x1.8e684e7a2281bp-56,
    0x1.b1b466a88828ep-54,
    0x1.8fcf88aed2e80p-54,
    0x1.338b4259c0270p-54,
    0x1.24a3b2e61a70bp-55,
    0x1.a2b7f222f65e2p-55,
    0x1.f4ba8d3373e1bp-55,
    -0x1.0520d0701d877p-55,
    -0x1.d700509dad6cep-56,
    0x1.1a62633145c07p-55,
};

// atan u = u + u z (c3 + z (c5 + z (c7 + z c9))), z = u^2, |u| <= 1/32: the first
// omitted term is below 2^-53 of u.
constexpr double c3 = -1.0 / 3, c5 = 1.0 / 5, c7 = -1.0 / 7, c9 = 1.0 / 9;

// Beyond 2^64 atan rounds to float(pi/2), as at infinity; the clamp keeps a c finite.
constexpr float atanLargest = 0x1p64f;

// The fast path is good to about 2^-51 relative, a few units in the last place of the
// double. A normal float result is the double rounded at bit 29 of its significand:
// the double decides unless its low 29 bits lie within 2^8 units of the midpoint 2^28.
// (Results below the normal float range come from arguments below it, which are their
// own atan to far beyond double precision: their low bits are 0.)
constexpr uint32_t lowBits = 0x1FFFFFFFu, midpoint = 0x10000000u, margin = 0x100u;

bool atanDecided(double d)
{
    const uint32_t low = uint32_t(std::bit_cast<uint64_t>(d)) & lowBits;
    return low - (midpoint - margin) >= 2 * margin;
}

float atanSlow(double a)
{
    const bool big = a > 1.0;
    const DD y = big ? div(DD{1.0, 0.0}, DD{a, 0.0}) : DD{a, 0.0};
    const int k = int(y.hi * 16.0 + 0.5);
    const double c = k * 0.0625;
    const DD u = div(add(y, DD{-c, 0.0}), add(DD{1.0, 0.0}, mul(y, c)));
    const DD z = mul(u, u);
    // sum of (-z)^n / (2n + 1) up to n = 12: the rest is below 2^-125 of u.
    DD series{0.0, 0.0};
    for (int n = 12; n >= 0; --n) {
        const DD term = div(DD{(n & 1) != 0 ? -1.0 : 1.0, 0.0}, DD{double(2 * n + 1), 0.0});
        series = add(term, mul(series, z));
    }
    const DD atanU = mul(u, series);
    const int index = big ? 17 + k : k;
    const DD base{atanBase[index], atanBaseLow[index]};
    return nearestFloat(big ? add(base, neg(atanU)) : add(base, atanU));
}

} // namespace

float atan(float x)
{
    if (x != x)
        return x + x;
    const float a = std::fabs(x) < atanLargest ? std::fabs(x) : atanLargest;
    const float m = a < 1.0f ? a : 1.0f;
    const float n = a > 1.0f ? a : 1.0f;
    const bool big = a > 1.0f;
    const int k = int((m * 16.0f) / n + 0.5f);
    const float c = float(k) * 0.0625f;
    const double ms = double(big ? -m : m), cs = double(big ? -c : c), nd = double(n);
    const double u = (ms - nd * cs) / (nd + ms * cs);
    const double z = u * u;
    const double p = u + (u * z) * (c3 + z * (c5 + z * (c7 + z * c9)));
    const double d = atanBase[big ? 17 + k : k] + p;
    const float r = atanDecided(d) ? float(d) : atanSlow(double(a));
    return std::copysign(r, x);
}

namespace {

// The fast path of atan() for two lanes, widened from floats, and their table indexes.
[[gnu::always_inline]] inline __m128d atanFast2(__m128d m, __m128d n, __m128d c, const int32_t* index)
{
    const __m128d u = _mm_div_pd(_mm_sub_pd(m, _mm_mul_pd(n, c)), _mm_add_pd(n, _mm_mul_pd(m, c)));
    const __m128d z = _mm_mul_pd(u, u);
    __m128d q = _mm_add_pd(_mm_set1_pd(c7), _mm_mul_pd(z, _mm_set1_pd(c9)));
    q = _mm_add_pd(_mm_set1_pd(c5), _mm_mul_pd(z, q));
    q = _mm_add_pd(_mm_set1_pd(c3), _mm_mul_pd(z, q));
    const __m128d p = _mm_add_pd(u, _mm_mul_pd(_mm_mul_pd(u, z), q));
    const __m128d base = _mm_loadh_pd(_mm_load_sd(atanBase + index[0]), atanBase + index[1]);
    return _mm_add_pd(base, p);
}

} // namespace

__m128 atan4(__m128 x)
{
    const __m128 signBit = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    // minps gives the scalar clamp, and the clamp value for NaN lanes, which the scalar
    // form then takes.
    const __m128 a = _mm_min_ps(_mm_andnot_ps(signBit, x), _mm_set1_ps(atanLargest));
    const __m128 m = _mm_min_ps(a, one), n = _mm_max_ps(a, one);
    const __m128 big = _mm_cmpgt_ps(a, one);
    const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_div_ps(_mm_mul_ps(m, _mm_set1_ps(16.0f)), n), _mm_set1_ps(0.5f)));
    const __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(k), _mm_set1_ps(0.0625f));
    const __m128 flip = _mm_and_ps(big, signBit);
    const __m128 ms = _mm_xor_ps(m, flip), cs = _mm_xor_ps(c, flip);
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index),
                    _mm_add_epi32(k, _mm_and_si128(_mm_castps_si128(big), _mm_set1_epi32(17))));
    const __m128d d0 = atanFast2(_mm_cvtps_pd(ms), _mm_cvtps_pd(n), _mm_cvtps_pd(cs), index);
    const __m128d d1 = atanFast2(_mm_cvtps_pd(_mm_movehl_ps(ms, ms)), _mm_cvtps_pd(_mm_movehl_ps(n, n)),
                                 _mm_cvtps_pd(_mm_movehl_ps(cs, cs)), index + 2);
    // atanDecided on the low 32 bits of the four doubles: (low + 2^29 - midpoint +
    // margin) mod 2^29 < 2 margin, a signed compare of non-negative values.
    const __m128i low = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(d0), _mm_castpd_ps(d1), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i moved = _mm_and_si128(_mm_add_epi32(low, _mm_set1_epi32(int32_t(lowBits + 1 - midpoint + margin))),
                                        _mm_set1_epi32(int32_t(lowBits)));
    const __m128 close = _mm_castsi128_ps(_mm_cmplt_epi32(moved, _mm_set1_epi32(int32_t(2 * margin))));
    if (_mm_movemask_ps(_mm_or_ps(close, _mm_cmpunord_ps(x, x))) != 0) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, x);
        for (float& lane : lanes)
            lane = atan(lane);
        return _mm_load_ps(lanes);
    }
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(d0), _mm_cvtpd_ps(d1));
    return _mm_or_ps(r, _mm_and_ps(x, signBit));
}

void atan(const float* in, float* out, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, atan4(_mm_loadu_ps(in + i)));
    for (; i < count; ++i)
        out[i] = atan(in[i]);
}

namespace {

// atanFast2 for four lanes.
[[gnu::always_inline]] TARGET_AVX2 inline __m256d atanFast4(__m256d m, __m256d n, __m256d c, __m128i index)
{
    const __m256d u = _mm256_div_pd(_mm256_sub_pd(m, _mm256_mul_pd(n, c)), _mm256_add_pd(n, _mm256_mul_pd(m, c)));
    const __m256d z = _mm256_mul_pd(u, u);
    __m256d q = _mm256_add_pd(_mm256_set1_pd(c7), _mm256_mul_pd(z, _mm256_set1_pd(c9)));
    q = _mm256_add_pd(_mm256_set1_pd(c5), _mm256_mul_pd(z, q));
    q = _mm256_add_pd(_mm256_set1_pd(c3), _mm256_mul_pd(z, q));
    const __m256d p = _mm256_add_pd(u, _mm256_mul_pd(_mm256_mul_pd(u, z), q));
    return _mm256_add_pd(
        _mm256_mask_i32gather_pd(_mm256_setzero_pd(), atanBase, index, _mm256_castsi256_pd(_mm256_set1_epi32(-1)), 8),
        p);
}

} // namespace

// atan4's operations on eight lanes.
TARGET_AVX2 __m256 atan8(__m256 x)
{
    const __m256 signBit = _mm256_set1_ps(-0.0f), one = _mm256_set1_ps(1.0f);
    const __m256 a = _mm256_min_ps(_mm256_andnot_ps(signBit, x), _mm256_set1_ps(atanLargest));
    const __m256 m = _mm256_min_ps(a, one), n = _mm256_max_ps(a, one);
    const __m256 big = _mm256_cmp_ps(a, one, _CMP_GT_OQ);
    // Where no lane is above 1, n is 1 throughout and the division exact: skipped.
    const __m256 scaled = _mm256_mul_ps(m, _mm256_set1_ps(16.0f));
    const __m256 ratio = _mm256_movemask_ps(big) == 0 ? scaled : _mm256_div_ps(scaled, n);
    const __m256i k = _mm256_cvttps_epi32(_mm256_add_ps(ratio, _mm256_set1_ps(0.5f)));
    const __m256 c = _mm256_mul_ps(_mm256_cvtepi32_ps(k), _mm256_set1_ps(0.0625f));
    const __m256 flip = _mm256_and_ps(big, signBit);
    const __m256 ms = _mm256_xor_ps(m, flip), cs = _mm256_xor_ps(c, flip);
    const __m256i index = _mm256_add_epi32(k, _mm256_and_si256(_mm256_castps_si256(big), _mm256_set1_epi32(17)));
    const __m256d d0 =
        atanFast4(_mm256_cvtps_pd(_mm256_castps256_ps128(ms)), _mm256_cvtps_pd(_mm256_castps256_ps128(n)),
                  _mm256_cvtps_pd(_mm256_castps256_ps128(cs)), _mm256_castsi256_si128(index));
    const __m256d d1 =
        atanFast4(_mm256_cvtps_pd(_mm256_extractf128_ps(ms, 1)), _mm256_cvtps_pd(_mm256_extractf128_ps(n, 1)),
                  _mm256_cvtps_pd(_mm256_extractf128_ps(cs, 1)), _mm256_extracti128_si256(index, 1));
    // The rounding test of atan4 on the low 32 bits of all eight doubles, in any order.
    const __m256i low =
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castpd_ps(d0), _mm256_castpd_ps(d1), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i moved =
        _mm256_and_si256(_mm256_add_epi32(low, _mm256_set1_epi32(int32_t(lowBits + 1 - midpoint + margin))),
                         _mm256_set1_epi32(int32_t(lowBits)));
    const __m256i close = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(2 * margin)), moved);
    if (_mm256_movemask_ps(_mm256_or_ps(_mm256_castsi256_ps(close), _mm256_cmp_ps(x, x, _CMP_UNORD_Q))) != 0) {
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, x);
        for (float& lane : lanes)
            lane = atan(lane);
        return _mm256_load_ps(lanes);
    }
    const __m256 r = _mm256_set_m128(_mm256_cvtpd_ps(d1), _mm256_cvtpd_ps(d0));
    return _mm256_or_ps(r, _mm256_and_ps(x, signBit));
}

TARGET_AVX2 void atanAvx2(const float* in, float* out, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(out + i, atan8(_mm256_loadu_ps(in + i)));
    for (; i < count; ++i)
        out[i] = atan(in[i]);
}

// ---- pow ----
//
// x^y = exp(y log x). log x = e log 2 + log m with x = 2^e m, m in [sqrt(1/2), sqrt(2)),
// log m = 2 atanh s, s = (m - 1) / (m + 1); exp t = 2^n exp r with r = t - n log 2.

namespace {

constexpr double ln2 = 0x1.62e42fefa39efp-1, ln2Low = 0x1.abc9e3b39803fp-56;
constexpr double ln2Head = 0x1.62e42fefa3800p-1, ln2Tail = 0x1.ef35793c76730p-45; // n ln2Head exact
constexpr double invLn2 = 0x1.71547652b82fep+0;

// x = 2^e m for a positive finite double x of the float range (normal as a double).
void splitExponent(double x, int& e, double& m)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    e = int(bits >> 52) - 1023;
    m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 0x1.6a09e667f3bcdp+0) { // sqrt(2)
        m *= 0.5;
        ++e;
    }
}

double powerOfTwo(int n) // -1022 <= n <= 1023
{
    return std::bit_cast<double>(uint64_t(n + 1023) << 52);
}

double logFast(double x)
{
    int e;
    double m;
    splitExponent(x, e, m);
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    // 2 s (1 + z/3 + ... + z^11/23): |s| < 0.172, the rest is below 2^-58.
    double q = 1.0 / 23;
    for (int n = 10; n >= 0; --n)
        q = 1.0 / double(2 * n + 1) + z * q;
    return (double(e) * ln2 + 2.0 * s * q);
}

// exp t for |t| <= 150.
double expFast(double t)
{
    const double n = std::floor(t * invLn2 + 0.5);
    const double r = (t - n * ln2Head) - n * ln2Tail;
    // |r| <= 0.35: terms up to r^14 / 14!, the rest below 2^-57.
    double p = 1.0;
    for (int i = 14; i >= 1; --i)
        p = 1.0 + p * r / double(i);
    return p * powerOfTwo(int(n));
}

DD logSlow(double x)
{
    int e;
    double m;
    splitExponent(x, e, m);
    const DD s = div(DD{m - 1.0, 0.0}, twoSum(m, 1.0));
    const DD z = mul(s, s);
    DD q{0.0, 0.0};
    for (int n = 22; n >= 0; --n)
        q = add(div(DD{1.0, 0.0}, DD{double(2 * n + 1), 0.0}), mul(q, z));
    return add(mul(DD{ln2, ln2Low}, double(e)), mul(mul(s, q), 2.0));
}

DD expSlow(DD t)
{
    const double n = std::floor(t.hi * invLn2 + 0.5);
    const DD r = add(t, neg(mul(DD{ln2, ln2Low}, n)));
    // |r| <= 0.35: up to r^28 / 28!.
    DD p{1.0, 0.0};
    for (int i = 28; i >= 1; --i)
        p = add(DD{1.0, 0.0}, div(mul(p, r), DD{double(i), 0.0}));
    const double scale = powerOfTwo(int(n));
    return {p.hi * scale, p.lo * scale};
}

// x^y for finite x > 0, finite y not 0, x not 1.
float powPositive(float x, float y)
{
    if (y == 1.0f)
        return x;
    if (y == 2.0f)
        return float(double(x) * double(x)); // exact in double
    if (y == 0.5f)
        return std::sqrt(x);
    const double t = double(y) * logFast(double(x));
    if (t > 150.0)
        return std::numeric_limits<float>::infinity();
    if (t < -150.0)
        return 0.0f;
    const double d = expFast(t);
    // Error about (|t| + 2) 2^-52 relative; the test allows (|t| + 1) 2^-48.
    if (decided(d, (std::fabs(t) + 1.0) * 0x1p-48))
        return float(d);
    return nearestFloat(expSlow(mul(logSlow(double(x)), double(y))));
}

bool isOddInteger(float y)
{
    // From 2^24 on every float is even.
    return std::fabs(y) < 16777216.0f && std::trunc(y) == y && (int32_t(y) & 1) != 0;
}

} // namespace

float pow(float x, float y)
{
    const float inf = std::numeric_limits<float>::infinity();
    if (y == 0.0f || x == 1.0f)
        return 1.0f;
    if (x != x || y != y)
        return x + y;
    if (std::isinf(y)) {
        const float a = std::fabs(x);
        if (a == 1.0f)
            return 1.0f;
        return (a > 1.0f) == (y > 0.0f) ? inf : 0.0f;
    }
    const bool negative = std::signbit(x) && isOddInteger(y);
    if (x == 0.0f) {
        const float r = y > 0.0f ? 0.0f : inf;
        return negative ? -r : r;
    }
    if (std::isinf(x)) {
        const float r = y > 0.0f ? inf : 0.0f;
        return negative ? -r : r;
    }
    if (x < 0.0f) {
        if (std::trunc(y) != y)
            return std::numeric_limits<float>::quiet_NaN();
        const float r = powPositive(-x, y);
        return negative ? -r : r;
    }
    return powPositive(x, y);
}

} // namespace correctly_rounded
