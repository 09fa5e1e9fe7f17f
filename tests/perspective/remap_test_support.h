// Frames, maps and the bounds invariant for the remap tests.
#pragma once

#include "filters/perspective/remap_kernels.h"
#include "filters/perspective/remap_maps.h"
#include "framework/cpu_features.h"
#include "framework/media_formats.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace remap_test {

using namespace perspective;

using MapBuilder = void (*)(int32_t width, int32_t height, float factor, float xOffset, float yOffset,
                            RemapCoord* coords, RemapWeights* weights);

inline std::string formatName(uint32_t formatCode)
{
    char name[5] = {};
    std::memcpy(name, &formatCode, 4);
    return name;
}

// A frame of rows without gaps, or with `padding` bytes after each row. With a
// guard, patterned bytes surround the frame so that a test sees any write outside
// it; without one the storage is exactly the frame, for AddressSanitizer to see any
// access outside it.
class TestFrame {
public:
    TestFrame(uint32_t formatCode, int32_t width, int32_t height, size_t guard = 0, int32_t padding = 0) : guard_(guard)
    {
        const int32_t pitch = width * bytesPerPixelOf(formatCode) + padding;
        frameBytes_ = width > 0 && height > 0 ? size_t(pitch) * size_t(height) : 0;
        storage_.resize(frameBytes_ + 2 * guard_);
        for (size_t k = 0; k < guard_; ++k) {
            storage_[k] = guardByte(k);
            storage_[guard_ + frameBytes_ + k] = guardByte(k);
        }
        view = ImageView{formatCode, width, height, pitch, storage_.empty() ? nullptr : storage_.data() + guard_};
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    uint8_t* begin() { return view.pixels; }
    size_t size() const { return frameBytes_; }
    std::vector<uint8_t> bytes() const
    {
        return {storage_.begin() + ptrdiff_t(guard_), storage_.begin() + ptrdiff_t(guard_ + frameBytes_)};
    }
    // The pixels of every row, without the padding.
    std::vector<uint8_t> rowBytes() const
    {
        std::vector<uint8_t> rows;
        const size_t used = size_t(view.width) * size_t(bytesPerPixelOf(view.formatCode));
        for (int32_t i = 0; i < view.height && frameBytes_; ++i)
            rows.insert(rows.end(), view.pixels + ptrdiff_t(i) * view.pitch,
                        view.pixels + ptrdiff_t(i) * view.pitch + used);
        return rows;
    }
    // Whether the padding of every row still holds `value`.
    bool paddingHolds(uint8_t value) const
    {
        const size_t used = size_t(view.width) * size_t(bytesPerPixelOf(view.formatCode));
        for (int32_t i = 0; i < view.height && frameBytes_; ++i)
            for (size_t k = used; k < size_t(view.pitch); ++k)
                if (view.pixels[ptrdiff_t(i) * view.pitch + ptrdiff_t(k)] != value)
                    return false;
        return true;
    }
    void fill(uint8_t value)
    {
        if (frameBytes_)
            std::memset(view.pixels, value, frameBytes_);
    }
    void fillRandom(std::mt19937& random)
    {
        for (size_t k = 0; k < frameBytes_; ++k)
            view.pixels[k] = uint8_t(random());
    }
    bool guardsIntact() const
    {
        for (size_t k = 0; k < guard_; ++k)
            if (storage_[k] != guardByte(k) || storage_[guard_ + frameBytes_ + k] != guardByte(k))
                return false;
        return true;
    }

    ImageView view;

private:
    static uint8_t guardByte(size_t k) { return uint8_t(0xA5 ^ (k * 29)); }

    size_t guard_;
    size_t frameBytes_ = 0;
    std::vector<uint8_t> storage_;
};

struct Maps {
    Maps(int32_t width, int32_t height)
            : coords(remapEntryCount(width, height)), weights(remapEntryCount(width, height))
    {}
    // Pattern that no builder writes, to show entries left unwritten.
    void scramble()
    {
        for (size_t e = 0; e < coords.size(); ++e) {
            coords[e] = RemapCoord{0x5A5A5A5A, -0x5A5A5A5A};
            weights[e] = RemapWeights{-77, 99, -1, 1000};
        }
    }
    std::vector<RemapCoord> coords;
    std::vector<RemapWeights> weights;
};

inline bool isOutside(const RemapCoord& c, const RemapWeights& w)
{
    return c.x == 0 && c.y == 0 && w.wx0 == 0 && w.wx1 == 0 && w.wy0 == 0 && w.wy1 == 0;
}

// The bounds every entry keeps for every parameter value.
inline bool entryInBounds(const RemapCoord& c, const RemapWeights& w, int32_t width, int32_t height)
{
    if (isOutside(c, w))
        return true;
    return width >= 4 && height >= 4 && c.x >= 0 && c.x <= width - 4 && c.y >= 0 && c.y <= height - 4 && w.wx0 >= 0 &&
        w.wx0 <= 16 && w.wx0 + w.wx1 == 16 && w.wy0 >= 0 && w.wy0 <= 16 && w.wy0 + w.wy1 == 16;
}

// Random entries that keep the bounds, about one in eight outside.
inline void randomMaps(Maps& maps, int32_t width, int32_t height, std::mt19937& random)
{
    for (size_t e = 0; e < maps.coords.size(); ++e) {
        if (random() % 8 == 0 || width < 4 || height < 4) {
            maps.coords[e] = RemapCoord{0, 0};
            maps.weights[e] = RemapWeights{0, 0, 0, 0};
            continue;
        }
        const int16_t wx0 = int16_t(random() % 17);
        const int16_t wy0 = int16_t(random() % 17);
        maps.coords[e] = RemapCoord{int32_t(random() % uint32_t(width - 3)), int32_t(random() % uint32_t(height - 3))};
        maps.weights[e] = RemapWeights{wx0, int16_t(16 - wx0), wy0, int16_t(16 - wy0)};
    }
}

struct KernelForm {
    const char* name;
    uint32_t formatCode;
    RemapKernel kernel;
    uint32_t needs; // the processor features the form runs on
};

inline const std::vector<KernelForm>& allKernelForms()
{
    static const std::vector<KernelForm> forms = {
        {"scalar::remapY800", FORMAT_Y800, scalar::remapY800, 0},
        {"scalar::remapY16", FORMAT_Y16, scalar::remapY16, 0},
        {"scalar::remapRGB24", FORMAT_RGB24, scalar::remapRGB24, 0},
        {"scalar::remapRGB32", FORMAT_RGB32, scalar::remapRGB32, 0},
        {"ssse3::remapY800", FORMAT_Y800, ssse3::remapY800, CPU_SSSE3},
        {"ssse3::remapY16", FORMAT_Y16, ssse3::remapY16, CPU_SSSE3},
        {"ssse3::remapRGB24", FORMAT_RGB24, ssse3::remapRGB24, CPU_SSSE3},
        {"ssse3::remapRGB32", FORMAT_RGB32, ssse3::remapRGB32, CPU_SSSE3},
        // SSE2 is part of every x86-64.
        {"sse2::remapRGB24", FORMAT_RGB24, sse2::remapRGB24, 0},
        {"sse2::remapRGB32", FORMAT_RGB32, sse2::remapRGB32, 0},
        {"avx2::remapY800", FORMAT_Y800, avx2::remapY800, CPU_AVX2},
        {"avx2::remapY16", FORMAT_Y16, avx2::remapY16, CPU_AVX2},
        {"avx2::remapRGB24", FORMAT_RGB24, avx2::remapRGB24, CPU_AVX2},
        {"avx2::remapRGB32", FORMAT_RGB32, avx2::remapRGB32, CPU_AVX2},
    };
    return forms;
}

inline bool isScalarForm(const KernelForm& form) { return std::strncmp(form.name, "scalar::", 8) == 0; }

// The reference form of a format.
inline const KernelForm& scalarFormOf(uint32_t formatCode)
{
    for (const KernelForm& form : allKernelForms())
        if (isScalarForm(form) && form.formatCode == formatCode)
            return form;
    throw std::logic_error("no scalar form of " + formatName(formatCode));
}

// Whether this processor runs the form; the tests skip the others.
inline bool processorRuns(const KernelForm& form) { return (cpuFeatures() & form.needs) == form.needs; }

} // namespace remap_test
