// Compiled with -ffp-contract=off: the double steps below are fixed to the bit, and
// the vector forms (atan_lanes.h) repeat the scalar atan's operations lane by lane.
#include "framework/correctly_rounded.h"

#include "framework/atan_reduction.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace correctly_rounded {

using namespace atan_detail;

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
