// Target attributes of the vectorised kernels. A function that uses instructions
// beyond SSE2 (part of every x86-64) carries one, so the module as a whole runs on
// any x86-64 and calls such a function only when cpuFeatures() has the set.
#pragma once

#define TARGET_SSSE3 __attribute__((target("ssse3")))
#define TARGET_SSE41 __attribute__((target("ssse3,sse4.1")))
// No "fma": the table builders compiled with it keep their separate multiply and add.
#define TARGET_AVX2 __attribute__((target("avx,avx2")))
