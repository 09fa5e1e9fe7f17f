// The vector atan, written once over a vector width: V::count lanes at a time.
// atan_sse2.cpp and atan_avx2.cpp include this inside their form's namespace, after
// naming the lanes (V, framework/lanes_*.h), the target of the form (LANES_TARGET) and
// whether the form skips the division by n where no lane is above 1
// (skipExactDivision). Included only by files compiled with -ffp-contract=off.
//
// Each lane takes the operations of the scalar atan's fast path in the same order
// (float steps in float lanes, double steps in double lanes of half the count) and
// its rounding test; where a lane fails the test, or is NaN, the whole vector takes
// the scalar form lane by lane. So every lane is bit for bit what atan() gives.

namespace {

using F = V::F;
using I = V::I;
using D = V::D;

// The fast path of atan() for half the lanes, widened to doubles: base + atan u.
[[gnu::always_inline]] LANES_TARGET inline D atanFast(D m, D n, D c, D base)
{
    const D u = V::div(V::sub(m, V::mul(n, c)), V::add(n, V::mul(m, c)));
    const D z = V::mul(u, u);
    D q = V::add(V::set(c7), V::mul(z, V::set(c9)));
    q = V::add(V::set(c5), V::mul(z, q));
    q = V::add(V::set(c3), V::mul(z, q));
    const D p = V::add(u, V::mul(V::mul(u, z), q));
    return V::add(base, p);
}

} // namespace

LANES_TARGET F atan(F x)
{
    const F signBit = V::set(-0.0f), one = V::set(1.0f);
    // min gives the scalar clamp, and the clamp value for NaN lanes, which the scalar
    // form then takes.
    const F a = V::min(V::bitAndNot(signBit, x), V::set(atanLargest));
    const F m = V::min(a, one), n = V::max(a, one);
    const F big = V::greater(a, one);
    // Where no lane is above 1, n is 1 throughout and the division exact: the forms
    // with skipExactDivision leave it out.
    const F scaled = V::mul(m, V::set(16.0f));
    const F ratio = skipExactDivision && V::mask(big) == 0 ? scaled : V::div(scaled, n);
    const I k = V::truncate(V::add(ratio, V::set(0.5f)));
    const F c = V::mul(V::toFloat(k), V::set(0.0625f));
    const F flip = V::bitAnd(big, signBit);
    const F ms = V::bitXor(m, flip), cs = V::bitXor(c, flip);
    const I index = V::addInt(k, V::andInt(V::bits(big), V::setInt(17)));
    const V::Wide base = V::gather(atanBase, index);
    const V::Wide mw = V::widen(ms), nw = V::widen(n), cw = V::widen(cs);
    const V::Wide d{atanFast(mw.low, nw.low, cw.low, base.low), atanFast(mw.high, nw.high, cw.high, base.high)};
    // atanDecided on the low 32 bits of the doubles, in any order: (low + 2^29 -
    // midpoint + margin) mod 2^29 < 2 margin, a signed compare of non-negative values.
    const I moved = V::andInt(V::addInt(V::lowWords(d), V::setInt(int32_t(lowBits + 1 - midpoint + margin))),
                              V::setInt(int32_t(lowBits)));
    const F close = V::fromBits(V::lessInt(moved, V::setInt(int32_t(2 * margin))));
    if (V::mask(V::bitOr(close, V::unordered(x, x))) != 0) {
        alignas(V::bytes) float lanes[V::count];
        V::store(lanes, x);
        for (float& lane : lanes)
            lane = correctly_rounded::atan(lane);
        return V::load(lanes);
    }
    return V::bitOr(V::narrow(d), V::bitAnd(x, signBit));
}

LANES_TARGET void atan(const float* in, float* out, size_t count)
{
    size_t i = 0;
    for (; i + V::count <= count; i += V::count)
        V::storeUnaligned(out + i, atan(V::loadUnaligned(in + i)));
    for (; i < count; ++i)
        out[i] = correctly_rounded::atan(in[i]);
}
