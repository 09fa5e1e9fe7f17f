/*
 * Checks the gain kernels directly, then the choice of a kernel by selectGainKernel, and last
 * applyGainMap, which runs the chosen kernel on image views. The scalar kernels are held to an
 * independent calculation of the rule, (v x g) >> 8 with limits, and the vector kernels to the
 * scalar ones. A table ties each format to its two kernels, and a member pointer picks one of
 * them, so the same loops run over formats and forms. Further tests cover empty frames, work in
 * place and frames that must be refused, where prefilled destinations reveal stray writes.
 */
#include "filters/vignetting/gain_kernels.h"
#include "framework/cpu_features.h"
#include "tests/support/formats.h"
#include "tests/support/kernel_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vignetting;

namespace {

// Adds the two kernels to the shared description of a format, whose code, pixelBytes and
// sampleBytes set the geometry in the tests below.
struct Format : TestFormat {
    GainKernel scalarForm;
    GainKernel vectorForm;
};

const Format formats[] = {
    {y800Format, scalar::applyGainY800, sse41::applyGainY800},
    {y16Format, scalar::applyGainY16, sse41::applyGainY16},
    {rgb24Format, scalar::applyGainRGB24, sse41::applyGainRGB24},
    {rgb32Format, scalar::applyGainRGB32, sse41::applyGainRGB32},
};

// Selects a kernel without naming the format: f.*form.kernel with the "sse41" entry and the RGB24
// format gives sse41::applyGainRGB24.
struct Form {
    const char* name;
    GainKernel Format::*kernel;
};
const Form forms[] = {{"scalar", &Format::scalarForm}, {"sse41", &Format::vectorForm}};

// Reads a sample of one or two bytes, the latter in the machine's byte order. The copy by memcpy
// matters for Y16 with padded rows: at width 1 the pitch is 7, so the second row starts at an odd
// address.
uint32_t readSample(const uint8_t* p, int32_t sampleBytes)
{
    if (sampleBytes == 1)
        return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Counterpart of readSample with the same byte order. The value is cut to the sample's width, not
// limited, so callers must bring it into range first.
void writeSample(uint8_t* p, int32_t sampleBytes, uint32_t value)
{
    if (sampleBytes == 1) {
        *p = uint8_t(value);
    } else {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    }
}

// Every sample of a frame of equal pixels, against a table of single pixels.
struct SampleCase {
    const char* name;
    uint32_t code;
    std::vector<uint32_t> pixel; // samples of one pixel
    // Counts in 256ths: 256 would leave a sample as it is, 510 nearly doubles it and 255 makes it
    // slightly darker.
    int32_t gain;
    // One value per entry of pixel, in the same order.
    std::vector<uint32_t> expected;
};

// The results are cut off, not rounded: 128 x 255 is 32640, and 32640 / 256 = 127.5 gives 127. The
// limit comes after the shift: 200 x 510 is 102000, shifted 398, limited to 255. The largest Y16
// product, 65535 x 32767 = 2147385345, still fits a signed 32-bit integer.
const SampleCase sampleCases[] = {
    {"Y800 255 x 255", FORMAT_Y800, {255}, 255, {254}},
    {"Y800 1 x 255", FORMAT_Y800, {1}, 255, {0}},
    {"Y800 128 x 255", FORMAT_Y800, {128}, 255, {127}},
    {"Y800 200 x 510 saturates", FORMAT_Y800, {200}, 510, {255}},
    {"Y800 100 x 510", FORMAT_Y800, {100}, 510, {199}},
    {"Y800 255 x 32767", FORMAT_Y800, {255}, 32767, {255}},
    {"Y16 65535 x 32767 saturates without overflow", FORMAT_Y16, {65535}, 32767, {65535}},
    {"Y16 1000 x 510", FORMAT_Y16, {1000}, 510, {1992}},
    {"Y16 40000 x 255", FORMAT_Y16, {40000}, 255, {39843}},
    // No gain map holds these; they count as the nearer of 0 and 32767 in both forms.
    {"Y800 200 x -5, taken as 0", FORMAT_Y800, {200}, -5, {0}},
    {"Y800 1 x 40000, taken as 32767", FORMAT_Y800, {1}, 40000, {127}},
    {"Y16 300 x 70000, taken as 32767", FORMAT_Y16, {300}, 70000, {38398}},
    {"RGB24 (10,100,200) x 510", FORMAT_RGB24, {10, 100, 200}, 510, {19, 199, 255}},
    {"RGB32 (10,100,200,77) x 510, byte 3 copied", FORMAT_RGB32, {10, 100, 200, 77}, 510, {19, 199, 255, 77}},
    {"RGB32 (9,9,9,200) x 0, byte 3 copied", FORMAT_RGB32, {9, 9, 9, 200}, 0, {0, 0, 0, 200}},
};

// Throws for an unlisted code, so a wrong entry in the case table fails the test instead of
// running with another format's kernels.
const Format& formatOf(uint32_t code)
{
    for (const Format& f : formats)
        if (f.code == code)
            return f;
    throw std::logic_error("no such format");
}

TEST(GainKernels, SampleRule)
{
    // 37 pixels: whole groups and a scalar rest in every vector kernel.
    constexpr int32_t width = 37, height = 2;
    for (const SampleCase& c : sampleCases) {
        const Format& f = formatOf(c.code);
        const int32_t pitch = width * f.pixelBytes;
        // Samples per pixel: 1 for Y800 and Y16, 3 for RGB24 and 4 for RGB32.
        const int32_t samples = f.pixelBytes / f.sampleBytes;
        std::vector<uint8_t> source(size_t(pitch) * height);
        for (int32_t i = 0; i < width * height * samples; ++i)
            writeSample(&source[size_t(i) * f.sampleBytes], f.sampleBytes, c.pixel[i % samples]);
        // All pixels share one gain, so all must give the same result; a kernel that errs only in
        // its vector groups or only in its scalar rest shows up by position.
        const std::vector<int32_t> map(size_t(width) * height, c.gain);
        for (const Form& form : forms) {
            std::vector<uint8_t> destination(source.size(), 0x5A);
            (f.*form.kernel)(source.data(), destination.data(), width, height, pitch, map.data());
            // The rows have no padding, so a single index runs through the whole frame and i %
            // samples finds the channel.
            for (int32_t i = 0; i < width * height * samples; ++i) {
                const uint32_t out = readSample(&destination[size_t(i) * f.sampleBytes], f.sampleBytes);
                if (out != c.expected[i % samples]) {
                    ADD_FAILURE() << c.name << " [" << form.name << "]: pixel " << i / samples << ", sample "
                                  << i % samples << " is " << out << ", expected " << c.expected[i % samples];
                    // One report per form is enough, since a wrong kernel would tend to fail at
                    // many pixels. The next form is still tested.
                    break;
                }
            }
        }
    }
}

// (v x g) >> 8 limited to the sample's range, gains outside 0 ... 32767 taken as the
// nearer limit; byte 3 of RGB32 copied.
std::vector<uint8_t> expectedFrame(const Format& f, const std::vector<uint8_t>& source, const std::vector<int32_t>& map,
                                   int32_t width, int32_t height, int32_t pitch, std::vector<uint8_t> destination,
                                   size_t offset)
{
    const uint32_t limit = f.sampleBytes == 2 ? 65535 : 255;
    const int32_t samples = f.pixelBytes / f.sampleBytes;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t i = 0; i < samples; ++i) {
                // Byte position within the frame. The map has no padding, so its index uses width
                // while this one uses pitch.
                const size_t at = size_t(y) * pitch + size_t(x) * f.pixelBytes + size_t(i) * f.sampleBytes;
                const uint32_t v = readSample(&source[at], f.sampleBytes);
                // The clamp must come before the product. A gain of -5 on 200 would otherwise give
                // -1000, shifted -4, which turns into a huge value when converted to unsigned. The
                // 64-bit type leaves ample room for the product.
                const int64_t g = std::clamp(map[size_t(y) * width + x], 0, 32767);
                const uint32_t out =
                    f.code == FORMAT_RGB32 && i == 3 ? v : uint32_t(std::min<int64_t>((v * g) >> 8, limit));
                writeSample(&destination[offset + at], f.sampleBytes, out);
            }
    // The destination came in by value and was changed only at the samples, so padding and any
    // bytes outside the frame keep their fill and are compared too.
    return destination;
}

// Walks over all of actual, so expected must be at least as long. Positions are counted from the
// start of the frame, so a byte in front of it gets a negative number.
std::string firstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, size_t offset)
{
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i]) {
            std::ostringstream text;
            // The offsets are made signed before the subtraction, which would wrap around in
            // size_t. The bytes are converted to int to be printed as numbers, not characters.
            text << "byte " << int64_t(i) - int64_t(offset) << " of the frame is " << int(actual[i]) << ", expected "
                 << int(expected[i]);
            return text.str();
        }
    return "";
}

