// Frames through the Vignetting class: the output against the plain reference, the
// gain map cache, and the frames that the transform refuses.
#include "filters/vignetting/vignetting.h"
#include "tests/support/borrowed_frame.h"
#include "tests/support/test_filter.h"
#include "tests/support/variants.h"
#include "tests/vignetting/vignetting_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace vignetting;

using namespace Tarnix;
using namespace vignetting_test;

namespace {

// ASSERT_EQ needs a function that returns void. A failure leaves only this helper, and the calling
// test goes on.
void write(IParameterCtrl& params, const WCHAR* name, float v) { ASSERT_EQ(setFloat(params, name, v), 0); }

// Amount 0.7, Power 1.4, Inner 0.15, Outer 0.25: every field differs from the others,
// so a field passed in the wrong place shows in the map.
const Gains shaped{1.0f - 0.7f, 1.4f, 0.15f, 0.25f};

// The values must match those in shaped, where Amount appears as its complement 1 - 0.7f. A change
// in one place needs the same change in the other.
void shape(IParameterCtrl& params)
{
    write(params, WSTR("Amount"), 0.7f);
    write(params, WSTR("Power"), 1.4f);
    write(params, WSTR("Inner Offset"), 0.15f);
    write(params, WSTR("Outer Offset"), 0.25f);
}

struct Size {
    int32_t width, height;
};

TEST(VignettingTransform, EveryFormatMatchesTheReference)
{
    // Widths below and above one vector group, with row remainders.
    const Size sizes[] = {{1, 1}, {2, 2}, {6, 3}, {17, 3}, {37, 5}};
    for (const TestFormat& format : acceptedFormats) {
        for (const Size size : sizes) {
            // The trailing underscore keeps the flag from hiding the constant shaped, which is
            // used further down in the loop.
            for (const bool shaped_ : {false, true}) {
                SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + (shaped_ ? " shaped" : " defaults"));
                // A new object for each combination makes the first frame build its map, with
                // nothing kept from another size or parameter set.
                FilterObject<Vignetting> object;
                if (shaped_)
                    shape(object.params());
                auto source = noiseFrame(format.subtype, size.width, size.height);
                auto destination = blankLike(source);
                // The reference is made from this copy, so a transform that wrote to its source
                // could not change the expected bytes along with it.
                const std::vector<uint8_t> before = source.bytes();
                ASSERT_EQ(object->TransformFrame(&source, &destination), S_OK);

                const std::vector<int32_t> map = referenceMap(shaped_ ? shaped : Gains{}, size.width, size.height);
                // The map is checked apart from the pixels, which tells a wrong map from a wrong
                // kernel.
                EXPECT_EQ(object->gains(), map);
                EXPECT_EQ(destination.bytes(), referenceFrame(format, before, size.width, size.height, map));
                EXPECT_EQ(source.bytes(), before) << "the source is only read";
            }
        }
    }
}

TEST(VignettingTransform, DefaultGainsOfA640x480Frame)
{
    FilterObject<Vignetting> object;
    auto source = noiseFrame(y800Format.subtype, 640, 480);
    auto destination = blankLike(source);
    ASSERT_TRUE(object->transform(&source, &destination));
    const std::vector<int32_t>& gains = object->gains();
    ASSERT_EQ(gains.size(), 640u * 480u);
    // Gains are stored row by row, so the index is y * width + x.
    auto at = [&](int x, int y) { return gains[size_t(y) * 640 + size_t(x)]; };
    EXPECT_EQ(at(320, 240), 255);
    EXPECT_EQ(at(0, 0), 510);
    EXPECT_EQ(at(639, 479), 509);
    EXPECT_EQ(at(0, 240), 463);
    EXPECT_EQ(at(320, 0), 378);
}

