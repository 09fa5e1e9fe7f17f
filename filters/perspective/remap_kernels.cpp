// Scalar remap kernels, for every processor, and the kernel dispatch.
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "framework/cpu_features.h"

#include <cstring>

using namespace remap_detail;

namespace {

// The formula for one 8-bit channel with two multiplications by packed operands.
// Bottom samples in the low 16 bits, top ones in the high 16: wx0 * left + wx1 *
// right holds bottom and top, each at most 16 x 255. Multiplied by the 32-bit word
// (wy0, wy1), bits 16 to 31 of the product are top x wy0 + bottom x wy1 (at most
// 65280, and the low field bottom x wy0 carries nothing into them), so bits 24 to
// 31 are the result. Exact for weights 0 to 16, which every map entry has.
uint8_t blendPacked(uint32_t left, uint32_t right, uint32_t wx0, uint32_t wx1, uint32_t wy)
{
    const uint32_t rows = wx0 * left + wx1 * right;
    return uint8_t((uint64_t(rows) * wy) >> 24);
}

uint32_t weightsY(RemapWeights w)
{
    return uint32_t(uint16_t(w.wy0)) | uint32_t(uint16_t(w.wy1)) << 16;
}

template <int BytesPerPixel>
void remapBytes(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights)
{
    if (!prepareFrame(source, destination, BytesPerPixel))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<BytesPerPixel>(
        destination, coords, weights, [=](RemapCoord c, RemapWeights w, uint8_t* out) {
            remapPixelBytes<BytesPerPixel>(sourcePixels, pitch, c, w, out);
        });
}

} // namespace

namespace scalar {

// The two samples of each row come in one 16-bit load; masks spread them into the
// packed operands of blendPacked.
void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
               const RemapWeights* weights)
{
    if (!prepareFrame(source, destination, 1))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<1>(destination, coords, weights, [=](RemapCoord c, RemapWeights w, uint8_t* out) {
        const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + c.x;
        uint16_t topPair, bottomPair;
        std::memcpy(&topPair, top, 2);
        std::memcpy(&bottomPair, top + pitch, 2);
        const uint32_t both = uint32_t(bottomPair) | uint32_t(topPair) << 16;
        *out = blendPacked(both & 0x00FF00FF, (both >> 8) & 0x00FF00FF, uint32_t(w.wx0), uint32_t(w.wx1),
                           weightsY(w));
    });
}

// The formula in 32-bit fields of 64-bit words: bottom samples in the low half,
// top ones in the high half. wx0 x left + wx1 x right holds the two row sums (each
// below 2^20); times wy0 + wy1 x 2^32 its upper half is top x wy0 + bottom x wy1,
// at most 16 x 16 x 65535 < 2^24, so 65535 stays 65535 and nothing carries.
void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights)
{
    if (!prepareFrame(source, destination, 2))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<2>(destination, coords, weights, [=](RemapCoord c, RemapWeights w, uint8_t* out) {
        const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * 2;
        const uint64_t topPair = load32(top), bottomPair = load32(top + pitch); // samples x and x + 1
        const uint64_t left = (bottomPair & 0xFFFF) | (topPair & 0xFFFF) << 32;
        const uint64_t right = bottomPair >> 16 | (topPair >> 16) << 32;
        const uint64_t rows = uint64_t(uint16_t(w.wx0)) * left + uint64_t(uint16_t(w.wx1)) * right;
        const uint16_t value = uint16_t(uint32_t((rows * rowWeights(w)) >> 32) >> 8);
        std::memcpy(out, &value, 2);
    });
}

void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights)
{
    remapBytes<3>(source, destination, coords, weights);
}

// Byte 3 is interpolated like the colour bytes, as in the vector form.
void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights)
{
    remapBytes<4>(source, destination, coords, weights);
}

} // namespace scalar

RemapKernel selectRemapKernel(uint32_t formatCode, uint32_t features)
{
    const bool vector = (features & CPU_SSSE3) != 0;
    switch (formatCode) {
    case FORMAT_Y800: return vector ? ssse3::remapY800 : scalar::remapY800;
    case FORMAT_Y16: return vector ? ssse3::remapY16 : scalar::remapY16;
    case FORMAT_RGB24: return vector ? ssse3::remapRGB24 : scalar::remapRGB24;
    default: return vector ? ssse3::remapRGB32 : scalar::remapRGB32;
    }
}

void remapFrame(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights)
{
    selectRemapKernel(source.formatCode, cpuFeatures())(source, destination, coords, weights);
}