// Every form against the scalar one (tests/support/kernel_forms.h) and the scalar one
// against the rule, on random frames whose source and map end exactly where the frame
// does (so the sanitizer sees any read past it), with guard bytes around the
// destination and, with padding, between its rows.
TEST(GainKernels, EveryFormEqualsScalarWithGuards)
{
    // The fixed seed repeats the same frames and gains from run to run with the same standard
    // library.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int32_t> validGain(0, 32767), anyGain(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> pick(0, 3);

    for (const Format& f : formats)
        for (const int32_t padding : {0, 5})
            for (const bool anyGains : {false, true})
                for (int32_t width = 1; width <= 40; ++width)
                    for (const int32_t height : {1, 2, 3, 5}) {
                        if (padding && f.code == FORMAT_Y800)
                            continue; // its rows are always width bytes apart
                        const int32_t pitch = width * f.pixelBytes + padding;
                        // The last row ends without padding. RGB24 with width 3, height 2 and
                        // padding 5 has a pitch of 14 and needs 14 + 9 = 23 bytes, so a kernel
                        // that touches padding after the last row leaves the buffer.
                        const size_t frameBytes = size_t(height - 1) * pitch + size_t(width) * f.pixelBytes;
                        std::vector<uint8_t> source(frameBytes);
                        for (uint8_t& b : source)
                            b = uint8_t(byte(random));
                        std::vector<int32_t> map(size_t(width) * height);
                        // In the valid range a quarter of the gains are extremes, half of them 0
                        // and half 32767. Drawn evenly, these two values would hardly ever appear.
                        for (int32_t& g : map) // extremes often: 0, 32767 and saturating gains
                            g = anyGains            ? anyGain(random)
                                : pick(random) == 0 ? 32767 * (pick(random) & 1)
                                                    : validGain(random);

                        std::ostringstream where;
                        where << f.name << ", width " << width << ", height " << height << ", row padding " << padding
                              << (anyGains ? ", any int32 gains" : ", gains 0..32767");
                        // Passed to formsAgree by pointer to receive the scalar kernel's output,
                        // which is then compared with the rule.
                        kernel_forms::GuardedFrame scalar(0, 0, 1, 0);
                        kernel_forms::formsAgree(
                            selectGainKernel, f.code, width * f.pixelBytes, height, pitch, where.str(),
                            [&](GainKernel kernel, kernel_forms::GuardedFrame& out) {
                                // Source and map are the same for every form; only the kernel and
                                // the frame it writes to change.
                                kernel(source.data(), out.pixels(), width, height, pitch, map.data());
                            },
                            &scalar);
                        // Starts from the fill of the scalar run, so padding between rows must
                        // still hold that fill to match.
                        const std::vector<uint8_t> expected =
                            expectedFrame(f, source, map, width, height, pitch,
                                          std::vector<uint8_t>(frameBytes, kernel_forms::scalarFill), 0);
                        const std::string difference = firstDifference(scalar.frame(), expected, 0);
                        if (!difference.empty())
                            ADD_FAILURE() << "scalar: " << difference << " [" << where.str() << "]";
                    }
}

