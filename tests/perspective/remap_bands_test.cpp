// Maps and frames made in bands of rows on pools of several sizes equal, byte for
// byte, what one thread makes of the whole frame; a band writes its own rows only.
#include "filters/perspective/perspective_distortion.h"
#include "framework/row_bands.h"
#include "tests/perspective/perspective_filter_support.h"
#include "tests/perspective/remap_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace perspective;
using namespace perspective_test;
using remap_test::TestFrame;

// Totals as the failure names print them; the pool is constructed with one less than each. The
// larger totals exceed the row count of the flattest frames below.
const unsigned poolThreads[] = {2, 3, 8, 16};

struct Size {
    int32_t width, height;
};
// The heights 3, 4, 5 and 7 are below the larger thread totals, so some runs cannot have a row for
// every thread. 64x3 is under the four rows a remap needs, so it also covers a frame that comes
// out black.
const Size sizes[] = {{4, 4}, {5, 7}, {17, 5}, {64, 3}, {333, 77}, {640, 480}};

// Positive strengths go to the arctan builder and negative ones to the cubic builder. Strength 0
// must stay out: it means a plain copy without maps, yet both map helpers would hand it to
// cubicFactor.
const Settings settings[] = {{64, 0, 0}, {128, 0.5f, -0.5f}, {40, 0.3f, 0.1f}, {-64, 0, 0}, {-1, -0.5f, 0.25f}};

std::string describeRun(unsigned threads, Size size, const Settings& s)
{
    return std::to_string(threads) + " threads, " + std::to_string(size.width) + "x" + std::to_string(size.height) +
        " Strength " + std::to_string(s.strength) + " offsets " + std::to_string(s.xOffset) + "/" +
        std::to_string(s.yOffset);
}

// Compares object representations, so T must be trivially copyable and free of padding, whose
// bytes may differ between equal values. The size test comes first because memcmp reads a.size()
// elements from both vectors.
template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

FreshMaps bandedMaps(WorkerPool& pool, Size size, const Settings& s)
{
    // freshMaps starts from zeroed entries and this one from -1, so an entry that no band reaches,
    // or that a builder skips, cannot match by chance. Builders therefore have to write outside
    // entries too.
    FreshMaps maps{std::vector<RemapCoord>(remapEntryCount(size.width, size.height), RemapCoord{-1, -1}),
                   std::vector<RemapWeights>(remapEntryCount(size.width, size.height), RemapWeights{-1, -1, -1, -1})};
    // The bands write into the same two vectors without a lock, which works only while their row
    // ranges are disjoint. The lambda holds references to locals, so all bands must be finished
    // when the call returns.
    forEachRowBand(&pool, size.width, size.height, 1, [&](RowRange rows) {
        if (s.strength > 0)
            buildArctanMap(size.width, size.height, arctanFactor(s.strength), s.xOffset, s.yOffset, maps.coords.data(),
                           maps.weights.data(), rows);
        else
            buildCubicMap(size.width, size.height, cubicFactor(s.strength), s.xOffset, s.yOffset, maps.coords.data(),
                          maps.weights.data(), rows);
    });
    return maps;
}

TEST(RemapBands, MapsAndFramesInBandsEqualTheWholeFrameOnOneThread)
{
    for (unsigned threads : poolThreads) {
        WorkerPool pool(threads - 1);
        for (const Size& size : sizes)
            for (const Settings& s : settings) {
                const std::string name = describeRun(threads, size, s);
                const FreshMaps whole = freshMaps(size.width, size.height, s);
                const FreshMaps banded = bandedMaps(pool, size, s);
                ASSERT_TRUE(sameBytes(banded.coords, whole.coords)) << name << ": coordinates";
                ASSERT_TRUE(sameBytes(banded.weights, whole.weights)) << name << ": weights";

                // The seed depends on the size alone, 5 * 31 + 7 = 162 for 5x7, so every thread
                // total and every setting meets the same noise for that size.
                std::mt19937 random(size.width * 31 + size.height);
                for (const TestFormat& format : formatPerCode) {
                    TestFrame source(format.code, size.width, size.height);
                    source.fillRandom(random);
                    TestFrame one(format.code, size.width, size.height), many(format.code, size.width, size.height);
                    one.fill(0x77);
                    many.fill(0x77);
                    // Both remaps use the maps built in one piece, so a difference here comes from
                    // splitting the kernel's rows and not from the maps, which were compared
                    // above.
                    remapFrame(source.view, one.view, whole.coords.data(), whole.weights.data());
                    forEachRowBand(&pool, size.width, size.height, 1, [&](RowRange rows) {
                        remapFrame(source.view, many.view, whole.coords.data(), whole.weights.data(), rows);
                    });
                    ASSERT_EQ(many.bytes(), one.bytes()) << name << ", " << format.name;
                }
            }
    }
}

