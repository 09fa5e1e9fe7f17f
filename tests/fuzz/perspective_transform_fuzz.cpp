// TransformFrame of one PerspectiveDistortion instance over a sequence of parameter
// writes and frames of fuzzed formats, sizes and buffer sizes. Besides
// AddressSanitizer's watch on the exactly sized frames, every frame is checked:
// Strength 0 copies the destination's bufferSize; otherwise the maps keep their
// bounds and every channel is the bilinear rule applied with the instance's maps
// (so the vectorised kernels equal the rule); a fresh instance given the same writes
// produces the same frame; a frame a well-behaved host could send is processed.

#include "filters/perspective/perspective_distortion.h"
#include "filters/perspective/remap_kernels.h"
#include "tests/support/fuzz_driver.h"

#include <algorithm>

using namespace perspective;

namespace {

int32_t currentStrength(Tarnix::IParameterCtrl& parameters)
{
    VARIANT value;
    VariantInit(&value);
    fuzzCheck(parameters.getParameter(WSTR("Strength"), &value) == Tarnix::PARAM_OK && V_VT(&value) == VT_I4,
              "Strength reading");
    return V_I4(&value);
}

void checkMaps(const PerspectiveDistortion& filter, int32_t width, int32_t height)
{
    const size_t count = size_t(width) * size_t(height);
    fuzzCheck(filter.coords().size() == count && filter.weights().size() == count, "map size");
    for (size_t e = 0; e < count; ++e) {
        const RemapCoord c = filter.coords()[e];
        const RemapWeights w = filter.weights()[e];
        if (c.x == 0 && c.y == 0 && w.wx0 == 0 && w.wx1 == 0 && w.wy0 == 0 && w.wy1 == 0)
            continue; // outside
        fuzzCheck(c.x >= 0 && c.x <= width - 4 && c.y >= 0 && c.y <= height - 4, "map entry outside its bounds");
        fuzzCheck(w.wx0 >= 0 && w.wx0 <= 16 && w.wx0 + w.wx1 == 16 && w.wy0 >= 0 && w.wy0 <= 16 && w.wy0 + w.wy1 == 16,
                  "map weights");
    }
}

// top = wx0 S(y, x) + wx1 S(y, x + 1), bottom likewise one row down,
// out = (top wy0 + bottom wy1) >> 8; byte 3 of RGB32 pixels is left open.
void checkRemap(const FramePairRecipe& pair, const PerspectiveDistortion& filter, ombrel::HostFrameBuffer& source,
                ombrel::HostFrameBuffer& destination)
{
    const int32_t width = pair.source.width, height = pair.source.height;
    if (width == 0 || height == 0)
        return; // nothing to check, however many empty lines
    const GUID& subtype = pair.source.subtype;
    const int32_t bpp = bytesPerPixel(subtype);
    const size_t pitch = size_t(bpp) * size_t(width);
    const bool wide = subtype == media::Y16;
    const int32_t channels = wide ? 1 : std::min(bpp, 3);
    const uint8_t* in = source.bytes().data();
    const uint8_t* out = destination.bytes().data();
    auto sample = [&](const uint8_t* p, size_t row, size_t column, int32_t c) -> int32_t {
        const size_t at = row * pitch + column * bpp;
        return wide ? p[at] | (p[at + 1] << 8) : p[at + c];
    };
    for (int32_t i = 0; i < height; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            const size_t e = size_t(i) * width + j;
            const RemapCoord k = filter.coords()[e];
            const RemapWeights w = filter.weights()[e];
            for (int32_t c = 0; c < channels; ++c) {
                int32_t expected = 0;
                if (w.wx0 | w.wx1 | w.wy0 | w.wy1) {
                    const int32_t top = w.wx0 * sample(in, k.y, k.x, c) + w.wx1 * sample(in, k.y, k.x + 1, c);
                    const int32_t bottom =
                        w.wx0 * sample(in, k.y + 1, k.x, c) + w.wx1 * sample(in, k.y + 1, k.x + 1, c);
                    expected = (top * w.wy0 + bottom * w.wy1) >> 8;
                }
                fuzzCheck(sample(out, i, j, c) == expected, "remapped sample");
            }
        }
    }
}

// The scalar forms (the transform runs the vectorised ones where the processor has
// them) over the same frames give the same bytes.
void checkScalarForm(const PerspectiveDistortion& filter, ombrel::HostFrameBuffer& source,
                     ombrel::HostFrameBuffer& destinationBefore, ombrel::HostFrameBuffer& destination)
{
    ombrel::HostFrameBuffer scalarOut = destinationBefore;
    const Tarnix::FrameFormat& format = *source.format();
    const uint32_t code = formatCodeOf(subtypeClass(format));
    const int32_t pitch = int32_t(lineStride(format.width, format.subtype));
    const ImageView in{code, format.width, format.height, pitch, source.pixels()};
    const ImageView out{code, format.width, format.height, pitch, scalarOut.pixels()};
    selectRemapKernel(code, 0)(in, out, filter.coords().data(), filter.weights().data(), allRows);
    fuzzCheck(scalarOut.bytes() == destination.bytes(), "the scalar kernel gives other bytes");
}

void checkCopy(const FramePairRecipe& pair, ombrel::HostFrameBuffer& source, ombrel::HostFrameBuffer& destinationBefore,
               ombrel::HostFrameBuffer& destination)
{
    // A frame holds its bufferSize, else what its own subtype and size make; the copy
    // needs a destination that holds the whole frame and takes what both hold.
    auto holds = [](const FrameRecipe& f) -> uint64_t {
        if (f.statedBytes != 0)
            return f.statedBytes;
        const int64_t stride = lineStride(f.width, f.subtype);
        return stride < 0 || f.width < 0 || f.height < 0 ? 0 : uint64_t(stride) * uint64_t(f.height);
    };
    const int64_t stride = lineStride(pair.source.width, pair.source.subtype);
    fuzzCheck(stride >= 0 && holds(pair.destination) >= uint64_t(stride) * uint64_t(pair.source.height),
              "a copy into a destination that cannot hold the frame");
    const size_t copied = size_t(std::min({holds(pair.source), holds(pair.destination), uint64_t(source.bytes().size()),
                                           uint64_t(destination.bytes().size())}));
    fuzzCheck(std::equal(source.bytes().begin(), source.bytes().begin() + copied, destination.bytes().begin()),
              "Strength 0 copy");
    fuzzCheck(std::equal(destination.bytes().begin() + copied, destination.bytes().end(),
                         destinationBefore.bytes().begin() + copied),
              "bytes after the copy changed");
}

void checkProcessed(const FramePairRecipe& pair, PerspectiveDistortion& filter, ombrel::HostFrameBuffer& sourceBefore,
                    ombrel::HostFrameBuffer& destinationBefore, ombrel::HostFrameBuffer& destination)
{
    if (currentStrength(filter) == 0) {
        checkCopy(pair, sourceBefore, destinationBefore, destination);
        return;
    }
    checkMaps(filter, pair.source.width, pair.source.height);
    checkRemap(pair, filter, sourceBefore, destination);
    checkScalarForm(filter, sourceBefore, destinationBefore, destination);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FilterFuzz<PerspectiveDistortion>{checkProcessed}.run(data, size);
    return 0;
}
