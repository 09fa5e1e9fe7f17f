// Gain maps and frames made in bands of rows on pools of several sizes equal, byte
// for byte, what one thread makes of the whole frame; a band writes its own rows only.
#include "filters/vignetting/gain_kernels.h"
#include "filters/vignetting/gain_map.h"
#include "filters/vignetting/vignetting.h"
#include "framework/media_formats.h"
#include "framework/row_bands.h"
#include "tests/support/test_filter.h"
#include "tests/vignetting/vignetting_frames.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace vignetting;
using namespace vignetting_test;

// Totals that count the calling thread too: the test gives each pool one worker fewer, so 1, 2, 7
// and 15.
const unsigned poolThreads[] = {2, 3, 8, 16};

struct Size {
    int32_t width, height;
};
// The shapes include frames with fewer rows than threads, such as 1x1 and 17x5 on 8 threads, and
// very narrow ones with many rows, where a band holds few pixels per row.
const Size sizes[] = {{1, 1}, {5, 7}, {17, 5}, {333, 77}, {640, 480}, {1, 203}, {2, 77}, {3, 130}};

const Gains gainSets[] = {{0.5f, 1.0f, 0.0f, 0.0f}, {0.1f, 1.9f, 0.3f, 0.4f}, {0.9f, 0.2f, 0.9f, 0.05f}};

// One pixel format as applyGainMap sees it; bytesPerPixel also gives the pitch, since the frames
// here have no padding between rows.
struct KernelFormat {
    const char* name;
    uint32_t formatCode;
    int32_t bytesPerPixel;
};
const KernelFormat kernelFormats[] = {
    {"Y800", FORMAT_Y800, 1}, {"Y16", FORMAT_Y16, 2}, {"RGB24", FORMAT_RGB24, 3}, {"RGB32", FORMAT_RGB32, 4}};

// Names one run in a failure message, because the assertions sit in nested loops and would not
// otherwise tell which combination failed.
std::string describeRun(unsigned threads, Size size, const Gains& g)
{
    return std::to_string(threads) + " threads, " + std::to_string(size.width) + "x" + std::to_string(size.height) +
        " gains " + std::to_string(g.amountComplement) + "/" + std::to_string(g.power) + "/" + std::to_string(g.inner) +
        "/" + std::to_string(g.outer);
}

// Takes the top byte of each generator output. The same size and seed give the same bytes, so a
// failing frame can be made again.
std::vector<uint8_t> noise(size_t bytes, unsigned seed)
{
    std::vector<uint8_t> out(bytes);
    std::mt19937 random(seed);
    for (uint8_t& b : out)
        b = uint8_t(random() >> 24);
    return out;
}

TEST(GainBands, MapsAndFramesInBandsEqualTheWholeFrameOnOneThread)
{
    for (unsigned threads : poolThreads) {
        // One pool serves all sizes and gain sets of its thread count, so it is also tested across
        // many successive jobs.
        WorkerPool pool(threads - 1);
        for (const Size& size : sizes)
            for (const Gains& g : gainSets) {
                const std::string name = describeRun(threads, size, g);
                const size_t pixels = size_t(size.width) * size_t(size.height);
                // The banded map starts at -1, so an element that no band writes differs from the
                // whole map and fails the comparison.
                std::vector<int32_t> whole(pixels), banded(pixels, -1);
                computeGainMap(g.amountComplement, g.power, 1.0f, g.inner, g.outer, size.width, size.height,
                               whole.data());
                // Every band gets the full frame size and the start of the full map; the row range
                // alone tells it which part to make. The gains depend on a pixel's place in the
                // whole frame, so a band must not be treated as a small frame.
                forEachRowBand(&pool, size.width, size.height, 1, [&](RowRange rows) {
                    computeGainMap(g.amountComplement, g.power, 1.0f, g.inner, g.outer, size.width, size.height,
                                   banded.data(), rows);
                });
                ASSERT_EQ(banded, whole) << name;

                for (const KernelFormat& f : kernelFormats) {
                    const int32_t pitch = size.width * f.bytesPerPixel;
                    // The seed is the pixel count, so a size has the same source for every thread
                    // count and gain set.
                    std::vector<uint8_t> source = noise(size_t(pitch) * size.height, unsigned(pixels));
                    std::vector<uint8_t> one(source.size(), 0xA5), many(source.size(), 0xA5), inPlace(source);
                    const ImageView from{f.formatCode, size.width, size.height, pitch, source.data()};
                    applyGainMap({f.formatCode, size.width, size.height, pitch, one.data()}, from, whole.data());
                    forEachRowBand(&pool, size.width, size.height, 1, [&](RowRange rows) {
                        applyGainMap({f.formatCode, size.width, size.height, pitch, many.data()}, from, whole.data(),
                                     rows);
                    });
                    ASSERT_EQ(many, one) << name << ", " << f.name;
                    // Source and destination are the same memory here. A pixel processed by two
                    // bands would get its gain twice and differ from the frame made out of place.
                    const ImageView same{f.formatCode, size.width, size.height, pitch, inPlace.data()};
                    forEachRowBand(&pool, size.width, size.height, 1,
                                   [&](RowRange rows) { applyGainMap(same, same, whole.data(), rows); });
                    ASSERT_EQ(inPlace, one) << name << ", " << f.name << " in place";
                }
            }
    }
}