// The vector RGB24 kernel stores 16 bytes per group of 12: its groups must stop
// where a store would pass the end of the row, leaving 2 to 5 pixels (1 for W = 1).
TEST(GainKernels, RGB24GroupsEndWithinTheRow)
{
    // These follow from 12 x (q - 1) + 16 <= 3 x width for the largest q. Width 5 has 15 bytes,
    // too few for one store; width 6 has 18 and takes one group. Width 9 has 27, but a second
    // group would need 28; width 10 has 30 and takes two.
    const std::pair<int32_t, int32_t> named[] = {{1, 0}, {2, 0}, {5, 0}, {6, 1}, {9, 1}, {10, 2}, {37, 8}, {1920, 479}};
    for (const auto& [width, groups] : named)
        EXPECT_EQ(sse41::rgb24Groups(width), groups) << "width " << width;
    for (int32_t width = 1; width <= 2000; ++width) {
        const int32_t q = sse41::rgb24Groups(width);
        const int32_t rest = width - 4 * q;
        // The last group starts at byte 12 x (q - 1), and its store of 16 bytes must end within
        // the row.
        EXPECT_TRUE(q == 0 || 12 * (q - 1) + 16 <= 3 * width) << "width " << width;
        // The upper bound makes sure that no group is given up needlessly: with 6 pixels left,
        // another one would have fitted.
        EXPECT_TRUE(width == 1 ? rest == 1 : rest >= 2 && rest <= 5) << "width " << width << ", rest " << rest;
    }
    // Three times this width does not fit 32 bits, so the group count must be worked out in a
    // wider type.
    EXPECT_EQ(sse41::rgb24Groups(INT32_MAX), int32_t((3 * int64_t(INT32_MAX) - 4) / 12));
}

