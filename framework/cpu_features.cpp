/*
 * Decodes CPUID registers into the feature word. The decoder gets its registers through a
 * CpuidSource, so it works on supplied values as well as on the processor's own. cpuFeatures()
 * runs it on the real processor and publishes the result in two atomics, the word first and the
 * flag second.
 */
#include "framework/cpu_features.h"

#include <atomic>
#include <cpuid.h>

uint32_t computeCpuFeatures(CpuidSource& source)
{
    uint32_t r[4];
    source.cpuid(1, 0, r);
    const uint32_t ecx = r[2], edx = r[3];
    uint32_t word = 0;
    if (edx & (1u << 23))
        word |= CPU_MMX;
    if (edx & (1u << 25))
        word |= CPU_SSE;
    if (edx & (1u << 26))
        word |= CPU_SSE2;
    if (ecx & (1u << 0))
        word |= CPU_SSE3;
    if (ecx & (1u << 9))
        word |= CPU_SSSE3;
    if (ecx & (1u << 19))
        word |= CPU_SSE41;
    if (ecx & (1u << 20))
        word |= CPU_SSE42;

    // Bit 27 (OSXSAVE) must be set before xgetbv0() runs, because XGETBV faults without it; bit 28
    // is AVX itself. With XCR0 = 3 the mask 6 leaves 2, so neither AVX flag is set.
    const uint32_t osxsaveAndAvx = (1u << 27) | (1u << 28);
    if ((ecx & osxsaveAndAvx) == osxsaveAndAvx) {
        const uint64_t xcr0 = source.xgetbv0();
        if ((xcr0 & 0x6) == 0x6) { // SSE and AVX state enabled by the OS
            source.cpuid(7, 0, r);
            word |= CPU_AVX;
            if (r[1] & (1u << 5))
                word |= CPU_AVX2;
        }
    }
    return word;
}

namespace {

struct ProcessorCpuid final : CpuidSource {
    void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) override
    {
        __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
    }
    uint64_t xgetbv0() override
    {
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (uint64_t(hi) << 32) | lo;
    }
};

std::atomic<uint32_t> cachedWord{0};
std::atomic<bool> featuresKnown{false};

} // namespace

uint32_t cpuFeatures()
{
    if (featuresKnown.load(std::memory_order_acquire))
        return cachedWord.load(std::memory_order_relaxed);
    // Racing first callers compute and store the same word.
    ProcessorCpuid processor;
    cachedWord.store(computeCpuFeatures(processor), std::memory_order_relaxed);
    // The release pairs with the acquire load above: a caller that sees true also sees the word.
    featuresKnown.store(true, std::memory_order_release);
    return cachedWord.load(std::memory_order_relaxed);
}
