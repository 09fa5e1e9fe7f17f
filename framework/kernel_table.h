// One table per kernel family: the form of the family's kernel for each format code,
// chosen once from the cached feature word.
//
// The one rule for a format code other than the four (formatCodeOf never gives one,
// a caller of a selector may): it has no kernel. A table gives null for it, and the
// family's runner writes nothing.
#pragma once

#include "framework/media_formats.h"

#include <cstddef>
#include <cstdint>

template <class Kernel>
struct FormatKernels {
    Kernel y800 = nullptr, y16 = nullptr, rgb24 = nullptr, rgb32 = nullptr;

    constexpr Kernel operator[](uint32_t formatCode) const
    {
        switch (formatCode) {
        case FORMAT_Y800:
            return y800;
        case FORMAT_Y16:
            return y16;
        case FORMAT_RGB24:
            return rgb24;
        case FORMAT_RGB32:
            return rgb32;
        default:
            return nullptr;
        }
    }
};

// The forms a processor with every feature of `needs` runs.
template <class Kernel>
struct KernelLevel {
    uint32_t needs;
    FormatKernels<Kernel> kernels;
};

// The table of the first level whose features the word has all of, the levels listed
// from the widest instruction set down; the last level needs nothing.
template <class Kernel, size_t Levels>
constexpr FormatKernels<Kernel> kernelsFor(const KernelLevel<Kernel> (&levels)[Levels], uint32_t features)
{
    for (const KernelLevel<Kernel>& level : levels)
        if ((features & level.needs) == level.needs)
            return level.kernels;
    return levels[Levels - 1].kernels;
}
