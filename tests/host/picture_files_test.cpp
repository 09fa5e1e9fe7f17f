// Picture files read and written by prismend's readers and writers: JPEG and TIFF in
// every kind taken, TIFF out, and the files it refuses, each with its reason.
#include "host/session/errors.h"
#include "host/pictures/picture_files.h"
#include "tests/host/camera_samples.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>

namespace fs = std::filesystem;
using prismend::Picture;
using prismend::PixelFormat;

namespace {

// Gives a test an empty folder of its own under the system's temporary directory. SetUp builds it
// before the body runs, TearDown removes it after a pass, and after a failure the files stay for
// inspection.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name of a parameterised test holds a slash, as in
        // WrittenAsTiffAndReadBackUnchanged/Y800. Left in, it would nest one folder in another,
        // and TearDown would remove only the inner one.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        folder = fs::temp_directory_path() / ("picture_files_test_" + std::to_string(getpid()) + "_" + name);
        // A failed run leaves its folder behind and process ids come round again, so an old folder
        // of this name may exist. Removing a missing one is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(folder);
    }
    fs::path path(const std::string& name) const { return folder / name; }

    fs::path folder;
};

// Bytes that vary but are the same on every run, each cut to 8 bits. With seed 5, byte 0 is 5,
// byte 1 is 42 and byte 7 is 259 + 5 + 1 = 265, kept as 9. The i / 7 term stops the sequence from
// repeating every 256 bytes, which could hide a misplaced row.
std::vector<uint8_t> pattern(size_t bytes, unsigned seed)
{
    std::vector<uint8_t> values(bytes);
    for (size_t i = 0; i < bytes; ++i)
        values[i] = uint8_t(i * 37 + seed + i / 7);
    return values;
}

// A smooth picture that JPEG keeps closely: a flat colour with a gentle ramp.
std::vector<uint8_t> flatRows(uint32_t width, uint32_t height, std::vector<uint8_t> pixel)
{
    // Every pixel is the same, and the length of `pixel` sets the samples per pixel: 3 x 5 pixels
    // of {200, 100, 30} give 45 bytes.
    std::vector<uint8_t> rows;
    for (uint32_t i = 0; i < width * height; ++i)
        rows.insert(rows.end(), pixel.begin(), pixel.end());
    return rows;
}

// Copies out one pixel in the frame's own byte order. The offset is y whole lines plus x pixels
// and is not checked, so x and y must lie inside the picture.
std::vector<uint8_t> bytesAt(const Picture& picture, int32_t x, int32_t y)
{
    const size_t size = prismend::bytesPerPixel(picture.format);
    const uint8_t* p = picture.pixels.data() + size_t(y) * picture.lineBytes() + size_t(x) * size;
    return {p, p + size};
}

// --- TIFF out and back ---------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    PixelFormat format;
    const char* file;
};

// Each format goes out under another spelling of the extension, so the rows also show that
// capitals in it make no difference.
const RoundTripCase roundTripCases[] = {
    {"Y800", PixelFormat::Y800, "out.tif"},
    {"Y16", PixelFormat::Y16, "out.tiff"},
    {"RGB24", PixelFormat::RGB24, "out.TIF"},
    {"RGB32", PixelFormat::RGB32, "out.Tiff"},
};

class TiffRoundTrip : public PictureFiles, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(TiffRoundTrip, WrittenAsTiffAndReadBackUnchanged)
{
    const RoundTripCase& c = GetParam();
    Picture picture = prismend::makePicture(c.format, 37, 23); // odd sizes, several strips
    picture.pixels = pattern(picture.pixels.size(), 5);
    prismend::writePicture(path(c.file), picture);
    // The length 4 is given because the signature ends in a zero byte; made from the literal
    // alone, the string would stop after three characters.
    EXPECT_EQ(fileBytes(path(c.file)).substr(0, 4), std::string("II*\0", 4)) << c.name << ": a TIFF file";
    const Picture back = prismend::readPicture(path(c.file));
    EXPECT_EQ(back.format, c.format) << c.name;
    EXPECT_EQ(back.width, 37) << c.name;
    EXPECT_EQ(back.height, 23) << c.name;
    EXPECT_TRUE(back.pixels == picture.pixels) << c.name;
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), c.file) << c.name << ": only the output is left";
}

