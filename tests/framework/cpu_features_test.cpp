/*
 * Checks how CPUID and XGETBV answers become the feature word. A fake source returns chosen
 * register words and counts the calls per leaf, so a test can also tell that a leaf was not asked.
 * The last test reads the word of the real processor instead.
 */
#include "framework/cpu_features.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct FakeCpuid : CpuidSource {
    uint32_t leaf1ecx = 0, leaf1edx = 0, leaf7ebx = 0;
    uint64_t xcr0 = 0;
    std::map<uint32_t, int> calls;

    void cpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) override
    {
        ++calls[leaf];
        regs[0] = regs[1] = regs[2] = regs[3] = 0;
        if (leaf == 1) {
            regs[2] = leaf1ecx;
            regs[3] = leaf1edx;
        } else if (leaf == 7) {
            regs[1] = leaf7ebx;
        }
    }
    uint64_t xgetbv0() override { return xcr0; }
};

constexpr uint32_t osxsave = 1u << 27, avx = 1u << 28;

TEST(CpuFeatures, Leaf1Bits)
{
    FakeCpuid cpu;
    // The low byte here and bit 1 of ECX below are extra bits: they must add nothing to the
    // expected word.
    cpu.leaf1edx = (1u << 23) | (1u << 25) | (1u << 26) | 0xFFu;
    cpu.leaf1ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 1);
    EXPECT_EQ(computeCpuFeatures(cpu), CPU_MMX | CPU_SSE | CPU_SSE2 | CPU_SSE3 | CPU_SSSE3 | CPU_SSE41 | CPU_SSE42);
    EXPECT_EQ(cpu.calls[7], 0) << "leaf 7 is asked only with AVX state enabled";
}

TEST(CpuFeatures, AvxNeedsTheOperatingSystemsState)
{
    FakeCpuid cpu;
    cpu.leaf1ecx = osxsave | avx;
    cpu.leaf7ebx = 1u << 5;
    cpu.xcr0 = 0x3; // AVX state not enabled
    EXPECT_EQ(computeCpuFeatures(cpu), 0u);
    EXPECT_EQ(cpu.calls[7], 0);

    // XCR0 bits 1 and 2 stand for the SSE and AVX register state. 0x3 lacks bit 2, while 0x7 has
    // both, so AVX now counts and leaf 7 decides on AVX2.
    cpu.xcr0 = 0x7;
    EXPECT_EQ(computeCpuFeatures(cpu), CPU_AVX | CPU_AVX2);
    cpu.leaf7ebx = 0;
    EXPECT_EQ(computeCpuFeatures(cpu), uint32_t(CPU_AVX));

    cpu.leaf1ecx = avx; // no OSXSAVE
    EXPECT_EQ(computeCpuFeatures(cpu), 0u);
}

TEST(CpuFeatures, CachedWordIsStableAndUsesOnlyKnownBits)
{
    const uint32_t first = cpuFeatures();
    EXPECT_EQ(cpuFeatures(), first);
    EXPECT_EQ(first & ~0x37Fu, 0u) << "bit 7 and bits 10 to 31 stay clear";
    EXPECT_TRUE(first & CPU_SSE2) << "every x86-64 has SSE2";
}

} // namespace