TEST(GainKernels, EmptyFrameWritesNothing)
{
    // Negative sizes count as empty too, in either direction. A loop that tests for inequality or
    // converts to unsigned would run far past the buffers.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 4}, {4, 0}, {0, 0}, {-3, 4}, {4, -3}};
    // With samples of 200 and a gain of 510, a processed colour byte would become 255, clearly
    // different from the 0xA5 of the destination.
    const std::vector<uint8_t> source(256, 200);
    const std::vector<int32_t> map(64, 510);
    for (const Format& f : formats)
        for (const auto& [width, height] : sizes) {
            // Wide enough for the largest width in the list, so it is the size and not the pitch
            // that makes the frame empty.
            const int32_t pitch = 4 * f.pixelBytes;
            for (const Form& form : forms) {
                std::vector<uint8_t> destination(256, 0xA5);
                (f.*form.kernel)(source.data(), destination.data(), width, height, pitch, map.data());
                EXPECT_EQ(destination, std::vector<uint8_t>(256, 0xA5))
                    << f.name << " [" << form.name << "], " << width << " x " << height;
            }
            std::vector<uint8_t> destination(256, 0xA5);
            // ImageView holds a writable pointer for the source as well. The cast is acceptable
            // only as long as applyGainMap does not write through the source view, because the
            // vector is const.
            applyGainMap({f.code, width, height, pitch, destination.data()},
                         {f.code, width, height, pitch, const_cast<uint8_t*>(source.data())}, map.data());
            EXPECT_EQ(destination, std::vector<uint8_t>(256, 0xA5))
                << f.name << " [applyGainMap], " << width << " x " << height;
        }
}

// The vector RGB24 kernel is the delicate case: each store of 16 bytes reaches 4 bytes into the
// next group of 12, which in place is also source data. The next group must still be made from the
// original values.
TEST(GainKernels, InPlaceEqualsOutOfPlace)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    // Up to four times the sample, so the frames mix darkened, brightened and saturated results.
    std::uniform_int_distribution<int32_t> gain(0, 1024);
    for (const Format& f : formats)
        for (int32_t width = 1; width <= 64; ++width) // every remainder of every group size
            for (const Form& form : forms) {
                // With several rows, a store that passes the end of one row would spoil the source
                // of the next when working in place.
                constexpr int32_t height = 3;
                const int32_t pitch = width * f.pixelBytes;
                std::vector<uint8_t> source(size_t(pitch) * height);
                for (uint8_t& b : source)
                    b = uint8_t(byte(random));
                std::vector<int32_t> map(size_t(width) * height);
                for (int32_t& g : map)
                    g = gain(random);
                std::vector<uint8_t> apart(source.size()), inPlace = source;
                (f.*form.kernel)(source.data(), apart.data(), width, height, pitch, map.data());
                (f.*form.kernel)(inPlace.data(), inPlace.data(), width, height, pitch, map.data());
                EXPECT_EQ(inPlace, apart) << f.name << " [" << form.name << "], width " << width;
            }
}

