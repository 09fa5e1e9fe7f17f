// TransformFrame of one Vignetting instance over a sequence of parameter writes and
// frames of fuzzed formats, sizes and buffer sizes. Besides AddressSanitizer's watch
// on the exactly sized frames, every frame is checked against the per-sample rule
// applied with the instance's gain map, and against a fresh instance given the same
// writes; a frame a well-behaved host could send must be processed. A further step
// compares the two forms of the gain map builder on raw parameter fields.

#include "filters/vignetting/gain_kernels.h"
#include "filters/vignetting/gain_map.h"
#include "filters/vignetting/vignetting.h"
#include "tests/support/fuzz_driver.h"

#include <algorithm>

using namespace vignetting;

namespace {

// (v x g) >> 8 limited to the sample's range, the same gain for all channels; byte 3
// of RGB32 pixels is left open.
void checkGains(const FramePairRecipe& pair, const Vignetting& filter, ombrel::HostFrameBuffer& source,
                ombrel::HostFrameBuffer& destinationBefore, ombrel::HostFrameBuffer& destination)
{
    const int32_t width = pair.source.width, height = pair.source.height;
    if (width == 0 || height == 0)
        return; // nothing to check, however many empty lines
    const std::vector<int32_t>& gains = filter.gains();
    fuzzCheck(gains.size() >= size_t(width) * size_t(height), "gain map smaller than the frame");
    const GUID& subtype = pair.source.subtype;
    const int32_t bpp = bytesPerPixel(subtype);
    const size_t pitch = size_t(bpp) * size_t(width);
    const uint8_t* in = source.bytes().data();
    const uint8_t* out = destination.bytes().data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t gain = gains[size_t(y) * width + x];
            fuzzCheck(gain >= 0 && gain <= 32767, "gain outside 0 ... 32767");
            const size_t at = size_t(y) * pitch + size_t(x) * bpp;
            if (subtype == media::Y16) {
                const uint32_t v = in[at] | (in[at + 1] << 8);
                const uint32_t expected = std::min<uint32_t>((v * uint32_t(gain)) >> 8, 65535);
                fuzzCheck(uint32_t(out[at] | (out[at + 1] << 8)) == expected, "Y16 sample");
                continue;
            }
            const int32_t channels = std::min(bpp, 3);
            for (int32_t c = 0; c < channels; ++c)
                fuzzCheck(out[at + c] == std::min<uint32_t>((in[at + c] * uint32_t(gain)) >> 8, 255), "byte sample");
        }
    }
    // Nothing past the frame's own bytes changes.
    const size_t frameBytes = pitch * size_t(height);
    fuzzCheck(std::equal(destination.bytes().begin() + std::min(frameBytes, destination.bytes().size()),
                         destination.bytes().end(),
                         destinationBefore.bytes().begin() + std::min(frameBytes, destination.bytes().size())),
              "bytes after the frame changed");
}

// The scalar kernels (the transform runs the vectorised ones where the processor has
// them) over the same frames give the same bytes.
void checkScalarForm(const Vignetting& filter, ombrel::HostFrameBuffer& source,
                     ombrel::HostFrameBuffer& destinationBefore, ombrel::HostFrameBuffer& destination)
{
    ombrel::HostFrameBuffer scalarOut = destinationBefore;
    const Tarnix::FrameFormat& format = *source.format();
    const int32_t pitch = int32_t(lineStride(format.width, format.subtype));
    const uint8_t* in = source.pixels();
    uint8_t* out = scalarOut.pixels();
    const int32_t* map = filter.gains().data();
    switch (formatCodeOf(subtypeClass(format))) {
    case FORMAT_Y800:
        scalar::applyGainY800(in, out, format.width, format.height, pitch, map);
        break;
    case FORMAT_Y16:
        scalar::applyGainY16(in, out, format.width, format.height, pitch, map);
        break;
    case FORMAT_RGB24:
        scalar::applyGainRGB24(in, out, format.width, format.height, pitch, map);
        break;
    default:
        scalar::applyGainRGB32(in, out, format.width, format.height, pitch, map);
        break;
    }
    fuzzCheck(scalarOut.bytes() == destination.bytes(), "the scalar kernel gives other bytes");
}

void checkProcessed(const FramePairRecipe& pair, Vignetting& filter, ombrel::HostFrameBuffer& sourceBefore,
                    ombrel::HostFrameBuffer& destinationBefore, ombrel::HostFrameBuffer& destination)
{
    checkGains(pair, filter, sourceBefore, destinationBefore, destination);
    checkScalarForm(filter, sourceBefore, destinationBefore, destination);
}

// Both forms of the builder on any fields give the same entries, each in 0 ... 32767.
void fuzzGainMapForms(FuzzInput& in)
{
    const float s = in.value(), p = in.value(), l = in.value(), i = in.value(), o = in.value();
    const int32_t width = int32_t(in.pick(71)), height = int32_t(in.pick(71));
    const size_t count = size_t(width) * size_t(height);
    std::vector<int32_t> vector(count, -1), scalar(count, -1);
    sse2::computeGainMap(s, p, l, i, o, width, height, vector.data());
    scalar::computeGainMap(s, p, l, i, o, width, height, scalar.data());
    fuzzCheck(vector == scalar, "the two gain map forms differ");
    for (int32_t gain : vector)
        fuzzCheck(gain >= 0 && gain <= 32767, "gain outside 0 ... 32767");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FilterFuzz<Vignetting>{checkProcessed, fuzzGainMapForms}.run(data, size);
    return 0;
}
