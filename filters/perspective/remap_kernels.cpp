// Scalar remap kernels, for every processor, and the kernel dispatch.
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "framework/cpu_features.h"

#include <cstring>

using namespace remap_detail;

namespace {

int32_t blend(int32_t s00, int32_t s01, int32_t s10, int32_t s11, RemapWeights w)
{
    const int32_t top = w.wx0 * s00 + w.wx1 * s01;
    const int32_t bottom = w.wx0 * s10 + w.wx1 * s11;
    return (top * w.wy0 + bottom * w.wy1) >> 8;
}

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

// Little-endian 16-bit samples, assembled bytewise: rows of odd pitch leave them
// unaligned.
int32_t sample16(const uint8_t* p)
{
    return int32_t(p[0]) | int32_t(p[1]) << 8;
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

// The largest intermediate is 16 x 16 x 65535 < 2^31, so 65535 stays 65535.
void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights)
{
    if (!prepareFrame(source, destination, 2))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    forEachPixel<2>(destination, coords, weights,
                    [=](RemapCoord c, RemapWeights w, uint8_t* out) {
                        const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * 2;
                        const uint8_t* bottom = top + pitch;
                        const int32_t value = blend(sample16(top), sample16(top + 2),
                                                    sample16(bottom), sample16(bottom + 2), w);
                        const uint8_t sample[2] = {uint8_t(value), uint8_t(value >> 8)};
                        std::memcpy(out, sample, 2);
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
    case FORMAT_Y800: return scalar::remapY800;
    case FORMAT_Y16: return scalar::remapY16;
    case FORMAT_RGB24: return vector ? ssse3::remapRGB24 : scalar::remapRGB24;
    default: return vector ? ssse3::remapRGB32 : scalar::remapRGB32;
    }
}

void remapFrame(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights)
{
    selectRemapKernel(source.formatCode, cpuFeatures())(source, destination, coords, weights);
}
