// What both builds compute from the correctly rounded routines and compare: digests
// of atan over a sample of floats (one per block of bit patterns) and of pow over the
// rows of the vignetting exponent table. The native exhaustive test proves the
// routines against MPFR and checks these digests against expected_digests.h; the
// Windows build checks the same digests, so its routines give the same bits.
#pragma once

#include "framework/correctly_rounded.h"

#include <array>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

namespace routine_outputs {

// The sample: every float whose bit pattern is a multiple of this, from +0 to +inf,
// and each with its negative.
constexpr uint32_t atanStride = 29;
constexpr uint32_t lastFloat = 0x7F800000u; // +inf
constexpr int atanBlocks = 32;              // by the top five bits of the pattern

inline uint64_t mix(uint64_t h, uint32_t bits)
{
    for (int i = 0; i < 4; ++i)
        h = (h ^ ((bits >> (8 * i)) & 0xFFu)) * 0x100000001b3ull;
    return h;
}

constexpr uint64_t digestStart = 0xcbf29ce484222325ull;

// Runs body(first, last) over [0, count) split among the cores.
template <class Body>
void onAllCores(uint64_t count, Body body)
{
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([=] { body(count * w / workers, count * (w + 1) / workers); });
    for (std::thread& t : threads)
        t.join();
}

// Per block: the scalar atan of x and of -x, in pattern order.
inline std::array<uint64_t, atanBlocks> atanDigests()
{
    std::array<uint64_t, atanBlocks> digests;
    onAllCores(atanBlocks, [&](uint64_t first, uint64_t last) {
        for (uint64_t block = first; block < last; ++block) {
            uint64_t h = digestStart;
            const uint64_t begin = block << 26, end = std::min<uint64_t>((block + 1) << 26, uint64_t(lastFloat) + 1);
            for (uint64_t b = (begin + atanStride - 1) / atanStride * atanStride; b < end; b += atanStride) {
                const float x = std::bit_cast<float>(uint32_t(b));
                h = mix(h, std::bit_cast<uint32_t>(correctly_rounded::atan(x)));
                h = mix(h, std::bit_cast<uint32_t>(correctly_rounded::atan(-x)));
            }
            digests[block] = h;
        }
    });
    return digests;
}

// Per row l of the exponent table: pow(l / 255, m / 100) for m = 1 ... 255.
inline std::array<uint64_t, 256> powDigests()
{
    std::array<uint64_t, 256> digests;
    for (int l = 0; l < 256; ++l) {
        uint64_t h = digestStart;
        for (int m = 1; m <= 255; ++m)
            h = mix(h, std::bit_cast<uint32_t>(correctly_rounded::pow(float(l) / 255.0f, float(m) / 100.0f)));
        digests[size_t(l)] = h;
    }
    return digests;
}

} // namespace routine_outputs
