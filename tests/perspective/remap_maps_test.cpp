// Map builders: entries at named pixels, rebuilds, the zoom search, small frames,
// non-finite parameters and the bit pattern of whole cubic tables.
#include "remap_test_support.h"

#include "filters/perspective/remap_map_shared.h"
#include "framework/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>

using namespace perspective;

using namespace remap_test;

namespace {

// A quiet NaN spreads through arithmetic without trapping and makes ordered comparisons false, so
// the cases that use it show which way each range check falls when the comparison fails.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Ties a builder to the conversion that belongs to it. Both builders have the same signature, so
// one loop can run either model, but a factor from the other model's conversion would still
// compile and give a different table.
struct Model {
    const char* name;
    MapBuilder build;
    // For arctan the factor is Strength / 32 with its sign kept, for cubic it is the magnitude of
    // Strength / 128: 64 gives 2.0 and 0.5, -64 gives -2.0 and 0.5.
    float (*factor)(int32_t strength);
};
constexpr Model arctan{"arctan", buildArctanMap, arctanFactor};
constexpr Model cubic{"cubic", buildCubicMap, cubicFactor};

// Takes Strength, not the factor, and converts it through the model. Tests that need a raw factor,
// such as NaN, or a second build into the same maps call the builder directly instead.
Maps buildFor(const Model& model, int32_t width, int32_t height, int32_t strength, float xOffset, float yOffset)
{
    Maps maps(width, height);
    // Filling the maps before the build makes a skipped entry show up: it keeps a scrambled value
    // instead of passing by chance on zeroed memory, which would look like an outside entry.
    maps.scramble();
    model.build(width, height, model.factor(strength), xOffset, yOffset, maps.coords.data(), maps.weights.data());
    return maps;
}

// Puts the six numbers of an entry into one string, so that a single EXPECT_EQ on two strings
// compares the whole entry and a failure prints both in full.
std::string describe(const RemapCoord& c, const RemapWeights& w)
{
    std::ostringstream text;
    text << "(" << c.x << ", " << c.y << ") weights " << w.wx0 << "/" << w.wx1 << " " << w.wy0 << "/" << w.wy1;
    return text.str();
}

struct NamedEntry {
    const char* name;
    // The reference stays valid because arctan and cubic are namespace-scope constants. A
    // temporary Model here would dangle once the table is initialised.
    const Model& model;
    int32_t width, height, strength;
    float xOffset, yOffset;
    int32_t column, row;
    RemapCoord coord;
    // Weights are sixteenths and each pair sums to 16. The first is truncated and the second takes
    // the rest: for x = 89.6 the first is 16 x 0.4 = 6.4, cut to 6, and the second is 10. Outside
    // entries are the exception, with zeros throughout.
    RemapWeights weights;
};

// Expected entries worked out in double precision; none lies near a truncation step.
// clang-format off
const NamedEntry namedEntries[] = {
    {"Strength 64, 640x480, centre copied exactly", arctan, 640, 480, 64, 0, 0, 320, 240, {320, 240}, {16, 0, 16, 0}},
    {"Strength 64, 640x480, corner (0,0) from about (68.67, 51.50)", arctan, 640, 480, 64, 0, 0, 0, 0, {68, 51}, {5, 11, 7, 9}},
    {"Strength 64, 640x480, corner (639,479) from about (570.86, 427.95)", arctan, 640, 480, 64, 0, 0, 639, 479, {570, 427}, {2, 14, 0, 16}},
    {"Strength 1, 640x480, (639,240) from about 638.98: clamped to column 636, weights of 638.98", arctan, 640, 480, 1, 0, 0, 639, 240, {636, 240}, {0, 16, 16, 0}},
    {"Strength 64, offsets 0.5/-0.5, moved centre (400,180) copied exactly", arctan, 640, 480, 64, 0.5f, -0.5f, 400, 180, {400, 180}, {16, 0, 16, 0}},
    {"Strength -64, 640x480, centre copied exactly", cubic, 640, 480, -64, 0, 0, 320, 240, {320, 240}, {16, 0, 16, 0}},
    {"Strength -64, 640x480, corner (0,0) from 72 %: (89.6, 67.2)", cubic, 640, 480, -64, 0, 0, 0, 0, {89, 67}, {6, 10, 12, 4}},
    {"Strength -64, 640x480, corner (639,479) from about (549.15, 411.68)", cubic, 640, 480, -64, 0, 0, 639, 479, {549, 411}, {13, 3, 5, 11}},
    {"Strength -1, 64x64, (63,32) from about 62.2, not below 60: outside", cubic, 64, 64, -1, 0, 0, 63, 32, {0, 0}, {0, 0, 0, 0}},
    {"Strength -1, 64x64, (60,32) from about 59.30", cubic, 64, 64, -1, 0, 0, 60, 32, {59, 32}, {11, 5, 16, 0}},
};
// clang-format on

TEST(RemapMaps, EntriesAtNamedPixels)
{
    for (const NamedEntry& c : namedEntries) {
        const Maps maps = buildFor(c.model, c.width, c.height, c.strength, c.xOffset, c.yOffset);
        // Maps are stored row by row. Widening each factor before the product keeps it out of
        // 32-bit arithmetic; (639,479) in 640x480 gives 479 x 640 + 639 = 307199, the last of
        // 307200 entries.
        const size_t e = size_t(c.row) * size_t(c.width) + size_t(c.column);
        EXPECT_EQ(describe(maps.coords[e], maps.weights[e]), describe(c.coord, c.weights)) << c.name;
    }
}

// A 72 % corner is g x (1 + a) = 0.48 x 1.5 of the way from the centre on every
// even-sized frame, not only 640 x 480.
TEST(RemapMaps, CubicCornersAtSeventyTwoPercent)
{
    const struct {
        int32_t width, height;
    } sizes[] = {{640, 480}, {64, 64}, {1920, 1080}, {36, 20}};
    for (const auto& size : sizes) {
        const Maps maps = buildFor(cubic, size.width, size.height, -64, 0, 0);
        const RemapCoord& c = maps.coords[0];
        const RemapWeights& w = maps.weights[0];
        // At 72 % of the way out from the centre, 28 % of the half width is left before column 0:
        // for 640 that is 320 x 0.28 = 89.6.
        const double expectedX = size.width / 2.0 * 0.28;
        const double expectedY = size.height / 2.0 * 0.28;
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        // Column plus second weight gives the position back, up to 1/16 too high because the first
        // weight is truncated: 89 + 10/16 = 89.625 for 89.6. The tolerance is that one step plus a
        // little for single-precision rounding.
        EXPECT_NEAR(c.x + w.wx1 / 16.0, expectedX, 1.0 / 16 + 1e-3) << name;
        EXPECT_NEAR(c.y + w.wy1 / 16.0, expectedY, 1.0 / 16 + 1e-3) << name;
    }
}

// One parameter set without a frame size: the two builds of a case share the same maps, so the
// size belongs to the case.
struct Build {
    const Model& model;
    int32_t strength;
    float xOffset, yOffset;
};

// A builder must write outside entries explicitly. If it merely skipped such pixels, maps used a
// second time would keep showing samples from the earlier parameters.
TEST(RemapMaps, RebuildLeavesNoEntryOfTheEarlierBuild)
{
    const struct {
        const char* name;
        int32_t width, height;
        Build first, second;
    } cases[] = {
        {"Strength -64 then -1, 64x64", 64, 64, {cubic, -64, 0, 0}, {cubic, -1, 0, 0}},
        {"Strength 64 then -1, 64x64", 64, 64, {arctan, 64, 0, 0}, {cubic, -1, 0, 0}},
        {"Strength -1 then 100, offsets moved, 37x23", 37, 23, {cubic, -1, 0, 0}, {arctan, 100, 0.4f, -0.3f}},
        {"Strength -64 then -64 with offsets 3/-3, 40x30", 40, 30, {cubic, -64, 0, 0}, {cubic, -64, 3.0f, -3.0f}},
    };
    for (const auto& c : cases) {
        Maps rebuilt = buildFor(c.first.model, c.width, c.height, c.first.strength, c.first.xOffset, c.first.yOffset);
        // Called directly on the used maps, because buildFor would allocate and scramble new ones
        // and wipe out the entries whose survival is being tested.
        c.second.model.build(c.width, c.height, c.second.model.factor(c.second.strength), c.second.xOffset,
                             c.second.yOffset, rebuilt.coords.data(), rebuilt.weights.data());
        const Maps fresh =
            buildFor(c.second.model, c.width, c.height, c.second.strength, c.second.xOffset, c.second.yOffset);
        // The 8 is the byte size of one entry, taken to be the same for RemapCoord and
        // RemapWeights. It has to follow any change to either type, or the comparison no longer
        // covers exactly the whole map.
        EXPECT_EQ(0, std::memcmp(rebuilt.coords.data(), fresh.coords.data(), fresh.coords.size() * 8)) << c.name;
        EXPECT_EQ(0, std::memcmp(rebuilt.weights.data(), fresh.weights.data(), fresh.weights.size() * 8)) << c.name;
    }

    // The pixel that Strength -1 puts outside was inside at -64 and is black now.
    Maps maps = buildFor(cubic, 64, 64, -64, 0, 0);
    const size_t e = 32 * 64 + 63;
    // Establishes the premise: if this pixel were already outside at -64, the check after the
    // second build would prove nothing, so the test stops here.
    ASSERT_FALSE(isOutside(maps.coords[e], maps.weights[e]));
    buildCubicMap(64, 64, cubicFactor(-1), 0, 0, maps.coords.data(), maps.weights.data());
    EXPECT_TRUE(isOutside(maps.coords[e], maps.weights[e])) << describe(maps.coords[e], maps.weights[e]);
}

TEST(RemapMaps, ZoomSearchEndsAtOneInsideTheOffsetRange)
{
    // Besides common frames this takes the smallest one that holds a 4 x 4 neighbourhood and two
    // very narrow ones, where one half axis makes up nearly the whole radius.
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {4, 4}, {7, 300}, {300, 7}};
    const float offsets[] = {-0.5f, -0.25f, 0.0f, 0.3f, 0.5f};
    const int32_t strengths[] = {1, 64, 128};
    for (const auto& size : sizes)
        for (float ox : offsets)
            for (float oy : offsets)
                for (int32_t strength : strengths) {
                    const ArctanGeometry g = arctanGeometry(size[0], size[1], arctanFactor(strength), ox, oy);
                    // Exact comparison is right here because the search ends on the constant 1.0
                    // itself. Adding -0.01 repeatedly to 5.0 in single precision carries rounding
                    // errors and cannot be relied on to land on 1.0.
                    EXPECT_EQ(arctanZoom(g), 1.0f)
                        << size[0] << "x" << size[1] << " Strength " << strength << " offsets " << ox << "/" << oy;
                }
}