TEST(GainBands, ABandWritesItsRowsOnly)
{
    const int32_t width = 23, height = 10;
    // The range is half open: rows 2 to 6 are written, while row 7 must stay as it was. Rows are
    // left over on both sides, so a write too early or too late is seen.
    const RowRange rows{2, 7};
    std::vector<int32_t> whole(size_t(width) * height), band(whole.size(), -1);
    computeGainMap(0.4f, 1.2f, 1.0f, 0.1f, 0.2f, width, height, whole.data());
    computeGainMap(0.4f, 1.2f, 1.0f, 0.1f, 0.2f, width, height, band.data(), rows);
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j) {
            const size_t e = size_t(i) * width + j;
            ASSERT_EQ(band[e], i >= rows.begin && i < rows.end ? whole[e] : -1) << "row " << i << ", column " << j;
        }
    for (const KernelFormat& f : kernelFormats) {
        const int32_t pitch = width * f.bytesPerPixel;
        std::vector<uint8_t> source = noise(size_t(pitch) * height, 9);
        std::vector<uint8_t> all(source.size(), 0xA5), part(source.size(), 0xA5);
        const ImageView from{f.formatCode, width, height, pitch, source.data()};
        applyGainMap({f.formatCode, width, height, pitch, all.data()}, from, whole.data());
        applyGainMap({f.formatCode, width, height, pitch, part.data()}, from, whole.data(), rows);
        for (int32_t i = 0; i < height; ++i)
            for (int32_t k = 0; k < pitch; ++k) {
                const size_t at = size_t(i) * pitch + k;
                // In Y800, for example, rows 2 to 6 of 23 bytes are bytes 46 to 160; those before
                // and after must keep 0xA5.
                ASSERT_EQ(part[at], i >= rows.begin && i < rows.end ? all[at] : 0xA5) << f.name << ", row " << i;
            }
    }
}

// Frames large enough for the filter to split them, through its interface, in shapes
// down to one pixel a row.
TEST(GainBands, TransformOfALargeFrameEqualsTheScalarWholeFrame)
{
    // 800 x 680 is 544000 pixels, the smallest of the three frames (the others have 1048576 and
    // 786441), so this check holds for them as well.
    static_assert(800 * 680 >= row_splits::gains.minPixels && 800 * 680 >= row_splits::gainMap.minPixels);
    const Size largeSizes[] = {{800, 680}, {1, 1 << 20}, {3, 262147}};
    const Gains gains{0.5f, 1.0f, 0.0f, 0.0f}; // a fresh instance's
    for (const Size& size : largeSizes) {
        // The map depends on the gains and the size but not on the format, so one serves all
        // formats.
        const std::vector<int32_t> map = referenceMap(gains, size.width, size.height);
        for (const TestFormat& format : acceptedFormats) {
            const std::string name =
                std::string(format.name) + ", " + std::to_string(size.width) + " x " + std::to_string(size.height);
            // A new filter for each frame keeps its default gains and cannot reuse anything from
            // the frame before.
            FilterObject<Vignetting> filter;
            auto source = noiseFrame(format.subtype, size.width, size.height);
            auto destination = blankLike(source);
            ASSERT_EQ(filter->TransformFrame(&source, &destination), S_OK) << name;
            EXPECT_EQ(destination.bytes(), referenceFrame(format, source.bytes(), size.width, size.height, map))
                << name;
        }
    }
}

} // namespace