TEST(VignettingTransform, AmountZeroScalesEverySampleBy255Over256)
{
    FilterObject<Vignetting> object;
    write(object.params(), WSTR("Amount"), 0.0f);
    auto source = noiseFrame(rgb24Format.subtype, 19, 7);
    auto destination = blankLike(source);
    ASSERT_TRUE(object->transform(&source, &destination));
    // Even without vignetting the filter is not the identity: 255 becomes 65025 >> 8 = 254, and 1
    // becomes 0.
    for (size_t i = 0; i < source.bytes().size(); ++i)
        ASSERT_EQ(destination.bytes()[i], (source.bytes()[i] * 255) >> 8) << "byte " << i;
}

TEST(VignettingTransform, MapIsReusedUntilAParameterIsWritten)
{
    FilterObject<Vignetting> object;
    auto source = noiseFrame(y800Format.subtype, 24, 10);
    auto destination = blankLike(source);
    // A new object starts with its map due, so the first frame builds it without a parameter
    // having been written.
    EXPECT_TRUE(object->isGainDirty());
    ASSERT_TRUE(object->transform(&source, &destination));
    EXPECT_EQ(object->mapBuilds(), 1);
    EXPECT_FALSE(object->isGainDirty());
    ASSERT_TRUE(object->transform(&source, &destination));
    ASSERT_TRUE(object->transform(&source, &destination));
    EXPECT_EQ(object->mapBuilds(), 1) << "nothing changed";

    object.params().lock(); // as a host that writes while frames flow
    shape(object.params());
    // The lock is released before the next frame. Four writes were made under it, yet they cost a
    // single rebuild, since they only mark the map.
    object.params().unlock();
    ASSERT_TRUE(object->transform(&source, &destination));
    EXPECT_EQ(object->mapBuilds(), 2);
    const std::vector<int32_t> map = referenceMap(shaped, 24, 10);
    EXPECT_EQ(object->gains(), map);
    EXPECT_EQ(destination.bytes(), referenceFrame(y800Format, source.bytes(), 24, 10, map));

    ASSERT_TRUE(object->transform(&source, &destination));
    EXPECT_EQ(object->mapBuilds(), 2);
}

TEST(VignettingTransform, SizeChangeRebuildsBothWays)
{
    FilterObject<Vignetting> object;
    // The return to the first size has to build again: the object keeps one map and no earlier
    // ones.
    const Size sizes[] = {{640, 480}, {320, 240}, {640, 480}};
    int builds = 0;
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto source = noiseFrame(y16Format.subtype, size.width, size.height);
        auto destination = blankLike(source);
        ASSERT_TRUE(object->transform(&source, &destination));
        EXPECT_EQ(object->mapBuilds(), ++builds);
        EXPECT_EQ(object->gainMapWidth(), size.width);
        EXPECT_EQ(object->gainMapHeight(), size.height);
        EXPECT_EQ(object->gains(), referenceMap({}, size.width, size.height));
    }
}

TEST(VignettingTransform, DestinationWithoutMemoryChangesNothing)
{
    FilterObject<Vignetting> object;
    auto source = noiseFrame(rgb32Format.subtype, 9, 4);
    auto empty = blankLike(source);
    empty.dropMemory();
    // The refusal has to come before the cache is touched; the checks below find no build, no size
    // and the map still due.
    EXPECT_FALSE(object->transform(&source, &empty));
    EXPECT_EQ(object->TransformFrame(&source, &empty), S_FALSE);
    EXPECT_TRUE(object->isGainDirty());
    EXPECT_EQ(object->mapBuilds(), 0);
    EXPECT_EQ(object->gainMapWidth(), 0);

    auto destination = blankLike(source);
    ASSERT_TRUE(object->transform(&source, &destination));
    shape(object.params());
    // Refused while a parameter write is waiting. If this call cleared the mark, the next good
    // frame would use the old gains.
    EXPECT_FALSE(object->transform(&source, &empty));
    EXPECT_TRUE(object->isGainDirty()) << "the write is still pending";
    ASSERT_TRUE(object->transform(&source, &destination));
    EXPECT_EQ(object->mapBuilds(), 2);
    EXPECT_EQ(destination.bytes(), referenceFrame(rgb32Format, source.bytes(), 9, 4, referenceMap(shaped, 9, 4)));
}