INSTANTIATE_TEST_SUITE_P(Formats, TiffRoundTrip, ::testing::ValuesIn(roundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One picture is written under each name, and the first bytes of the file tell which format was
// chosen. A name without an extension gives PNG, and `tif` is such a name, since it has no dot.
TEST_F(PictureFiles, NamesGiveTheFormat)
{
    Picture picture = prismend::makePicture(PixelFormat::RGB24, 4, 3);
    const std::pair<const char*, std::string> cases[] = {
        {"out.png", "\x89PNG"}, {"out.jpg", "\xFF\xD8\xFF"}, {"out.JPEG", "\xFF\xD8\xFF"},
        {"out", "\x89PNG"},     {"tif", "\x89PNG"},            {"out.Tif", std::string("II*\0", 4)},
    };
    for (const auto& [name, start] : cases) {
        prismend::writePicture(path(name), picture);
        EXPECT_EQ(fileBytes(path(name)).substr(0, start.size()), start) << name;
    }
    EXPECT_THROW(prismend::writePicture(path("out.webp"), picture), prismend::UsageError);
    EXPECT_FALSE(fs::exists(path("out.webp")));
}

// --- TIFF as cameras and capture programs write it --------------------------------

struct TiffCase {
    const char* name;
    TiffSample sample;
    PixelFormat format;
    // In every row of the table this is the picture's last pixel, so a wrong line length or a lost
    // strip shows up in it.
    int32_t x, y;
    std::vector<uint8_t> expected; // the frame's bytes of pixel (x, y)
};

// Counts up and starts again at 251, so that rows 256 apart differ as well. With one byte per row,
// row 2999 holds 2999 - 11 * 251 = 238.
std::vector<uint8_t> countingRows(size_t count)
{
    std::vector<uint8_t> rows(count);
    for (size_t i = 0; i < count; ++i)
        rows[i] = uint8_t(i % 251);
    return rows;
}

// 16-bit samples are given in the host's byte order: 0x0102 is {2, 1}.
const TiffCase tiffCases[] = {
    {"Grey8", {PHOTOMETRIC_MINISBLACK, 8, 1, 3, 2, {10, 20, 30, 40, 50, 60}}, PixelFormat::Y800, 2, 1, {60}},
    {"Grey16BigEndianLzw",
     {PHOTOMETRIC_MINISBLACK, 16, 1, 2, 1, {2, 1, 0xFE, 0xFF}, COMPRESSION_LZW, true},
     PixelFormat::Y16,
     1,
     0,
     {0xFE, 0xFF}},
    {"RgbDeflateInStrips",
     {PHOTOMETRIC_RGB, 8, 3, 3, 5, flatRows(3, 5, {200, 100, 30}), COMPRESSION_ADOBE_DEFLATE, false, 2},
     PixelFormat::RGB24,
     2,
     4,
     {30, 100, 200}},
    {"RgbPackBitsBigEndian",
     {PHOTOMETRIC_RGB, 8, 3, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, COMPRESSION_PACKBITS, true},
     PixelFormat::RGB24,
     1,
     1,
     {12, 11, 10}},
    {"RgbWithAlpha", {PHOTOMETRIC_RGB, 8, 4, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}}, PixelFormat::RGB32, 0, 1, {7, 6, 5, 8}},
    {"TallAndNarrowInOneStrip",
     {PHOTOMETRIC_MINISBLACK, 8, 1, 1, 3000, countingRows(3000), COMPRESSION_ADOBE_DEFLATE, false, 3000},
     PixelFormat::Y800,
     0,
     2999,
     {uint8_t(2999 % 251)}},
};

class TiffInputs : public PictureFiles, public ::testing::WithParamInterface<TiffCase> {};

TEST_P(TiffInputs, ReadAsTheFrameHoldsIt)
{
    const TiffCase& c = GetParam();
    writeTiffSample(path("in.tif"), c.sample);
    const prismend::PictureHeader header = prismend::readPictureHeader(path("in.tif"));
    EXPECT_EQ(header.format, c.format) << c.name;
    const Picture picture = prismend::readPicture(path("in.tif"));
    // These stop the test on failure, because bytesAt below would reach outside a picture of
    // another format or size.
    ASSERT_EQ(picture.format, c.format) << c.name;
    ASSERT_EQ(picture.width, int32_t(c.sample.width)) << c.name;
    ASSERT_EQ(picture.height, int32_t(c.sample.height)) << c.name;
    EXPECT_EQ(bytesAt(picture, c.x, c.y), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffInputs, ::testing::ValuesIn(tiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- JPEG -----------------------------------------------------------------------------

struct JpegCase {
    const char* name;
    JpegSample sample;
    PixelFormat format;
    std::vector<uint8_t> expected; // every pixel, within 2 levels
};

// The samples go in red first and the frame holds blue first, so {200, 100, 30} is expected as
// {30, 100, 200}. The widths 17 and 33 are not multiples of 8 and so end in partly filled JPEG
// blocks.
const JpegCase jpegCases[] = {
    {"Grey", {1, 17, 9, flatRows(17, 9, {77})}, PixelFormat::Y800, {77}},
    {"Colour", {3, 16, 16, flatRows(16, 16, {200, 100, 30})}, PixelFormat::RGB24, {30, 100, 200}},
    {"ProgressiveColour", {3, 33, 7, flatRows(33, 7, {20, 150, 240}), true}, PixelFormat::RGB24, {240, 150, 20}},
};

class JpegInputs : public PictureFiles, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(JpegInputs, ReadAsGreyOrBgr)
{
    const JpegCase& c = GetParam();
    writeJpegSample(path("in.jpg"), c.sample);
    const Picture picture = prismend::readPicture(path("in.jpg"));
    ASSERT_EQ(picture.format, c.format) << c.name;
    ASSERT_EQ(picture.width, int32_t(c.sample.width)) << c.name;
    ASSERT_EQ(picture.height, int32_t(c.sample.height)) << c.name;
    // The remainder picks the channel: byte 4 of a colour picture is compared with expected[1],
    // the green of the second pixel. JPEG rounds, hence the tolerance.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        ASSERT_NEAR(picture.pixels[i], c.expected[i % c.expected.size()], 2) << c.name << ", byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegInputs, ::testing::ValuesIn(jpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Files refused ----------------------------------------------------------------

// A JPEG whose frame header (SOF) declares another size.
std::string withJpegSize(std::string jpeg, uint16_t width, uint16_t height)
{
    // Looks for the baseline frame marker FF C0; a progressive JPEG has FF C2 and does not suit
    // this helper. After the marker come two bytes of length and one of precision, so the height
    // starts at offset 5 and the width at 7, high byte first: 65000 becomes FD E8.
    const size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// A little-endian TIFF whose first directory declares another size (SHORT or LONG tags).
std::string withTiffSize(std::string tiff, uint32_t width, uint32_t height)
{
    const auto read16 = [&](size_t at) { return uint16_t(uint8_t(tiff[at]) | uint8_t(tiff[at + 1]) << 8); };
    const auto read32 = [&](size_t at) { return uint32_t(read16(at)) | uint32_t(read16(at + 2)) << 16; };
    const size_t directory = read32(4);
    // A directory is a 2-byte count followed by 12-byte entries with tag, type, count and value at
    // offsets 0, 2, 4 and 8. With the directory at 100 and 9 entries, `entry` runs from 102 to
    // 198.
    for (size_t entry = directory + 2; entry < directory + 2 + 12 * size_t(read16(directory)); entry += 12) {
        const uint16_t tag = read16(entry);
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH)
            continue;
        const uint32_t value = tag == TIFFTAG_IMAGEWIDTH ? width : height;
        // The entry may have been a SHORT, whose value fills only two of the four bytes. As a LONG
        // all four count, and 50000 is written 50 C3 00 00.
        tiff[entry + 2] = 4; // LONG
        tiff[entry + 3] = 0;
        for (int i = 0; i < 4; ++i)
            tiff[entry + 8 + i] = char(value >> (8 * i));
    }
    return tiff;
}

// All three channels change across the picture, which gives a scan long enough to be cut in half
// or overwritten in its middle. The largest sample is 63 * 4 = 252, so none wraps.
JpegSample gradientJpeg()
{
    JpegSample sample{3, 64, 64, {}};
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            sample.rows.insert(sample.rows.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4)});
    return sample;
}

TiffSample greyTiff(uint16_t compression)
{
    return {PHOTOMETRIC_MINISBLACK, 8, 1, 64, 64, pattern(64 * 64, 3), compression, false, 64};
}

// An uncompressed 8-bit grey TIFF as many cameras write it: the directory first, then
// the pixels in one strip.
std::string directoryFirstTiff(uint16_t width, uint16_t height)
{
    std::string bytes("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](uint32_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8 & 0xFF); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // Header 8, count 2, seven entries 84 and the next directory's offset 4: the pixels start at
    // byte 98. Cut to 200 bytes for TiffWithItsPixelsCut, the file keeps its whole directory and
    // 102 of 4096 pixels, so only reading the pixels fails.
    const uint32_t entries = 7, pixelsAt = 8 + 2 + entries * 12 + 4;
    // TIFF wants entries in ascending order of their tags, so a new one must go in at its place
    // and `entries` must grow with it.
    const uint32_t fields[entries][2] = {
        {TIFFTAG_IMAGEWIDTH, width},
        {TIFFTAG_IMAGELENGTH, height},
        {TIFFTAG_BITSPERSAMPLE, 8},
        {TIFFTAG_PHOTOMETRIC, 1},
        {TIFFTAG_STRIPOFFSETS, pixelsAt},
        {TIFFTAG_ROWSPERSTRIP, height},
        {TIFFTAG_STRIPBYTECOUNTS, uint32_t(width) * height},
    };
    put16(entries);
    for (const auto& field : fields) {
        put16(field[0]);
        put16(4); // LONG
        put32(1);
        put32(field[1]);
    }
    put32(0); // no further directory
    bytes += std::string(size_t(width) * height, '\x40');
    return bytes;
}

struct RefusedCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason; // a regular expression for what follows "cannot read FILE: "
    bool header;        // the header read already refuses it
};

const RefusedCase refusedCases[] = {
    {"TruncatedJpeg",
     [](const fs::path& p) {
         writeJpegSample(p, gradientJpeg());
         const std::string whole = fileBytes(p);
         // The first half still holds the complete header, so the header read succeeds and the
         // shortage appears only while the pixels are decoded.
         writeBytes(p, whole.substr(0, whole.size() / 2));
     },
     "Premature end of JPEG file", false},
    {"JpegCutInItsHeader",
     [](const fs::path& p) {
         writeJpegSample(p, gradientJpeg());
         writeBytes(p, fileBytes(p).substr(0, 100));
     },
     "Premature end of JPEG file", true},
    {"CorruptedJpeg",
     [](const fs::path& p) {
         writeJpegSample(p, gradientJpeg());
         std::string bytes = fileBytes(p);
         const size_t scan = bytes.find("\xFF\xDA");
         // The scan header of a three-component JPEG takes 14 bytes with its marker, so 40 bytes
         // on lies coded data. The headers stay whole and only decoding can notice.
         for (size_t i = scan + 40; i < scan + 60; ++i)
             bytes[i] = '\xFF'; // markers where entropy-coded data belongs
         writeBytes(p, bytes);
     },
     "Corrupt JPEG data", false},
    {"CmykJpeg",
     [](const fs::path& p) {
         writeJpegSample(p, {4, 8, 8, flatRows(8, 8, {1, 2, 3, 4})});
     },
     "CMYK and other colour spaces are not supported", true},
    {"JpegDeclaringTooManyPixels",
     [](const fs::path& p) {
         writeJpegSample(p, {1, 8, 8, flatRows(8, 8, {9})});
         // libjpeg takes up to 65500 pixels a side, so 65000 gets past it and the refusal comes
         // from the product, which fits in 32 unsigned bits but not in a signed int.
         writeBytes(p, withJpegSize(fileBytes(p), 65000, 65000));
     },
     R"(the picture is too large: 65000 x 65000 is 4225000000 pixels)", true},
    {"TruncatedTiff",
     [](const fs::path& p) {
         writeTiffSample(p, greyTiff(COMPRESSION_NONE));
         const std::string whole = fileBytes(p);
         // In this sample the directory lies behind the pixels, so the cut takes it away and even
         // the header cannot be read.
         writeBytes(p, whole.substr(0, whole.size() / 2));
     },
     "not a readable TIFF file", true},
    {"TiffWithItsPixelsCut", [](const fs::path& p) { writeBytes(p, directoryFirstTiff(64, 64).substr(0, 200)); },
     "cannot read line 0: Read error on strip 0", false},
    {"CorruptedDeflateTiff",
     [](const fs::path& p) {
         writeTiffSample(p, greyTiff(COMPRESSION_ADOBE_DEFLATE));
         std::string bytes = fileBytes(p);
         // Starts at the first compressed byte, so the zlib header is destroyed too: at i = 8 it
         // becomes 0xA5 ^ 8 = 0xAD. The directory is not touched.
         for (size_t i = 8; i < 40; ++i)
             bytes[i] = char(0xA5 ^ i); // the compressed strip follows the 8-byte header
         writeBytes(p, bytes);
     },
     "cannot read line 0: Decoding error", false},
    {"TiffDeclaringTooManyPixels",
     [](const fs::path& p) {
         writeTiffSample(p, greyTiff(COMPRESSION_NONE));
         writeBytes(p, withTiffSize(fileBytes(p), 50000, 50000));
     },
     R"(the picture is too large: 50000 x 50000 is 2500000000 pixels)", true},
    {"SixteenBitColourTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_RGB, 16, 3, 1, 1, pattern(6, 1)});
     },
     "16-bit colour is not supported", true},
    {"FourBitGreyTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_MINISBLACK, 4, 1, 2, 1, {0x12}});
     },
     "4-bit grey is not supported", true},
    {"GreyWithAlphaTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_MINISBLACK, 8, 2, 1, 1, {1, 2}});
     },
     "grey with alpha is not supported", true},
    {"FloatTiff",
     [](const fs::path& p) {
         writeTiffSample(p,
                         {PHOTOMETRIC_MINISBLACK,
                          32,
                          1,
                          1,
                          1,
                          {0, 0, 0x80, 0x3F},
                          COMPRESSION_NONE,
                          false,
                          1,
                          0,
                          SAMPLEFORMAT_IEEEFP});
     },
     "samples that are not unsigned integers are not supported", true},
    {"TiledTiff",
     [](const fs::path& p) {
         TiffSample sample = greyTiff(COMPRESSION_NONE);
         sample.tileSize = 16;
         writeTiffSample(p, sample);
     },
     "tiled TIFF is not supported", true},
    {"PaletteTiff",
     [](const fs::path& p) {
         std::vector<uint16_t> palette(3 * 256, 0);
         writeTiffSample(p, {PHOTOMETRIC_PALETTE, 8, 1, 2, 1, {0, 1}, COMPRESSION_NONE, false, 1, 0, 1, palette});
     },
     "a palette picture is not supported", true},
    {"TextFile", [](const fs::path& p) { writeBytes(p, "Amount\nFLOAT\n0.8\n"); }, "not a PNG, JPEG or TIFF file",
     true},
    {"EmptyFile", [](const fs::path& p) { writeBytes(p, ""); }, "not a PNG, JPEG or TIFF file", true},
};