// Far outside the range the search can stop early; the zoom it stops at is then
// one of the values 5.0 + n x (-0.01) accumulated in single precision.
TEST(RemapMaps, ZoomSearchStepsInSinglePrecision)
{
    std::vector<float> steps{5.0f};
    // Each value is built from the one before, so it carries the same rounding errors as the
    // search. Computing 5.0 - n x 0.01 directly would differ in the last bits and make the exact
    // lookup below fail. The loop ends with the first value under 1.0, which is then replaced.
    while (steps.back() >= 1.0f)
        steps.push_back(steps.back() + std::bit_cast<float>(0xBC23D70Au));
    steps.back() = 1.0f; // the search stops at 1.0 instead of the last step
    const struct {
        const char* name;
        int32_t width, height, strength;
        float xOffset, yOffset;
        float zoomNear;
    } cases[] = {
        {"Strength 128, offsets -3/-0.5", 640, 480, 128, -3.0f, -0.5f, 1.07f},
        {"Strength 1000, offsets -3.25/0.5", 640, 480, 1000, -3.25f, 0.5f, 3.47f},
        {"Strength 1000, offsets -3.75/-0.5: the first zoom holds", 640, 480, 1000, -3.75f, -0.5f, 5.0f},
        {"Strength 64, offsets -2.5/0", 640, 480, 64, -2.5f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const float zoom =
            arctanZoom(arctanGeometry(c.width, c.height, arctanFactor(c.strength), c.xOffset, c.yOffset));
        // The tolerance is a tenth of a step, so it singles out one zoom, for example step 393 for
        // 1.07. The lookup after it then demands the exact accumulated bits.
        EXPECT_NEAR(zoom, c.zoomNear, 0.001f) << c.name;
        EXPECT_NE(std::find(steps.begin(), steps.end(), zoom), steps.end()) << c.name << ": zoom " << zoom;
    }
}

TEST(RemapMaps, ProbeInside)
{
    // Centre (320,240) and a radius of 400, since 320² + 240² = 400². Corner (0,0) is therefore
    // exactly on the circle, while (1,1) is about 398.6 away and inside; (721,240) is 401 away and
    // beyond it.
    const ArctanGeometry g = arctanGeometry(640, 480, arctanFactor(64), 0, 0);
    const struct {
        const char* name;
        float px, py, zoom;
        // For the NaN rows this must be false, so the probe has to be written so that a failed
        // comparison means not inside. Turning a condition round into "reject if greater" would
        // let NaN through.
        bool inside;
    } cases[] = {
        {"centre", 320, 240, 1.0f, true},
        {"corner (0,0) lies on the circle: not inside", 0, 0, 1.0f, false},
        {"(1,1) at zoom 1", 1, 1, 1.0f, true},
        {"corner (0,0) at zoom 5 leaves the frame", 0, 0, 5.0f, false},
        {"beyond the radius", 320 + 401, 240, 1.0f, false},
        {"first probe point of the search", 640 + 320, 0, 1.0f, false},
        {"right edge of the centre row", 639, 240, 1.0f, true},
        {"NaN point", nan, 240, 1.0f, false},
        {"NaN zoom", 100, 100, nan, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(probeInside(c.px, c.py, c.zoom, g), c.inside) << c.name;
}

// Dividing by a power of two is exact in binary floating point, so the results are compared
// without a tolerance. The two int32 limits give equal magnitudes because 2147483647 rounds to
// 2^31 as a float: 2^31 / 32 = 67108864 and 2^31 / 128 = 16777216. The magnitude of the minimum
// does not fit in int32, so it cannot be formed by negating the integer.
TEST(RemapMaps, ModelFactorsFromStrength)
{
    const struct {
        int32_t strength;
        float s, a;
    } cases[] = {
        {64, 2.0f, 0.5f},
        {-64, -2.0f, 0.5f},
        {1, 0.03125f, 0.0078125f},
        {128, 4.0f, 1.0f},
        {std::numeric_limits<int32_t>::min(), -67108864.0f, 16777216.0f},
        {std::numeric_limits<int32_t>::max(), 67108864.0f, 16777216.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(arctanFactor(c.strength), c.s) << "Strength " << c.strength;
        EXPECT_EQ(cubicFactor(c.strength), c.a) << "Strength " << c.strength;
    }
}

// Below 4 x 4 no neighbourhood fits: every entry is outside, and exactly
// remapEntryCount entries are written.
TEST(RemapMaps, SmallFramesAreOutsideOnly)
{
    for (const Model* model : {&arctan, &cubic})
        for (int32_t width = -1; width <= 6; ++width)
            for (int32_t height = -1; height <= 6; ++height) {
                // Only frames with both sides at least 4 are left out; 4x3 or 3x6 stay in, because
                // one short side is enough to rule out a neighbourhood.
                if (width >= 4 && height >= 4)
                    continue;
                const size_t count = remapEntryCount(width, height);
                Maps maps(width, height);
                // Three guard entries follow the real ones. They must exist before scramble runs
                // so that they are filled too; for a zero or negative size they are the only
                // entries.
                maps.coords.resize(count + 3);
                maps.weights.resize(count + 3);
                maps.scramble();
                model->build(width, height, model->factor(model == &arctan ? 64 : -64), 0, 0, maps.coords.data(),
                             maps.weights.data());
                for (size_t e = 0; e < count + 3; ++e) {
                    const bool written = e < count;
                    // Checks both directions at once: entries below count must have become
                    // outside, and guard entries must still not be. This relies on scrambled
                    // entries not reading as outside.
                    EXPECT_EQ(isOutside(maps.coords[e], maps.weights[e]), written)
                        << model->name << " " << width << "x" << height << " entry " << e;
                }
            }
}

TEST(RemapMaps, EntryCount)
{
    EXPECT_EQ(remapEntryCount(640, 480), 307200u);
    EXPECT_EQ(remapEntryCount(0, 480), 0u);
    // Two negative sides must not multiply to a positive count of 25.
    EXPECT_EQ(remapEntryCount(-5, -5), 0u);
    // The product is 2^32, one more than a 32-bit unsigned integer can hold, so the multiplication
    // has to be done in a 64-bit size_t.
    EXPECT_EQ(remapEntryCount(65536, 65536), size_t(1) << 32);
}

// Positions that are not finite have no sample: the whole frame is outside.
TEST(RemapMaps, NonFiniteParametersGiveOutsideEntries)
{
    const struct {
        const Model& model;
        float factor, xOffset, yOffset;
    } cases[] = {
        {arctan, nan, 0, 0},     {arctan, 2.0f, nan, 0}, {arctan, 2.0f, 0, nan}, {arctan, 2.0f, inf, 0},
        {arctan, 2.0f, -inf, 0}, {arctan, 2.0f, 0, inf}, {cubic, nan, 0, 0},     {cubic, inf, 0, 0},
        {cubic, 0.5f, nan, 0},   {cubic, 0.5f, inf, 0},  {cubic, 0.5f, 0, -inf},
    };
    for (const auto& c : cases) {
        Maps maps(33, 17);
        maps.scramble();
        c.model.build(33, 17, c.factor, c.xOffset, c.yOffset, maps.coords.data(), maps.weights.data());
        // Counts instead of checking each entry, so a bad case gives one message rather than up to
        // 561. An entry the builder left scrambled counts as inside as well.
        size_t inside = 0;
        for (size_t e = 0; e < maps.coords.size(); ++e)
            inside += !isOutside(maps.coords[e], maps.weights[e]);
        EXPECT_EQ(inside, 0u) << c.model.name << " factor " << c.factor << " offsets " << c.xOffset << "/" << c.yOffset;
    }
}

// FNV-1a over the raw bytes, coordinates first and then weights. The multiplication wraps modulo
// 2^64, which is well defined for unsigned integers. The result depends on entry order, field
// layout and byte order, so changing any of these changes the recorded hashes even when the
// positions are the same.
uint64_t fnv1a(const Maps& maps)
{
    uint64_t hash = 0xcbf29ce484222325u;
    // Captures hash by reference, so the second call continues from the first and both maps end up
    // in one value.
    auto add = [&](const void* data, size_t size) {
        for (size_t k = 0; k < size; ++k)
            hash = (hash ^ static_cast<const uint8_t*>(data)[k]) * 0x100000001b3u;
    };
    add(maps.coords.data(), maps.coords.size() * sizeof(RemapCoord));
    add(maps.weights.data(), maps.weights.size() * sizeof(RemapWeights));
    return hash;
}

// Both models need only IEEE operations, square roots and the module's own correctly
// rounded atan, which every build rounds alike, so their tables have one bit pattern
// on every build and at every optimisation level; the hashes were recorded from these
// builders.
TEST(RemapMaps, TablesAreTheSameBitForBitOnEveryBuild)
{
    const struct {
        const Model& model;
        int32_t width, height, strength;
        float xOffset, yOffset;
        uint64_t hash;
    } cases[] = {
        {cubic, 640, 480, -64, 0.0f, 0.0f, 6923400530091233833u},
        {cubic, 640, 480, -1, 0.0f, 0.0f, 16363934870612820265u},
        {cubic, 641, 479, -37, 0.31f, -0.45f, 9494822848966615008u},
        {cubic, 1920, 1080, -64, -0.5f, 0.5f, 12304845426186086340u},
        {arctan, 640, 480, 64, 0.0f, 0.0f, 10165138922756185500u},
        {arctan, 641, 479, 37, 0.31f, -0.45f, 15125997683792998246u},
        {arctan, 1920, 1080, 128, -0.5f, 0.5f, 9691086972570854919u},
        {arctan, 333, 217, 300, 2.5f, -1.75f, 12902242523572699329u},
    };
    for (const auto& c : cases) {
        const Maps maps = buildFor(c.model, c.width, c.height, c.strength, c.xOffset, c.yOffset);
        // A mismatch shows only that some bit changed, not where. The named entries and the scalar
        // comparison in the other tests help to narrow it down.
        EXPECT_EQ(fnv1a(maps), c.hash) << c.model.name << " " << c.width << "x" << c.height << " Strength "
                                       << c.strength << " offsets " << c.xOffset << "/" << c.yOffset;
    }
}

// The entry of one source position: weights from the unclamped position, and a
// position before column or row 0 (negative fraction, a first weight of 17 ... 31 by
// the formula) kept at 16 and 0, the edge sample alone.
TEST(RemapMaps, EntryWeightsStayWithinSixteenths)
{
    const struct {
        float sx, sy;
        RemapCoord coord;
        RemapWeights weights;
    } cases[] = {
        {5.25f, 2.75f, {5, 2}, {12, 4, 4, 12}},
        {0.0f, 0.0f, {0, 0}, {16, 0, 16, 0}},
        {-0.25f, 3.5f, {0, 3}, {16, 0, 8, 8}},
        {-0.999f, -7.9375f, {0, 0}, {16, 0, 16, 0}},
        {-100.5f, 1.0625f, {0, 1}, {16, 0, 15, 1}},
        {95.5f, 50.5f, {60, 44}, {8, 8, 8, 8}}, // clamped to W - 4 and H - 4, weights of the true position
    };
    for (const auto& c : cases) {
        // No case expects -1, so a field that storeEntry fails to write cannot match by accident.
        RemapCoord coord{-1, -1};
        RemapWeights weights{-1, -1, -1, -1};
        // 60 and 44 are the largest column and row allowed, which is W - 4 and H - 4 for a 64x48
        // frame. For -0.25 the formula gives 16 x 1.25 = 20, which is replaced by 16 and 0; for
        // 95.5 the column becomes 60 but the fraction 0.5 still gives 8 and 8.
        remap_map_detail::storeEntry(c.sx, c.sy, 60, 44, coord, weights);
        const std::string what = "source " + std::to_string(c.sx) + ", " + std::to_string(c.sy);
        EXPECT_EQ(coord.x, c.coord.x) << what;
        EXPECT_EQ(coord.y, c.coord.y) << what;
        EXPECT_EQ(weights.wx0, c.weights.wx0) << what;
        EXPECT_EQ(weights.wx1, c.weights.wx1) << what;
        EXPECT_EQ(weights.wy0, c.weights.wy0) << what;
        EXPECT_EQ(weights.wy1, c.weights.wy1) << what;
    }
}

// The vector builders (the chosen one, SSE2 and, where the processor has it, AVX2)
// against the pixel-by-pixel ones, bit for bit: widths with every remainder of eight,
// parameters inside and far outside their ranges, and positions that need the
// saturating conversion.
TEST(RemapMaps, VectorBuildersEqualTheScalarOnesBitForBit)
{
    const struct {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer. They
        // supply the extra allRows argument that the SSE2 and AVX2 forms take and MapBuilder has
        // no place for.
        MapBuilder vector, scalar;
        bool needsAvx2;
    } builders[] = {
        {"arctan", buildArctanMap, scalar::buildArctanMap, false},
        {"cubic", buildCubicMap, scalar::buildCubicMap, false},
        {"arctan SSE2",
         [](int32_t w, int32_t h, float s, float x, float y, RemapCoord* c, RemapWeights* m) {
             sse2::buildArctanMap(w, h, s, x, y, c, m, allRows);
         },
         scalar::buildArctanMap, false},
        {"cubic SSE2",
         [](int32_t w, int32_t h, float a, float x, float y, RemapCoord* c, RemapWeights* m) {
             sse2::buildCubicMap(w, h, a, x, y, c, m, allRows);
         },
         scalar::buildCubicMap, false},
        {"arctan AVX2",
         [](int32_t w, int32_t h, float s, float x, float y, RemapCoord* c, RemapWeights* m) {
             avx2::buildArctanMap(w, h, s, x, y, c, m, allRows);
         },
         scalar::buildArctanMap, true},
        {"cubic AVX2",
         [](int32_t w, int32_t h, float a, float x, float y, RemapCoord* c, RemapWeights* m) {
             avx2::buildCubicMap(w, h, a, x, y, c, m, allRows);
         },
         scalar::buildCubicMap, true},
    };
    // Running AVX2 code on a processor without it ends in an illegal instruction. Those builders
    // then get an empty list of factors, so their loops do nothing and the test passes without
    // having compared them.
    const bool haveAvx2 = (cpuFeatures() & CPU_AVX2) != 0;
    // Values such as 1e30 and inf can push positions beyond int32. The plain x86 conversion
    // returns the most negative integer for too large values and for NaN alike, so the vector code
    // needs its own handling to agree with the scalar code.
    const float factors[] = {0.03125f, 2.0f, 4.0f, 15.6f, 0.0078125f, 0.5f, 3.9f, -1.0f, 0.0f, 1e-30f, 1e30f, nan, inf};
    // clang-format off
    const struct { float x, y; } offsets[] = {
        {0, 0}, {0.3f, -0.45f}, {-0.5f, 0.5f}, {2.5f, 0}, {-3.0f, 7.0f}, {3e6f, -3e6f}, {1e30f, 0}, {0, nan}, {inf, 0},
    };
    // The widths leave remainders 4, 5, 6, 7, 0, 2, 3, 5, 0, 5, 4 and 1 modulo eight, so the
    // handling of leftover columns is run for each length. 300x3 is too low for a neighbourhood
    // and tests the outside-only path of each form.
    const struct { int32_t width, height; } sizes[] = {{4, 4}, {5, 7}, {6, 5}, {7, 9}, {8, 4}, {10, 5}, {11, 5}, {13, 6}, {16, 4}, {37, 11}, {300, 3}, {641, 5}};
    // clang-format on
    for (const auto& builder : builders)
        for (const float factor :
             builder.needsAvx2 && !haveAvx2 ? std::span<const float>() : std::span<const float>(factors))
            for (const auto& offset : offsets)
                for (const auto& size : sizes) {
                    Maps fast(size.width, size.height), reference(size.width, size.height);
                    fast.scramble();
                    reference.scramble();
                    builder.vector(size.width, size.height, factor, offset.x, offset.y, fast.coords.data(),
                                   fast.weights.data());
                    builder.scalar(size.width, size.height, factor, offset.x, offset.y, reference.coords.data(),
                                   reference.weights.data());
                    // Bytes are compared, not sampled positions, so outside entries must also
                    // match in each field.
                    const bool same = std::memcmp(fast.coords.data(), reference.coords.data(),
                                                  fast.coords.size() * sizeof(RemapCoord)) == 0 &&
                        std::memcmp(fast.weights.data(), reference.weights.data(),
                                    fast.weights.size() * sizeof(RemapWeights)) == 0;
                    EXPECT_TRUE(same) << builder.name << " " << size.width << "x" << size.height << " factor " << factor
                                      << " offsets " << offset.x << "/" << offset.y;
                }
}

} // namespace