// Rows 3 to 8 of a 12-row frame: the kernels and builders touch nothing else.
TEST(RemapBands, ABandWritesItsRowsOnly)
{
    const int32_t width = 19, height = 12;
    // The end is exclusive: {3, 9} means rows 3 to 8. Rows are left over on both sides, so a write
    // before the band shows as well as one after it.
    const RowRange rows{3, 9};
    const Settings s{64, 0.1f, 0};
    const FreshMaps whole = freshMaps(width, height, s);
    std::vector<RemapCoord> coords(whole.coords.size(), RemapCoord{-1, -1});
    std::vector<RemapWeights> weights(whole.weights.size(), RemapWeights{-1, -1, -1, -1});
    buildArctanMap(width, height, arctanFactor(s.strength), s.xOffset, s.yOffset, coords.data(), weights.data(), rows);
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j) {
            // The map is stored row by row without padding: row 3, column 0 is entry 3 * 19 = 57,
            // the first one the builder may touch.
            const size_t e = size_t(i) * width + j;
            const bool inside = i >= rows.begin && i < rows.end;
            const RemapCoord expected = inside ? whole.coords[e] : RemapCoord{-1, -1};
            ASSERT_TRUE(coords[e].x == expected.x && coords[e].y == expected.y) << "row " << i << ", column " << j;
        }

    std::mt19937 random(5);
    for (const TestFormat& format : formatPerCode) {
        TestFrame source(format.code, width, height);
        source.fillRandom(random);
        TestFrame all(format.code, width, height), band(format.code, width, height);
        all.fill(0x77);
        band.fill(0x77);
        remapFrame(source.view, all.view, whole.coords.data(), whole.weights.data());
        remapFrame(source.view, band.view, whole.coords.data(), whole.weights.data(), rows);
        const size_t rowBytes = size_t(all.view.pitch);
        const std::vector<uint8_t> expectedAll = all.bytes(), actual = band.bytes();
        for (int32_t i = 0; i < height; ++i) {
            const bool inside = i >= rows.begin && i < rows.end;
            const auto first = actual.begin() + ptrdiff_t(i * rowBytes);
            const std::vector<uint8_t> row(first, first + ptrdiff_t(rowBytes));
            // Rows of the band must equal those of the whole-frame remap; all others must still
            // hold the 0x77 fill.
            const std::vector<uint8_t> expected = inside
                ? std::vector<uint8_t>(expectedAll.begin() + ptrdiff_t(i * rowBytes),
                                       expectedAll.begin() + ptrdiff_t((i + 1) * rowBytes))
                : std::vector<uint8_t>(rowBytes, 0x77);
            ASSERT_EQ(row, expected) << format.name << ", row " << i;
        }
    }
}

// Frames large enough for the filter to split them, through its interface.
TEST(RemapBands, TransformOfALargeFrameEqualsTheScalarWholeFrame)
{
    const int32_t width = 800, height = 680;
    // 800 * 680 is 544000 pixels. Should the threshold rise above that, compilation stops, instead
    // of the test going on with a frame that is no longer split.
    static_assert(800 * 680 >= row_splits::remap.minPixels);
    for (const TestFormat& format : formatPerCode)
        for (const Settings& s : {Settings{64, 0.1f, -0.2f}, Settings{-40, 0, 0.3f}}) {
            FilterObject<PerspectiveDistortion> filter;
            apply(filter.params(), s);
            auto source = noiseFrame(format.subtype, width, height, 3);
            auto destination = ombrel::HostFrameBuffer::make(format.subtype, width, height);
            const std::vector<uint8_t> before = destination.bytes();
            ASSERT_EQ(filter->TransformFrame(&source, &destination), S_OK) << describe(format, width, height, s);
            // The expected bytes come from the scalar kernel over maps built in one piece, so this
            // one comparison covers the filter's parameters, its maps, its kernel choice and its
            // bands.
            EXPECT_EQ(destination.bytes(), expectedFrame(format, width, height, s, source.bytes(), before))
                << describe(format, width, height, s);
        }
}

} // namespace