TEST(VignettingTransform, EmptyFramesWriteNothing)
{
    const Size sizes[] = {{0, 4}, {4, 0}, {0, 0}};
    for (const TestFormat& format : acceptedFormats) {
        for (const Size size : sizes) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            FilterObject<Vignetting> object;
            // Sixteen bytes are given although the frame has no pixels, so a stray write lands in
            // memory that is compared afterwards.
            ombrel::HostFrameBuffer source(format.subtype, size.width, size.height, 16);
            auto destination = blankLike(source);
            // An empty frame counts as processed and returns true, unlike the refused frames
            // further down.
            EXPECT_TRUE(object->transform(&source, &destination));
            EXPECT_EQ(destination.bytes(), std::vector<uint8_t>(16, 0xA5));
        }
    }
}

// A host that writes whole parameter sets under the lock while frames flow: every frame
// is made with one set or the other, never with a mix of the two.
TEST(VignettingTransform, WritesUnderTheLockReachFramesAsWholeSets)
{
    FilterObject<Vignetting> object;
    // Differs from shaped in all four values, so a mixture of the two sets gives parameters that
    // belong to neither.
    const Gains other{1.0f - 0.2f, 0.6f, 0.3f, 0.1f};
    const std::vector<int32_t> mapShaped = referenceMap(shaped, 16, 8), mapOther = referenceMap(other, 16, 8);
    // Done before the thread starts: a first frame with the defaults would match neither map and
    // be counted as mixed.
    shape(object.params());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            // The lock spans all four writes of a set. Taken for one write at a time, it would let
            // a frame in between two of them.
            object.params().lock();
            if (i % 2 == 0) {
                shape(object.params());
            } else {
                write(object.params(), WSTR("Amount"), 0.2f);
                write(object.params(), WSTR("Power"), 0.6f);
                write(object.params(), WSTR("Inner Offset"), 0.3f);
                write(object.params(), WSTR("Outer Offset"), 0.1f);
            }
            object.params().unlock();
        }
    });
    auto source = noiseFrame(y800Format.subtype, 16, 8);
    auto destination = blankLike(source);
    int mixed = 0;
    for (int frame = 0; frame < 300; ++frame) {
        ASSERT_TRUE(object->transform(&source, &destination));
        // The map shows which parameters the frame was built with, so no record of the writer's
        // progress is needed.
        if (object->gains() != mapShaped && object->gains() != mapOther)
            ++mixed;
    }
    // Ends the writer early if it has rounds left; the join comes before the object goes out of
    // scope.
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}

// Frames that would take a kernel outside the memory of either frame.
struct BadFrame {
    const char* name;
    GUID subtype;
    int32_t width, height;
    // Sizes of the memory actually given, independent of what width, height and subtype call for.
    size_t sourceBytes, destinationBytes;
    bool sourceWithoutMemory = false;
};

// Several rows sit right at a limit: 65536 * 32768 is 2^31, one more than INT32_MAX; 0x20000000
// pixels of 4 bytes make a row of 2^31 bytes; Y16 at 4 x 4 needs 32 bytes and the source has 31;
// RGB24 needs 48 and the destination has 47. The unsupported formats have memory enough, so only
// the subtype can be the reason for refusal.
const BadFrame badFrames[] = {
    {"negative width", media::Y800, -4, 4, 16, 16},
    {"negative height", media::RGB24, 4, -4, 48, 48},
    {"more than INT32_MAX pixels", media::Y800, 65536, 32768, 64, 64},
    {"pitch beyond int32", media::RGB32, 0x20000000, 1, 64, 64},
    {"source smaller than the frame", media::Y16, 4, 4, 31, 32},
    {"destination smaller than the frame", media::RGB24, 4, 4, 48, 47},
    {"source without memory", media::Y800, 4, 4, 16, 16, true},
    {"RGB565, 2 bytes a pixel", media::RGB565, 4, 4, 32, 32},
    {"UYVY", media::UYVY, 4, 4, 32, 32},
    {"RGB8", media::RGB8, 4, 4, 16, 16},
    {"GUID_NULL", media::Null, 4, 4, 64, 64},
};

