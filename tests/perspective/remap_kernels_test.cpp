// Remap kernels: the formula on single entries, every form against a sample-by-
// sample reference, every form against the scalar one byte for byte, frames the
// kernels refuse, and the dispatch.
#include "remap_test_support.h"
#include "tests/support/kernel_forms.h"

#include <gtest/gtest.h>

using namespace perspective;

using namespace remap_test;

namespace {

// The RGB formats count as separate one-byte samples, so the per-channel loops below step through
// 3 or 4 channels for them and run once per pixel for Y800 and Y16.
int32_t sampleBytesOf(uint32_t formatCode) { return formatCode == FORMAT_Y16 ? 2 : 1; }

// The low byte comes first, and the shift binds tighter than the or: 40000 is stored as 0x40, 0x9C
// and read as 64 + 156 * 256.
int32_t readSample(const uint8_t* p, int32_t sampleBytes) { return sampleBytes == 2 ? p[0] | p[1] << 8 : p[0]; }

// out = ((wx0 S(y,x) + wx1 S(y,x+1)) wy0 + (wx0 S(y+1,x) + wx1 S(y+1,x+1)) wy1) >> 8
// for every sample of every pixel, byte 3 of RGB32 included.
std::vector<uint8_t> referenceRemap(const ImageView& source, const Maps& maps)
{
    const int32_t bpp = bytesPerPixelOf(source.formatCode);
    const int32_t sampleBytes = sampleBytesOf(source.formatCode);
    // Laid out with the source's pitch, so the result can be compared only with a destination of
    // the same pitch. Padding bytes, if there were any, would stay 0.
    std::vector<uint8_t> out(size_t(source.pitch) * size_t(source.height));
    for (int32_t i = 0; i < source.height; ++i)
        for (int32_t j = 0; j < source.width; ++j) {
            const size_t e = size_t(i) * size_t(source.width) + size_t(j);
            const RemapCoord c = maps.coords[e];
            const RemapWeights w = maps.weights[e];
            for (int32_t ch = 0; ch < bpp; ch += sampleBytes) {
                // All four samples are read even where their weight is 0, so the coordinates of an
                // outside entry must also leave room for one more column and one more row.
                auto s = [&](int32_t row, int32_t column) {
                    return readSample(source.pixels + row * source.pitch + column * bpp + ch, sampleBytes);
                };
                const int32_t top = w.wx0 * s(c.y, c.x) + w.wx1 * s(c.y, c.x + 1);
                const int32_t bottom = w.wx0 * s(c.y + 1, c.x) + w.wx1 * s(c.y + 1, c.x + 1);
                // Each pair of weights sums to 16, which makes the total 256 and the shift by 8 an
                // exact division of a flat area. The largest sum, 65535 * 256 = 16776960, fits an
                // int32_t. The shift drops the fraction; nothing is added for rounding.
                const int32_t value = (top * w.wy0 + bottom * w.wy1) >> 8;
                uint8_t* p = out.data() + i * source.pitch + j * bpp + ch;
                p[0] = uint8_t(value);
                if (sampleBytes == 2)
                    p[1] = uint8_t(value >> 8);
            }
        }
    return out;
}

// Puts the same value into every channel, byte 3 of RGB32 included, so that one number per case
// describes a pixel in any format. One-byte formats keep the low 8 bits only, so larger values are
// for Y16 alone.
void writeSample(TestFrame& frame, int32_t row, int32_t column, int32_t value)
{
    const int32_t bpp = bytesPerPixelOf(frame.view.formatCode);
    const int32_t sampleBytes = sampleBytesOf(frame.view.formatCode);
    for (int32_t ch = 0; ch < bpp; ch += sampleBytes) {
        uint8_t* p = frame.view.pixels + row * frame.view.pitch + column * bpp + ch;
        p[0] = uint8_t(value);
        if (sampleBytes == 2)
            p[1] = uint8_t(value >> 8);
    }
}

std::string caseName(const KernelForm& form, int32_t width, int32_t height, const char* what)
{
    return std::string(form.name) + " " + std::to_string(width) + "x" + std::to_string(height) + " " + what;
}

TEST(RemapKernels, FormulaOnSingleEntries)
{
    // The weights stand in the order wx0, wx1, wy0, wy1. For 5/11 7/9 on 10, 250, 30, 200 the top
    // row gives 5 * 10 + 11 * 250 = 2800 and the bottom row 5 * 30 + 11 * 200 = 2350; then 2800 *
    // 7 + 2350 * 9 = 40750, and 40750 >> 8 = 159.
    const struct {
        const char* name;
        RemapWeights w;
        int32_t s00, s01, s10, s11; // S(y,x), S(y,x+1), S(y+1,x), S(y+1,x+1)
        int32_t expected;
        // Marks the cases whose samples do not fit in a byte. With 65535 everywhere, any split of
        // the weights must return 65535, so an intermediate sum that wraps or saturates at 16 bits
        // shows.
        bool sixteenBitOnly;
    } cases[] = {
        {"16/0 16/0 copies S(y,x) exactly", {16, 0, 16, 0}, 200, 17, 99, 3, 200, false},
        {"0/16 0/16 copies S(y+1,x+1)", {0, 16, 0, 16}, 200, 17, 99, 3, 3, false},
        {"16/0 0/16 copies S(y+1,x)", {16, 0, 0, 16}, 200, 17, 99, 3, 99, false},
        {"8/8 8/8 of 1,2,3,4 is 2: 2.5 truncated, no rounding term", {8, 8, 8, 8}, 1, 2, 3, 4, 2, false},
        {"8/8 8/8 of 0,1,0,1 is 0", {8, 8, 8, 8}, 0, 1, 0, 1, 0, false},
        {"5/11 7/9 mixture", {5, 11, 7, 9}, 10, 250, 30, 200, 159, false},
        {"255 everywhere stays 255", {5, 11, 7, 9}, 255, 255, 255, 255, 255, false},
        {"outside entry is 0", {0, 0, 0, 0}, 255, 255, 255, 255, 0, false},
        {"Y16 16/0 16/0 copies 40000 exactly", {16, 0, 16, 0}, 40000, 1, 2, 3, 40000, true},
        {"Y16 65535 everywhere, 16/0 16/0", {16, 0, 16, 0}, 65535, 65535, 65535, 65535, 65535, true},
        {"Y16 65535 everywhere, 5/11 7/9", {5, 11, 7, 9}, 65535, 65535, 65535, 65535, 65535, true},
        {"Y16 65535 everywhere, 8/8 8/8", {8, 8, 8, 8}, 65535, 65535, 65535, 65535, 65535, true},
        {"Y16 65535 everywhere, 1/15 15/1", {1, 15, 15, 1}, 65535, 65535, 65535, 65535, 65535, true},
        {"Y16 65535 everywhere, 0/16 0/16", {0, 16, 0, 16}, 65535, 65535, 65535, 65535, 65535, true},
        {"Y16 5/11 7/9 mixture", {5, 11, 7, 9}, 1000, 60000, 3000, 50000, 38046, true},
    };
    // The entry of pixel (3, 2) takes the neighbourhood at column 2, row 1 of a
    // source that is otherwise at its maximum; every other entry is outside.
    const int32_t width = 6, height = 5;
    for (const KernelForm& form : allKernelForms()) {
        // A form whose instructions this processor lacks would fault when called, so it is
        // skipped. What the loop covers therefore depends on the machine that runs the test.
        if (!processorRuns(form))
            continue;
        for (const auto& c : cases) {
            if (c.sixteenBitOnly && form.formatCode != FORMAT_Y16)
                continue;
            TestFrame source(form.formatCode, width, height);
            // With the maximum all around, a kernel that takes a sample from a wrong row or column
            // gets a value that stands out from the four written next.
            source.fill(0xFF);
            writeSample(source, 1, 2, c.s00);
            writeSample(source, 1, 3, c.s01);
            writeSample(source, 2, 2, c.s10);
            writeSample(source, 2, 3, c.s11);
            Maps maps(width, height);
            // Row 2, column 3 of a map 6 wide is entry 2 * 6 + 3 = 15. Its neighbourhood, column 2
            // and row 1, is also the last one the bounds allow in a 6x5 frame: (6 - 4, 5 - 4).
            const size_t e = 2 * width + 3;
            maps.coords[e] = RemapCoord{2, 1};
            maps.weights[e] = c.w;
            TestFrame destination(form.formatCode, width, height);
            destination.fill(0x77);
            form.kernel(source.view, destination.view, maps.coords.data(), maps.weights.data(), allRows);

            TestFrame expected(form.formatCode, width, height);
            // Outside entries have zero weights and so yield 0 even over a source full of 0xFF. A
            // pixel the kernel skipped would keep 0x77 and differ.
            expected.fill(0);
            writeSample(expected, 2, 3, c.expected);
            EXPECT_EQ(destination.bytes(), expected.bytes()) << form.name << ": " << c.name;
        }
    }
}

TEST(RemapKernels, EveryFormMatchesTheReference)
{
    // No side is below 4, because smaller frames are blackened without a look at the maps and
    // would not match the reference. In a 4x4 frame the only neighbourhood within the bounds is
    // (0, 0).
    const int32_t sizes[][2] = {{4, 4}, {5, 4}, {7, 6}, {13, 5}, {37, 9}, {64, 4}, {4, 33}};
    // The fixed seed makes runs repeatable. The generator is shared by all the loops, so each form
    // and size gets its own pixels and maps, and adding a form or a size changes the data of those
    // after it.
    std::mt19937 random(20240611);
    for (const KernelForm& form : allKernelForms()) {
        if (!processorRuns(form))
            continue;
        for (const auto& size : sizes) {
            const int32_t width = size[0], height = size[1];
            TestFrame source(form.formatCode, width, height);
            source.fillRandom(random);
            Maps maps(width, height);
            randomMaps(maps, width, height, random);
            TestFrame destination(form.formatCode, width, height);
            destination.fill(0x77);
            form.kernel(source.view, destination.view, maps.coords.data(), maps.weights.data(), allRows);
            EXPECT_EQ(destination.bytes(), referenceRemap(source.view, maps))
                << caseName(form, width, height, "random maps");
        }
    }
}

// Every entry on the last neighbourhood the bounds allow, (W - 4, H - 4), with
// the weight on its far corner, in frames of exactly their bytes: the wide loads
// of the vector forms must stay inside them (AddressSanitizer sees the rest).
TEST(RemapKernels, LastNeighbourhoodOfTheFrame)
{
    const int32_t sizes[][2] = {{4, 4}, {5, 4}, {8, 5}, {9, 4}, {13, 6}};
    std::mt19937 random(11);
    for (const KernelForm& form : allKernelForms()) {
        if (!processorRuns(form))
            continue;
        for (const auto& size : sizes) {
            const int32_t width = size[0], height = size[1];
            TestFrame source(form.formatCode, width, height);
            source.fillRandom(random);
            Maps maps(width, height);
            for (size_t e = 0; e < maps.coords.size(); ++e) {
                maps.coords[e] = RemapCoord{width - 4, height - 4};
                // wx0 runs through 0 to 16 and wx1 completes it to 16, while wy 0/16 takes the
                // lower row alone. Entry 0 thus reads only the sample at (W - 3, H - 3), and entry
                // 5 mixes the lower pair 5 to 11.
                maps.weights[e] = RemapWeights{int16_t(e % 17), int16_t(16 - e % 17), 0, 16};
            }
            TestFrame destination(form.formatCode, width, height);
            form.kernel(source.view, destination.view, maps.coords.data(), maps.weights.data(), allRows);
            EXPECT_EQ(destination.bytes(), referenceRemap(source.view, maps))
                << caseName(form, width, height, "last neighbourhood");
        }
    }
}

// Every form against the scalar one (tests/support/kernel_forms.h). Widths 1 to 40
// cover every remainder after the groups (4 and 8 RGB, 8 Y16, 16 Y800 pixels), the
// wider ones the ends of the prefetching in a row (64 and 128 pixels ahead for the
// source, 256 for the map). Rows padded by an odd number of bytes put the rows of
// every format off alignment, and a write into the padding shows.
TEST(RemapKernels, EveryFormEqualsScalarByteForByte)
{
    // A null builder means random entries. These give the vector forms unrelated coordinates from
    // pixel to pixel, where the real maps mostly move on smoothly.
    const struct {
        const char* name;
        MapBuilder build;
        float factor, xOffset, yOffset;
    } builds[] = {
        {"Strength 64", buildArctanMap, arctanFactor(64), 0, 0},
        {"Strength 128, offsets 0.5/-0.5", buildArctanMap, arctanFactor(128), 0.5f, -0.5f},
        {"Strength -64", buildCubicMap, cubicFactor(-64), 0, 0},
        {"Strength -1, offsets -0.5/0.25", buildCubicMap, cubicFactor(-1), -0.5f, 0.25f},
        {"random entries", nullptr, 0, 0, 0},
    };
    std::vector<int32_t> widths;
    for (int32_t width = 1; width <= 40; ++width)
        widths.push_back(width);
    // The values sit one below, on and one above a prefetch distance plus some whole groups: 71 to
    // 73 surround 64 + 8, 143 to 145 surround 128 + 16, and 271 to 273 surround 256 + 16.
    widths.insert(widths.end(), {63,  64,  65,  71,  72,  73,  127, 128, 129, 135, 136, 137, 143,
                                 144, 145, 263, 264, 265, 271, 272, 273, 279, 280, 281, 300, 333});
    // Heights 1 to 3, like widths 1 to 3, are too small to remap, so here the forms must agree on
    // the blackened frame, padding left alone. From 4 on they must agree on the remapped pixels.
    const int32_t heights[] = {1, 2, 3, 4, 5, 8};
    const int32_t paddings[] = {0, 3};
    std::mt19937 random(7);
    for (uint32_t formatCode : {FORMAT_Y800, FORMAT_Y16, FORMAT_RGB24, FORMAT_RGB32})
        for (const auto& build : builds)
            for (int32_t height : heights)
                for (int32_t padding : paddings)
                    for (int32_t width : widths) {
                        const std::string name = formatName(formatCode) + " " + std::to_string(width) + "x" +
                                                 std::to_string(height) + " " + build.name + ", rows padded by " +
                                                 std::to_string(padding);
                        TestFrame source(formatCode, width, height, 0, padding);
                        source.fillRandom(random);
                        Maps maps(width, height);
                        if (build.build)
                            build.build(width, height, build.factor, build.xOffset, build.yOffset, maps.coords.data(),
                                        maps.weights.data());
                        else
                            randomMaps(maps, width, height, random);
                        // The padding is added to these bytes for the source and the destination
                        // alike. The two figures go to formsAgree separately, so that it can tell
                        // a row's pixels from the bytes behind them.
                        const int32_t rowBytes = width * bytesPerPixelOf(formatCode);
                        // The source and the maps are captured and shared by all forms of one
                        // case; only the kernel and the frame it writes to change between calls.
                        // The assertion ends the whole test at the first case that disagrees.
                        ASSERT_TRUE(kernel_forms::formsAgree(
                            selectRemapKernel, formatCode, rowBytes, height, rowBytes + padding, name,
                            [&](RemapKernel kernel, kernel_forms::GuardedFrame& out) {
                                const ImageView view{formatCode, width, height, rowBytes + padding, out.pixels()};
                                kernel(source.view, view, maps.coords.data(), maps.weights.data(), allRows);
                            }));
                    }
}

// Frames that the kernels do not remap. Maps are null: they must not be read.
TEST(RemapKernels, FramesNotRemapped)
{
    // What decides is whether the destination can be written. If it can, a source that is missing,
    // mismatched or too small still leaves a defined black frame; if the destination's own pixels,
    // pitch or size are unusable, no byte may change.
    enum Outcome { black, untouched };
    const struct {
        const char* name;
        int32_t width, height;
        // Receives both views so that the zero width and the negative height can be set on each.
        // With only one changed, the mismatch between the two frames could be the reason for the
        // refusal.
        void (*alter)(ImageView& source, ImageView& destination);
        Outcome outcome;
    } cases[] = {
        {"3x5 frame", 3, 5, [](ImageView&, ImageView&) {}, black},
        {"5x3 frame", 5, 3, [](ImageView&, ImageView&) {}, black},
        {"1x1 frame", 1, 1, [](ImageView&, ImageView&) {}, black},
        {"1x70 frame", 1, 70, [](ImageView&, ImageView&) {}, black},
        {"source without pixels", 8, 6, [](ImageView& s, ImageView&) { s.pixels = nullptr; }, black},
        {"source one column narrower", 8, 6, [](ImageView& s, ImageView&) { s.width -= 1; }, black},
        {"source one row lower", 8, 6, [](ImageView& s, ImageView&) { s.height -= 1; }, black},
        {"source pitch below the row", 8, 6, [](ImageView& s, ImageView&) { s.pitch -= 1; }, black},
        {"destination pitch below the row", 8, 6, [](ImageView&, ImageView& d) { d.pitch -= 1; }, untouched},
        {"destination without pixels", 8, 6, [](ImageView&, ImageView& d) { d.pixels = nullptr; }, untouched},
        {"zero width", 8, 6, [](ImageView& s, ImageView& d) { s.width = d.width = 0; }, untouched},
        {"negative height", 8, 6, [](ImageView& s, ImageView& d) { s.height = d.height = -6; }, untouched},
    };
    for (const KernelForm& form : allKernelForms()) {
        if (!processorRuns(form))
            continue;
        for (const auto& c : cases) {
            TestFrame source(form.formatCode, c.width, c.height);
            source.fill(0xEE);
            TestFrame destination(form.formatCode, c.width, c.height, 16);
            destination.fill(0x77);
            // Only these copies are altered. The frames keep their real size and memory, so
            // destination.bytes() still shows the full buffer after a call that was told of a
            // narrower pitch or of no pixels.
            ImageView sourceView = source.view;
            ImageView destinationView = destination.view;
            c.alter(sourceView, destinationView);
            form.kernel(sourceView, destinationView, nullptr, nullptr, allRows);
            // The expectation covers the whole buffer: a black outcome must clear every pixel,
            // with nothing left of the 0x77 fill or of the source's 0xEE.
            const std::vector<uint8_t> expected(destination.size(), c.outcome == black ? 0x00 : 0x77);
            EXPECT_EQ(destination.bytes(), expected) << form.name << ": " << c.name;
            EXPECT_TRUE(destination.guardsIntact()) << form.name << ": " << c.name;
        }
    }
}

TEST(RemapKernels, DispatchByFormatAndProcessor)
{
    const uint32_t withSsse3 = CPU_MMX | CPU_SSE | CPU_SSE2 | CPU_SSE3 | CPU_SSSE3;
    // SSE4.1 is present but SSSE3 is not, so the choice has to test the SSSE3 bit itself and may
    // not infer it from a later extension.
    const uint32_t withoutSsse3 = CPU_MMX | CPU_SSE | CPU_SSE2 | CPU_SSE3 | CPU_SSE41;
    const uint32_t withAvx2 = withSsse3 | CPU_SSE41 | CPU_SSE42 | CPU_AVX | CPU_AVX2;
    // AVX without AVX2 must fall back to the SSSE3 forms, since the 256-bit integer instructions
    // arrive only with AVX2.
    const uint32_t withAvxAlone = withSsse3 | CPU_SSE41 | CPU_SSE42 | CPU_AVX;
    const struct {
        const char* name;
        uint32_t formatCode, features;
        // Without SSSE3 the two RGB formats still have an SSE2 form to fall back on, while Y800
        // and Y16 go straight to the scalar one. A code without a kernel yields null whatever the
        // features, so a caller must check before calling.
        RemapKernel expected;
    } cases[] = {
        {"Y800 with SSSE3", FORMAT_Y800, withSsse3, ssse3::remapY800},
        {"Y800 with SSE2 alone", FORMAT_Y800, withoutSsse3, scalar::remapY800},
        {"Y16 with SSSE3", FORMAT_Y16, withSsse3, ssse3::remapY16},
        {"Y16 with SSSE3 alone", FORMAT_Y16, CPU_SSSE3, ssse3::remapY16},
        {"Y16 with SSE2 alone", FORMAT_Y16, withoutSsse3, scalar::remapY16},
        {"Y16 without", FORMAT_Y16, 0, scalar::remapY16},
        {"RGB24 with SSSE3", FORMAT_RGB24, withSsse3, ssse3::remapRGB24},
        {"RGB24 with SSSE3 alone", FORMAT_RGB24, CPU_SSSE3, ssse3::remapRGB24},
        {"RGB24 with SSE2, without SSSE3", FORMAT_RGB24, withoutSsse3, sse2::remapRGB24},
        {"RGB24 with SSE2 alone", FORMAT_RGB24, CPU_SSE2, sse2::remapRGB24},
        {"RGB24 without SSE2", FORMAT_RGB24, CPU_MMX | CPU_SSE, scalar::remapRGB24},
        {"RGB24 with AVX2", FORMAT_RGB24, withAvx2, avx2::remapRGB24},
        {"RGB24 with AVX but not AVX2", FORMAT_RGB24, withAvxAlone, ssse3::remapRGB24},
        {"RGB32 with AVX2", FORMAT_RGB32, withAvx2, avx2::remapRGB32},
        {"RGB32 with AVX but not AVX2", FORMAT_RGB32, withAvxAlone, ssse3::remapRGB32},
        {"unknown code, with AVX2", 0x59565955, withAvx2, nullptr},
        {"Y800 with AVX2", FORMAT_Y800, withAvx2, avx2::remapY800},
        {"Y800 with AVX but not AVX2", FORMAT_Y800, withAvxAlone, ssse3::remapY800},
        {"Y16 with AVX2", FORMAT_Y16, withAvx2, avx2::remapY16},
        {"RGB32 with SSSE3", FORMAT_RGB32, withSsse3, ssse3::remapRGB32},
        {"RGB32 with SSE2, without SSSE3", FORMAT_RGB32, withoutSsse3, sse2::remapRGB32},
        {"RGB32 without SSE2", FORMAT_RGB32, 0, scalar::remapRGB32},
        {"unknown code, with SSSE3", 0x59565955, withSsse3, nullptr},
        {"code 0, with SSE2 alone", 0, CPU_SSE2, nullptr},
        {"code 0, without", 0, 0, nullptr},
    };
    // Only the function pointers are compared and no kernel is called, so the feature sets may
    // name extensions that this processor does not have.
    for (const auto& c : cases)
        EXPECT_EQ(selectRemapKernel(c.formatCode, c.features), c.expected) << c.name;
}

TEST(RemapKernels, RemapFrameRunsTheKernelOfTheSourceFormat)
{
    std::mt19937 random(3);
    for (uint32_t formatCode : {FORMAT_Y800, FORMAT_Y16, FORMAT_RGB24, FORMAT_RGB32}) {
        TestFrame source(formatCode, 9, 7);
        source.fillRandom(random);
        Maps maps(9, 7);
        randomMaps(maps, 9, 7, random);
        TestFrame viaFrame(formatCode, 9, 7);
        TestFrame direct(formatCode, 9, 7);
        remapFrame(source.view, viaFrame.view, maps.coords.data(), maps.weights.data());
        // Repeats by hand the selection expected of remapFrame, with the features of this
        // processor. The reference check below then catches an error that both paths would share.
        selectRemapKernel(formatCode, cpuFeatures())(source.view, direct.view, maps.coords.data(), maps.weights.data(),
                                                     allRows);
        EXPECT_EQ(viaFrame.bytes(), direct.bytes()) << formatName(formatCode);
        EXPECT_EQ(viaFrame.bytes(), referenceRemap(source.view, maps)) << formatName(formatCode);
    }
}

// A code without a kernel (framework/kernel_table.h): nothing is written.
TEST(RemapKernels, RemapFrameWritesNothingForACodeWithoutAKernel)
{
    std::mt19937 random(5);
    TestFrame source(FORMAT_RGB32, 9, 7);
    source.fillRandom(random);
    Maps maps(9, 7);
    randomMaps(maps, 9, 7, random);
    TestFrame destination(FORMAT_RGB32, 9, 7);
    destination.fill(0x77);
    const std::vector<uint8_t> before = destination.bytes();
    ImageView sourceView = source.view, destinationView = destination.view;
    // Both views get the code, so a format mismatch between them cannot be what stops the write.
    // The memory behind them is still that of RGB32 frames, with real maps, so a kernel run by
    // mistake would leave visible changes.
    sourceView.formatCode = destinationView.formatCode = 0x59565955; // UYVY
    remapFrame(sourceView, destinationView, maps.coords.data(), maps.weights.data());
    EXPECT_EQ(destination.bytes(), before);
    EXPECT_TRUE(destination.guardsIntact());
}

} // namespace
