// Scalar remap kernels, for every processor, and the kernel dispatch.
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "framework/cpu_features.h"
#include "framework/kernel_table.h"

#include <cstring>

namespace perspective {

using namespace remap_detail;

namespace {

uint64_t rowWeights(RemapWeights w) { return uint64_t(uint16_t(w.wy0)) | uint64_t(uint16_t(w.wy1)) << 32; }

template <int BytesPerPixel>
void remapBytes(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows)
{
    if (!prepareFrame(source, destination, BytesPerPixel, rows))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<BytesPerPixel>(destination, rows, coords, weights, [=](RemapCoord c, RemapWeights w, uint8_t* out) {
        remapPixelBytes<BytesPerPixel>(sourcePixels, pitch, c, w, out);
    });
}

} // namespace

namespace scalar {

// The formula as one dot product. The four samples go into the 16-bit fields of a
// word, S(y, x), S(y, x + 1), S(y + 1, x), S(y + 1, x + 1) from the low end; a
// second word holds their weights wx0 wy0 ... wx1 wy1 in reverse order, made by
// one multiplication of (wx1, wx0) in 16-bit and (wy1, wy0) in 32-bit fields. Bits
// 48 to 63 of the product of the two words are the sum of the four products of
// sample and weight, and bits 56 to 63 the result. The weight products add up to
// 256 (or are all 0), so no field of the product exceeds 255 x 256 and none
// carries into the next: exact for entries whose weights are 0 to 16 with
// wx0 + wx1 = wy0 + wy1 = 16, or all 0, which every map entry has.
void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
               const RemapWeights* weights, RowRange rows)
{
    if (!prepareFrame(source, destination, 1, rows))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<1>(destination, rows, coords, weights, [=](RemapCoord c, RemapWeights w, uint8_t* out) {
        const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + c.x;
        uint16_t topPair, bottomPair;
        std::memcpy(&topPair, top, 2);
        std::memcpy(&bottomPair, top + pitch, 2);
        const uint64_t pairs = uint64_t(topPair) | uint64_t(bottomPair) << 32;
        const uint64_t samples = (pairs | pairs << 8) & evenBytes;
        const uint64_t wx = uint64_t(uint16_t(w.wx1)) | uint64_t(uint16_t(w.wx0)) << 16;
        const uint64_t wy = uint64_t(uint16_t(w.wy1)) | uint64_t(uint16_t(w.wy0)) << 32;
        *out = uint8_t((samples * (wx * wy)) >> 56);
    });
}

// The formula in 32-bit fields of 64-bit words: bottom samples in the low half,
// top ones in the high half. wx0 x left + wx1 x right holds the two row sums (each
// below 2^20); times wy0 + wy1 x 2^32 its upper half is top x wy0 + bottom x wy1,
// at most 16 x 16 x 65535 < 2^24, so 65535 stays 65535 and nothing carries.
void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights, RowRange rows)
{
    if (!prepareFrame(source, destination, 2, rows))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<2>(destination, rows, coords, weights, [=](RemapCoord c, RemapWeights w, uint8_t* out) {
        const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * 2;
        const uint64_t topPair = load32(top), bottomPair = load32(top + pitch); // samples x and x + 1
        const uint64_t left = (bottomPair & 0xFFFF) | (topPair & 0xFFFF) << 32;
        const uint64_t right = bottomPair >> 16 | (topPair >> 16) << 32;
        const uint64_t rowSums = uint64_t(uint16_t(w.wx0)) * left + uint64_t(uint16_t(w.wx1)) * right;
        const uint16_t value = uint16_t(uint32_t((rowSums * rowWeights(w)) >> 32) >> 8);
        std::memcpy(out, &value, 2);
    });
}

void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows)
{
    remapBytes<3>(source, destination, coords, weights, rows);
}

// Byte 3 is interpolated like the colour bytes, as in the vector form.
void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows)
{
    remapBytes<4>(source, destination, coords, weights, rows);
}

} // namespace scalar

namespace {

constexpr KernelLevel<RemapKernel> remapLevels[] = {
    {CPU_AVX2, {avx2::remapY800, avx2::remapY16, avx2::remapRGB24, avx2::remapRGB32}},
    {CPU_SSSE3, {ssse3::remapY800, ssse3::remapY16, ssse3::remapRGB24, ssse3::remapRGB32}},
    {CPU_SSE2, {scalar::remapY800, scalar::remapY16, sse2::remapRGB24, sse2::remapRGB32}},
    {0, {scalar::remapY800, scalar::remapY16, scalar::remapRGB24, scalar::remapRGB32}},
};

} // namespace

RemapKernel selectRemapKernel(uint32_t formatCode, uint32_t features)
{
    return kernelsFor(remapLevels, features)[formatCode];
}

void remapFrame(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows)
{
    static const FormatKernels<RemapKernel> kernels = kernelsFor(remapLevels, cpuFeatures());
    if (const RemapKernel kernel = kernels[source.formatCode])
        kernel(source, destination, coords, weights, rows);
}

} // namespace perspective