// The counterpart of TiffWithItsPixelsCut: the same bytes uncut must read, or that refusal could
// come from a mistake in the hand-built file.
TEST_F(PictureFiles, DirectoryFirstTiffReadsWhole)
{
    writeBytes(path("whole.tif"), directoryFirstTiff(64, 64));
    const Picture picture = prismend::readPicture(path("whole.tif"));
    EXPECT_EQ(picture.format, PixelFormat::Y800);
    EXPECT_EQ(picture.width, 64);
    EXPECT_TRUE(picture.pixels == std::vector<uint8_t>(64 * 64, 0x40)) << "the sample of the cut case is sound";
}

class RefusedFiles : public PictureFiles, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, NameTheFileAndTheReason)
{
    const RefusedCase& c = GetParam();
    // The name has no extension, so the reader has to tell the kind of file from its content.
    const fs::path file = path("picture");
    c.make(file);
    const std::regex expected("^cannot read " + file.string() + ": .*(" + c.reason + ")");
    try {
        prismend::readPicture(file);
        ADD_FAILURE() << c.name << ": read without complaint";
    } catch (const prismend::UsageError& error) {
        EXPECT_TRUE(std::regex_search(error.what(), expected)) << c.name << ": " << error.what();
    }
    // Both outcomes are checked: a file refused only for its pixels must still give its header
    // without an exception.
    if (c.header)
        EXPECT_THROW(prismend::readPictureHeader(file), prismend::UsageError) << c.name;
    else
        EXPECT_NO_THROW(prismend::readPictureHeader(file)) << c.name << ": only the pixels are wrong";
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFiles, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
