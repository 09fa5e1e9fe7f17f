// The argument reduction of atan, its table and the constants of its fast path and
// rounding test: what the scalar form (correctly_rounded.cpp) and the vector forms
// (atan_lanes.h) share. Included only by files compiled with -ffp-contract=off.
#pragma once

#include <cstdint>

namespace correctly_rounded::atan_detail {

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

} // namespace correctly_rounded::atan_detail
