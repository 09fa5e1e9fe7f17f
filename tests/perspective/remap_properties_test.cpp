// Properties over random and extreme parameters and small frames: every entry that
// a builder writes keeps the bounds, it writes exactly one entry per pixel, and
// the kernels run on such maps touch nothing outside the frames (the asan preset
// checks every access; the vector forms must also agree with the scalar ones).
#include "remap_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <sstream>

using namespace perspective;

using namespace remap_test;

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float floatMax = std::numeric_limits<float>::max();
constexpr float denormal = std::numeric_limits<float>::denorm_min();

// s or a: what a Strength of up to +-2^31 gives, and what a direct caller could pass.
const float factorPool[] = {nan,       -nan,        inf,          -inf,        1e30f,  -1e30f,     floatMax,
                            -floatMax, 67108864.0f, -67108864.0f, 16777216.0f, 1e-30f, -1e-30f,    denormal,
                            -denormal, 0.0f,        -0.0f,        0.03125f,    4.0f,   0.0078125f, 0.5f,
                            1.0f,      0.98f,       100.0f,       -1.0f};
const float offsetPool[] = {nan,  inf,   -inf, 1e30f, -1e30f, floatMax, -floatMax, 1e6f,  -1e6f,  2.0f,    -2.0f,
                            2.5f, -2.5f, 3.0f, -3.0f, 0.5f,   -0.5f,    0.0f,      -0.0f, 1e-30f, denormal};

struct Parameters {
    float factor, xOffset, yOffset;
};

std::string describe(const char* model, int32_t width, int32_t height, const Parameters& p)
{
    std::ostringstream text;
    text << model << " " << width << "x" << height << " factor " << p.factor << " (" << std::hex
         << std::bit_cast<uint32_t>(p.factor) << std::dec << ") offsets " << p.xOffset << "/" << p.yOffset;
    return text.str();
}

struct BuilderUnderTest {
    const char* name;
    MapBuilder build;
};
const BuilderUnderTest builders[] = {{"arctan", buildArctanMap}, {"cubic", buildCubicMap}};

// Builds into scrambled maps with one extra entry each, then checks every entry and
// that the extra one is untouched. Returns the maps without the extra entry.
::testing::AssertionResult buildAndCheck(const BuilderUnderTest& builder, int32_t width, int32_t height,
                                         const Parameters& p, Maps& maps)
{
    const size_t count = remapEntryCount(width, height);
    maps.coords.resize(count + 1);
    maps.weights.resize(count + 1);
    maps.scramble();
    builder.build(width, height, p.factor, p.xOffset, p.yOffset, maps.coords.data(), maps.weights.data());
    if (isOutside(maps.coords[count], maps.weights[count]))
        return ::testing::AssertionFailure()
            << describe(builder.name, width, height, p) << ": wrote past the last entry";
    for (size_t e = 0; e < count; ++e)
        if (!entryInBounds(maps.coords[e], maps.weights[e], width, height))
            return ::testing::AssertionFailure()
                << describe(builder.name, width, height, p) << ": entry " << e << " is (" << maps.coords[e].x << ", "
                << maps.coords[e].y << ") weights " << maps.weights[e].wx0 << "/" << maps.weights[e].wx1 << " "
                << maps.weights[e].wy0 << "/" << maps.weights[e].wy1;
    maps.coords.resize(count);
    maps.weights.resize(count);
    return ::testing::AssertionSuccess();
}

// Runs every kernel form on frames of exactly the frame's bytes; the forms of one
// format get the same source and must agree.
void runKernels(int32_t width, int32_t height, const Maps& maps, std::mt19937& random, const std::string& name)
{
    for (uint32_t formatCode : {FORMAT_Y800, FORMAT_Y16, FORMAT_RGB24, FORMAT_RGB32}) {
        TestFrame source(formatCode, width, height);
        source.fillRandom(random);
        std::vector<uint8_t> first;
        const char* firstName = nullptr;
        for (const KernelForm& form : allKernelForms()) {
            if (form.formatCode != formatCode || !processorRuns(form))
                continue;
            TestFrame destination(formatCode, width, height);
            form.kernel(source.view, destination.view, maps.coords.data(), maps.weights.data(), allRows);
            if (!firstName) {
                first = destination.bytes();
                firstName = form.name;
            } else {
                ASSERT_EQ(destination.bytes(), first) << form.name << " against " << firstName << ", " << name;
            }
        }
    }
}

float randomFloat(std::mt19937& random)
{
    switch (random() % 4) {
    case 0:
        return factorPool[random() % std::size(factorPool)];
    case 1:
        return offsetPool[random() % std::size(offsetPool)];
    case 2:
        return std::bit_cast<float>(uint32_t(random())); // any bit pattern
    default:
        return std::uniform_real_distribution<float>(-8.0f, 8.0f)(random);
    }
}

// Every width 0 ... 70 with a few heights, every height with a few widths.
std::vector<std::pair<int32_t, int32_t>> frameSizes()
{
    const int32_t few[] = {0, 1, 2, 3, 4, 5, 8, 70};
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int32_t n = 0; n <= 70; ++n)
        for (int32_t m : few) {
            sizes.emplace_back(n, m);
            sizes.emplace_back(m, n);
        }
    return sizes;
}

TEST(RemapProperties, RandomAndExtremeParametersOnSmallFrames)
{
    std::mt19937 random(1234567);
    for (const auto& [width, height] : frameSizes())
        for (const BuilderUnderTest& builder : builders)
            for (int k = 0; k < 6; ++k) {
                const Parameters p{randomFloat(random), randomFloat(random), randomFloat(random)};
                Maps maps(0, 0);
                ASSERT_TRUE(buildAndCheck(builder, width, height, p, maps));
                runKernels(width, height, maps, random, describe(builder.name, width, height, p));
            }
}

// Every combination of the extreme values, on a few frames just above the minimum.
TEST(RemapProperties, EveryExtremeCombination)
{
    const int32_t sizes[][2] = {{4, 4}, {5, 7}, {9, 4}, {17, 13}};
    std::mt19937 random(99);
    for (const auto& size : sizes)
        for (const BuilderUnderTest& builder : builders)
            for (float factor : factorPool)
                for (float xOffset : offsetPool)
                    for (float yOffset : offsetPool) {
                        const Parameters p{factor, xOffset, yOffset};
                        Maps maps(0, 0);
                        ASSERT_TRUE(buildAndCheck(builder, size[0], size[1], p, maps));
                        if (random() % 16 == 0)
                            runKernels(size[0], size[1], maps, random, describe(builder.name, size[0], size[1], p));
                    }
}

// Strengths over the whole int32 range through the factor helpers, on a frame
// large enough for interesting positions.
TEST(RemapProperties, StrengthsOverTheInt32Range)
{
    const int32_t strengths[] = {
        std::numeric_limits<int32_t>::min(), -1000000, -129, -65, -64, -1, 1, 64, 128, 129, 500, 1 << 20,
        std::numeric_limits<int32_t>::max()};
    std::mt19937 random(5);
    for (int32_t strength : strengths)
        for (float offset : {0.0f, 0.5f, -2.0f, 3.0f}) {
            const bool arctan = strength > 0;
            const Parameters p{arctan ? arctanFactor(strength) : cubicFactor(strength), offset, -offset};
            Maps maps(0, 0);
            ASSERT_TRUE(buildAndCheck(builders[arctan ? 0 : 1], 61, 47, p, maps));
            runKernels(61, 47, maps, random, describe(builders[arctan ? 0 : 1].name, 61, 47, p));
        }
}

} // namespace