// Compares kernel addresses for given feature masks and runs no kernel, so the outcome does not
// depend on the processor the test runs on. The vector form needs both SSSE3 and SSE4.1: these two
// bits alone are enough, and without either one the scalar form is chosen. An unknown code gives
// no kernel, whatever the features.
TEST(GainMapDispatch, KernelByFormatAndProcessor)
{
    const uint32_t withSse41 = CPU_MMX | CPU_SSE | CPU_SSE2 | CPU_SSE3 | CPU_SSSE3 | CPU_SSE41;
    const struct {
        const char* name;
        uint32_t formatCode, features;
        GainKernel expected;
    } cases[] = {
        {"Y800 with SSE4.1", FORMAT_Y800, withSse41, sse41::applyGainY800},
        {"Y800 with SSSE3 and SSE4.1 alone", FORMAT_Y800, CPU_SSSE3 | CPU_SSE41, sse41::applyGainY800},
        {"Y800 without SSE4.1", FORMAT_Y800, withSse41 & ~CPU_SSE41, scalar::applyGainY800},
        {"Y16 with SSE4.1", FORMAT_Y16, withSse41 | CPU_AVX2, sse41::applyGainY16},
        {"Y16 with SSE4.1, without SSSE3", FORMAT_Y16, withSse41 & ~CPU_SSSE3, scalar::applyGainY16},
        {"RGB24 with SSE4.1", FORMAT_RGB24, withSse41, sse41::applyGainRGB24},
        {"RGB24 without", FORMAT_RGB24, 0, scalar::applyGainRGB24},
        {"RGB32 with SSE4.1", FORMAT_RGB32, withSse41, sse41::applyGainRGB32},
        {"RGB32 with SSE2 alone", FORMAT_RGB32, CPU_SSE2, scalar::applyGainRGB32},
        {"UYVY code", 0x59565955, withSse41, nullptr},
        {"code 0", 0, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectGainKernel(c.formatCode, c.features), c.expected) << c.name;
}

// applyGainMap runs the format's kernel, with the geometry of the source view.
TEST(GainMapDispatch, RunsTheKernelOfTheFormat)
{
    constexpr int32_t width = 37, height = 3;
    for (const Format& f : formats) {
        const int32_t pitch = width * f.pixelBytes;
        std::vector<uint8_t> source(size_t(pitch) * height);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 7);
        std::vector<int32_t> map(size_t(width) * height);
        // Gains run from 200 to 310, a different one for each pixel, so a shifted map or a wrong
        // row start changes the result.
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = int32_t(200 + i);
        std::vector<uint8_t> expected(source.size(), 0xA5), actual(source.size(), 0xA5);
        // The scalar kernel serves as the reference whichever form applyGainMap picks on this
        // processor, since both forms must give equal bytes.
        f.scalarForm(source.data(), expected.data(), width, height, pitch, map.data());
        // The destination view's geometry is not used.
        applyGainMap({f.code, 1, 1, 1, actual.data()}, {f.code, width, height, pitch, source.data()}, map.data());
        EXPECT_EQ(actual, expected) << f.name;
    }
}

// Three kinds of input must be refused: codes without a kernel, pitches smaller than a row of
// pixels, and null pointers. For 8 pixels of RGB32 a row needs 32 bytes, so the pitch of 16 is too
// small; zero and negative pitches fail for the same reason.
TEST(GainMapDispatch, WritesNothingForFramesNoKernelFits)
{
    constexpr int32_t width = 8, height = 2;
    std::vector<uint8_t> source(4 * width * height, 100);
    const std::vector<int32_t> map(size_t(width) * height, 510);
    struct Case {
        const char* name;
        ImageView destination, source;
        const int32_t* map;
    };
    // The widest frame here has 64 bytes; the 64 more behind it also catch writes past its end.
    std::vector<uint8_t> destination(source.size() + 64, 0xA5);
    uint8_t* d = destination.data();
    uint8_t* s = source.data();
    // clang-format off
    const Case cases[] = {
        {"UYVY code", {0x59565955, width, height, 2 * width, d}, {0x59565955, width, height, 2 * width, s}, map.data()},
        {"code 0", {0, width, height, 4 * width, d}, {0, width, height, 4 * width, s}, map.data()},
        {"RGB32 with an RGB565 pitch", {FORMAT_RGB32, width, height, 2 * width, d}, {FORMAT_RGB32, width, height, 2 * width, s}, map.data()},
        {"RGB24 with pitch 0", {FORMAT_RGB24, width, height, 0, d}, {FORMAT_RGB24, width, height, 0, s}, map.data()},
        {"Y16 with a negative pitch", {FORMAT_Y16, width, height, -16, d}, {FORMAT_Y16, width, height, -16, s}, map.data()},
        {"Y800 with a pitch below the width", {FORMAT_Y800, width, height, width - 1, d}, {FORMAT_Y800, width, height, width - 1, s}, map.data()},
        {"no source pixels", {FORMAT_Y800, width, height, width, d}, {FORMAT_Y800, width, height, width, nullptr}, map.data()},
        {"no map", {FORMAT_RGB32, width, height, 4 * width, d}, {FORMAT_RGB32, width, height, 4 * width, s}, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Refilled each time, so that a write in one case is not reported again for the following
        // ones.
        std::fill(destination.begin(), destination.end(), 0xA5);
        applyGainMap(c.destination, c.source, c.map);
        EXPECT_EQ(destination, std::vector<uint8_t>(destination.size(), 0xA5)) << c.name;
    }
    // With no destination there is nothing to compare; the test is that the call returns without
    // writing through the null pointer.
    applyGainMap({FORMAT_RGB32, width, height, 4 * width, nullptr}, {FORMAT_RGB32, width, height, 4 * width, s},
                 map.data());
}

} // namespace