// One frame as source and destination gives the bytes of two frames, in every format
// and width; memory shifted against itself is refused, nothing written.
TEST(VignettingTransform, InPlaceFramesAndOverlappingOnes)
{
    for (const TestFormat& format : acceptedFormats)
        for (int32_t width = 1; width <= 40; ++width) {
            SCOPED_TRACE(std::string(format.name) + " width " + std::to_string(width));
            FilterObject<Vignetting> object;
            shape(object.params());
            auto source = noiseFrame(format.subtype, width, 3);
            auto apart = source;
            // The separate result has to come first, because the call in place overwrites the
            // source.
            ASSERT_TRUE(object->transform(&source, &apart));
            BorrowedFrame same(*source.format(), source.pixels());
            ASSERT_TRUE(object->transform(&source, &same));
            EXPECT_EQ(source.bytes(), apart.bytes());
        }

    for (const TestFormat& format : acceptedFormats) {
        FilterObject<Vignetting> object;
        auto frame = noiseFrame(format.subtype, 9, 4);
        // Room for the largest shift, so the shifted frame still ends inside the buffer and
        // overlap is the only reason to refuse it. The resize may move the memory, so pixel
        // pointers are taken after it.
        frame.bytes().resize(frame.bytes().size() + 8);
        const std::vector<uint8_t> before = frame.bytes();
        for (const int shift : {1, 3, 8}) {
            BorrowedFrame shifted(*frame.format(), frame.pixels() + shift);
            // Even 8 bytes of shift overlap in the smallest frame here, 9 x 4 at one byte a pixel,
            // which is 36 bytes long.
            EXPECT_FALSE(object->transform(&frame, &shifted)) << format.name << ", shifted by " << shift;
            EXPECT_EQ(frame.bytes(), before) << format.name << ", shifted by " << shift;
        }
    }
}

TEST(VignettingTransform, RefusedFramesTouchNeitherFrameNorCache)
{
    for (const BadFrame& bad : badFrames) {
        SCOPED_TRACE(bad.name);
        FilterObject<Vignetting> object;
        auto good = noiseFrame(y800Format.subtype, 4, 4);
        auto goodOut = blankLike(good);
        ASSERT_TRUE(object->transform(&good, &goodOut));
        // Leaves a rebuild pending after the good frame. Many bad frames are 4 x 4 as well, so the
        // map's size alone would not show that one of them had rebuilt it; the mark and the build
        // count do.
        write(object.params(), WSTR("Power"), 1.5f);

        ombrel::HostFrameBuffer source(bad.subtype, bad.width, bad.height, bad.sourceBytes);
        std::fill(source.bytes().begin(), source.bytes().end(), uint8_t(0x5A));
        if (bad.sourceWithoutMemory)
            source.dropMemory();
        ombrel::HostFrameBuffer destination(bad.subtype, bad.width, bad.height, bad.destinationBytes);
        // The fill makes a write to the destination visible.
        std::fill(destination.bytes().begin(), destination.bytes().end(), uint8_t(0xA5));

        EXPECT_FALSE(object->transform(&source, &destination));
        EXPECT_EQ(destination.bytes(), std::vector<uint8_t>(bad.destinationBytes, 0xA5));
        EXPECT_TRUE(object->isGainDirty());
        EXPECT_EQ(object->mapBuilds(), 1);
        EXPECT_EQ(object->gainMapWidth(), 4);
        EXPECT_EQ(object->gainMapHeight(), 4);
    }

    FilterObject<Vignetting> object;
    auto frame = noiseFrame(y800Format.subtype, 4, 4);
    // A null frame on either side is refused with false and must not be dereferenced.
    EXPECT_FALSE(object->transform(nullptr, &frame));
    EXPECT_FALSE(object->transform(&frame, nullptr));
}

} // namespace
