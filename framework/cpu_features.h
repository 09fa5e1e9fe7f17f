// Processor feature word, computed once from CPUID and cached.
#pragma once

#include <cstdint>

enum CpuFeature : uint32_t {
    CPU_MMX = 1u << 0,
    CPU_SSE = 1u << 1,
    CPU_SSE2 = 1u << 2,
    CPU_SSE3 = 1u << 3,
    CPU_SSSE3 = 1u << 4,
    CPU_SSE41 = 1u << 5,
    CPU_SSE42 = 1u << 6,
    CPU_AVX = 1u << 8,
    CPU_AVX2 = 1u << 9,
};

uint32_t cpuFeatures();

// The word for given CPUID/XGETBV results; cpuFeatures() feeds it the processor's.
struct CpuidSource {
    virtual void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) = 0; // eax, ebx, ecx, edx
    virtual uint64_t xgetbv0() = 0;
};
uint32_t computeCpuFeatures(CpuidSource& source);
