// Every form of a kernel against its scalar form, on the same input, in the manner of
// checkasm: the forms are those that the family's selector gives for a format code at
// each level of processor features this machine has, so a form the table can choose
// cannot go untested. Each form writes into a destination of its own between guard
// bytes, the scalar one started as 0x00 and the others as 0xFF, so that a byte one of
// them leaves unwritten differs too; the bytes of the rows must be equal, and the
// padding between rows and the guards must keep their fill.
#pragma once

#include "framework/cpu_features.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kernel_forms {

// Feature words of processors from SSE2 to AVX2, each with those before it.
struct FeatureLevel {
    const char* name;
    uint32_t features;
};
inline constexpr uint32_t sse2Features = CPU_MMX | CPU_SSE | CPU_SSE2;
inline constexpr uint32_t ssse3Features = sse2Features | CPU_SSE3 | CPU_SSSE3;
inline constexpr uint32_t sse41Features = ssse3Features | CPU_SSE41 | CPU_SSE42;
inline constexpr FeatureLevel featureLevels[] = {
    {"SSE2", sse2Features},
    {"SSSE3", ssse3Features},
    {"SSE4.1", sse41Features},
    {"AVX2", sse41Features | CPU_AVX | CPU_AVX2},
};

template <class Kernel>
struct Form {
    std::string name; // the feature level that first selects it, or "scalar"
    Kernel kernel;
};

// The scalar form of a format code (what `select` gives without features) first, then
// every other form it gives at a level this processor has.
template <class Kernel>
std::vector<Form<Kernel>> formsOf(Kernel (*select)(uint32_t formatCode, uint32_t features), uint32_t formatCode)
{
    std::vector<Form<Kernel>> forms = {{"scalar", select(formatCode, 0)}};
    for (const FeatureLevel& level : featureLevels) {
        if ((cpuFeatures() & level.features) != level.features)
            continue;
        const Kernel kernel = select(formatCode, level.features);
        bool known = false;
        for (const Form<Kernel>& form : forms)
            known = known || form.kernel == kernel;
        if (!known)
            forms.push_back({level.name, kernel});
    }
    return forms;
}

inline constexpr uint8_t scalarFill = 0x00;
inline constexpr uint8_t vectorFill = 0xFF;

// A destination of `height` rows of `rowBytes` bytes, `pitch` apart, between guards.
class GuardedFrame {
public:
    static constexpr size_t guard = 64;

    GuardedFrame(int32_t rowBytes, int32_t height, int32_t pitch, uint8_t fill)
        : rowBytes(rowBytes), height(height), pitch(pitch), fill(fill),
          bytes(guard + frameBytes() + guard, fill)
    {
    }

    uint8_t* pixels() { return bytes.data() + guard; }

    // From the first byte of the first row to the last byte of the last one.
    size_t frameBytes() const { return height > 0 ? size_t(height - 1) * size_t(pitch) + size_t(rowBytes) : 0; }
    std::vector<uint8_t> frame() const
    {
        return {bytes.begin() + guard, bytes.begin() + ptrdiff_t(guard + frameBytes())};
    }
    std::vector<uint8_t> rows() const
    {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < height; ++y) {
            const auto first = bytes.begin() + ptrdiff_t(guard + size_t(y) * size_t(pitch));
            out.insert(out.end(), first, first + rowBytes);
        }
        return out;
    }
    // Whether the guards and the padding between rows still hold the fill.
    bool untouchedOutsideRows() const
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool inFrame = i >= guard && i < guard + frameBytes();
            const bool inRow = inFrame && (i - guard) % size_t(pitch) < size_t(rowBytes);
            if (!inRow && bytes[i] != fill)
                return false;
        }
        return true;
    }

private:
    int32_t rowBytes, height, pitch;
    uint8_t fill;
    std::vector<uint8_t> bytes;
};

// Runs every form of formsOf(select, formatCode) by run(kernel, destination) and
// compares them; fails naming the form and `where`. Returns whether all agree, and
// leaves the scalar form's destination in `scalarOut` for the caller's own checks.
template <class Kernel, class Run>
bool formsAgree(Kernel (*select)(uint32_t, uint32_t), uint32_t formatCode, int32_t rowBytes, int32_t height,
                int32_t pitch, const std::string& where, Run run, GuardedFrame* scalarOut = nullptr)
{
    const std::vector<Form<Kernel>> forms = formsOf(select, formatCode);
    GuardedFrame scalar(rowBytes, height, pitch, scalarFill);
    run(forms[0].kernel, scalar);
    bool agree = true;
    if (!scalar.untouchedOutsideRows()) {
        ADD_FAILURE() << "scalar wrote outside the rows [" << where << "]";
        agree = false;
    }
    for (size_t i = 1; i < forms.size(); ++i) {
        GuardedFrame vector(rowBytes, height, pitch, vectorFill);
        run(forms[i].kernel, vector);
        const std::vector<uint8_t> expected = scalar.rows(), actual = vector.rows();
        for (size_t b = 0; b < actual.size(); ++b)
            if (actual[b] != expected[b]) {
                ADD_FAILURE() << forms[i].name << " form: byte " << b << " of the rows is " << int(actual[b])
                              << ", scalar " << int(expected[b]) << " [" << where << "]";
                agree = false;
                break;
            }
        if (!vector.untouchedOutsideRows()) {
            ADD_FAILURE() << forms[i].name << " form wrote outside the rows [" << where << "]";
            agree = false;
        }
    }
    if (scalarOut)
        *scalarOut = scalar;
    return agree;
}

} // namespace kernel_forms
