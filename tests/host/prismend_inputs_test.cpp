// What prismend takes in: picture sizes checked before allocation, settings files as
// UTF-8 text, numbers read by prismend and kept in their range.
#include "tests/host/camera_samples.h"
#include "tests/host/png_samples.h"
#include "tests/host/prismend_fixture.h"

#include <tiffio.h>
#include <zlib.h>

#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace hosttest;

// --- Picture sizes ----------------------------------------------------------------------

// A JPEG of `components` that claims `width` x `height` in its frame header and holds
// the data of a 16 x 16 picture.
std::string claimingJpeg(uint16_t width, uint16_t height, int components, const fs::path& scratch)
{
    writeJpegSample(scratch, {components, 16, 16, std::vector<uint8_t>(size_t(16 * 16 * components), 90)});
    std::string file = fileBytes(scratch);
    fs::remove(scratch);
    // The walk starts behind the two-byte start marker and goes from segment to segment. The bound
    // covers the marker, the length and the size fields read or replaced below. Without a frame
    // header the file comes back with its true size.
    for (size_t at = 2; at + 9 < file.size();) {
        const auto marker = uint8_t(file[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            // A frame header is marker (2), length (2), precision (1), height (2), width (2), so
            // the sizes start at byte 5, height first and high byte first. 65500 is 0xFFDC and
            // goes in as FF DC.
            file.replace(at + 5, 4, {char(height >> 8), char(height), char(width >> 8), char(width)});
            break;
        }
        // The stored length counts its own two bytes but not the marker's, hence the 2 on top: a
        // length of 16 moves `at` by 18.
        at += 2 + size_t(uint8_t(file[at + 2]) << 8 | uint8_t(file[at + 3]));
    }
    return file;
}

// One refused picture size. `message` is a regular expression searched for in stderr; a \n in it
// is the expression's own escape and ties the match to the end of the line.
struct SizeCase {
    const char* name;
    uint32_t width, height;
    uint8_t colourType; // PNG colour type, or JPEG components
    const char* message;
    bool needsTheCap; // refused for the memory it needs, which only the native cap shows
    bool jpeg = false;
};

// Several sizes sit where narrower arithmetic goes wrong. 100000 x 100000 wraps to 1410065408 in
// 32 bits, which looks like an allowed count; 46341 is the smallest square side above the limit,
// as 46340 x 46340 is 2147395600; 65500 x 65500 fits 32 bits unsigned but not signed. The last
// case has 900000000 pixels and passes that limit: at 4 bytes each it takes 3433.2 MiB, shown
// rounded up, and fails on memory instead.
const SizeCase sizeCases[] = {
    {"TenGigapixelGrey", 100000, 100000, 0,
     R"(100000 x 100000 is 10000000000 pixels, and a frame holds at most 2147483647\n)", false},
    {"TenGigapixelRgb", 100000, 100000, 2, R"(100000 x 100000 is 10000000000 pixels)", false},
    {"JustOverTwoGigapixels", 46341, 46341, 0, R"(46341 x 46341 is 2147488281 pixels)", false},
    {"WideLine", 0x7FFFFFFF, 2, 0, R"(2147483647 x 2 is 4294967294 pixels)", false},
    {"JpegOfFourGigapixels", 65500, 65500, 3,
     R"(65500 x 65500 is 4290250000 pixels, and a frame holds at most 2147483647\n)", false, true},
    {"MoreThanTheProcessMayUse", 30000, 30000, 6,
     R"(30000 x 30000 RGB32 takes 3434 MiB a frame, twice that for a run, and this process may use )", true},
};

class PictureSizes : public Prismend, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PictureSizes, AreCheckedBeforeAnythingIsAllocated)
{
    const SizeCase& c = GetParam();
    if (c.needsTheCap && tool().windows)
        GTEST_SKIP() << "prismend.exe measures the memory of the machine; a POSIX limit (RLIMIT_DATA) on the "
                        "process is not a Windows program's to see";
    if (c.needsTheCap && !memoryCapIsProcessLimit())
        GTEST_SKIP() << "a sanitizer's allocation limit is not the process's to see";
    const fs::path claim = path(c.jpeg ? "io/claim.jpg" : "io/claim.png");
    // A JPEG frame header has 16 bits for each side, so a case with `jpeg` set must stay at 65535
    // or below; the casts would cut a larger one.
    writeFile(claim,
              c.jpeg ? claimingJpeg(uint16_t(c.width), uint16_t(c.height), c.colourType, path("sample.jpg"))
                     : claimingPng(c.width, c.height, c.colourType));
    const RunResult r = run({"apply", "Vignetting", claim, "-o", path("out.png")});
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    const std::string prefix = "prismend: cannot read " + claim.string() + ": the picture is too large: ";
    EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << c.name;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << c.name << ": " << r.err;
    if (c.needsTheCap) {
        EXPECT_NE(r.err.find("may use " + std::to_string(memoryCapBytes >> 20) + " MiB\n"), std::string::npos)
            << c.name << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("out.png"))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Claims, PictureSizes, ::testing::ValuesIn(sizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prismend, TheFiltersTablesCountInTheMemoryOfARun)
{
    if (tool().windows)
        GTEST_SKIP() << "prismend.exe measures the memory of the machine; a POSIX limit (RLIMIT_DATA) on the "
                        "process is not a Windows program's to see";
    if (!memoryCapIsProcessLimit())
        GTEST_SKIP() << "a sanitizer's allocation limit is not the process's to see";
    // 12000 x 12000 grey: two frames of 138 MiB fit the cap, with the 16 bytes a pixel of
    // Perspective Distortion's maps they do not; with Vignetting's 4 they do, and the
    // claim is then read and found truncated.
    writeFile(path("io/claim.png"), claimingPng(12000, 12000, 0));
    // 144000000 pixels make 137.3 MiB a frame and 2197.3 MiB of maps, both rounded up in the
    // message; with the second frame that is about 2472 MiB against 2048.
    RunResult r =
        run({"apply", "PerspectiveDistortion", "-s", "Strength=20", path("io/claim.png"), "-o", path("out.png")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err,
              "prismend: cannot read " + path("io/claim.png").string() +
                  ": the picture is too large: 12000 x 12000 Y800 takes 138 MiB a frame, twice that and 2198 "
                  "MiB of the tables of Perspective Distortion for a run, and this process may use " +
                  std::to_string(memoryCapBytes >> 20) + " MiB\n");
    // Vignetting needs about 275 MiB of frames and 549 MiB of tables, well under 2048. Status 2
    // then comes from the missing pixel data, so the text is only checked for not blaming the
    // size.
    r = run({"apply", "Vignetting", path("io/claim.png"), "-o", path("out.png")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find("too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.png")));
}

// A file that claims a large picture and ends early costs the rows it holds, not the
// picture it claims.
TEST_F(Prismend, TruncatedClaimsCostTheRowsTheyHold)
{
    if (tool().windows)
        GTEST_SKIP() << "under Wine the Windows Imaging Component decodes the whole claimed picture when it opens "
                        "the file";
    if (!memoryCapIsProcessLimit())
        GTEST_SKIP() << "a sanitizer's shadow memory is counted in the peak of the process";
    // 16000 x 16000 grey is 244 MiB a frame; two frames and Vignetting's 4 bytes a pixel make
    // about 1465 MiB, which fits the cap. So the size check lets these files through and the
    // reader meets their early end.
    writeFile(path("io/claim.png"), claimingPng(16000, 16000, 0));
    writeFile(path("io/claim.jpg"), claimingJpeg(16000, 16000, 1, path("sample.jpg")));
    // In strips of 16 rows of which the first is there; in one deflated strip of which
    // a few rows are.
    for (const auto& [name, rowsPerStrip] : {std::pair{"io/claim.tif", 16u}, {"io/one_strip.tif", 16000u}}) {
        TIFF* tiff = TIFFOpen(path(name).c_str(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16000);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16000);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // With 16000 rows a strip the whole picture is one strip, and its data end after 16 rows.
        // The other file has 1000 strips of 16 rows, of which 999 are not written.
        if (rowsPerStrip > 16)
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        const std::vector<uint8_t> strip(16000 * 16, 90);
        TIFFWriteEncodedStrip(tiff, 0, const_cast<uint8_t*>(strip.data()), tmsize_t(strip.size()));
        TIFFClose(tiff);
    }
    for (const char* name : {"io/claim.png", "io/claim.jpg", "io/claim.tif", "io/one_strip.tif"}) {
        const RunResult r = run({"apply", "Vignetting", path(name), "-o", path("out.png")});
        EXPECT_EQ(r.status, 2) << name << ": " << r.err;
        EXPECT_EQ(startOf(r.err, "prismend: cannot read " + path(name).string() + ": "),
                  "prismend: cannot read " + path(name).string() + ": ")
            << name << ": " << r.err;
    }
    // The largest of every child so far: the claims take 250 MiB each where believed.
    rusage children{};
    // RUSAGE_CHILDREN keeps the highest peak of the children waited for since the process began,
    // so a hungry child of an earlier test in the same process would count here too. ru_maxrss is
    // in kB on Linux: 128 << 10 is 128 MiB, about half of one believed frame.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 128 << 10) << "kB at the peak of a child";
}

// Headers full of what no frame needs read as the plain pictures: PNG text chunks that
// inflate to 8 MiB each, a JPEG with a hundred thousand comment segments.
TEST_F(Prismend, PicturesWithLargeHeadersReadAsThePlainOnes)
{
    writePicture("io/plain.png", flat(PixelFormat::Y800, 16, 16, {90}));
    const std::string plain = readFile(path("io/plain.png"));
    // Zeros deflate to roughly a thousandth of their size, so the 20 chunks stay small in the file
    // yet would inflate to 160 MiB.
    const std::vector<uint8_t> zeros(8 << 20, 0);
    std::vector<uint8_t> packed(compressBound(uLong(zeros.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, zeros.data(), uLong(zeros.size())), Z_OK);
    std::string texts;
    // The nine bytes are the keyword, the NUL that ends it and the compression method 0 for
    // deflate. The length is passed because the string would otherwise stop at the first NUL.
    for (int i = 0; i < 20; ++i)
        appendChunk(texts, "zTXt",
                    std::string("Comment\0\0", 9) + std::string(packed.begin(), packed.begin() + long(packedSize)));
    // 33 is the 8-byte signature plus the 25 bytes of IHDR: length 4, type 4, data 13, checksum 4.
    // IHDR must stay the first chunk.
    writeFile(path("io/texts.png"), plain.substr(0, 33) + texts + plain.substr(33)); // after IHDR

    writeJpegSample(path("io/plain.jpg"), {1, 16, 16, std::vector<uint8_t>(16 * 16, 90)});
    const std::string jpeg = readFile(path("io/plain.jpg"));
    std::string comments;
    // FF FE opens a comment segment, and its length of 2 counts just the length field, so the
    // comment is empty. At four bytes each they put 400000 bytes in front of the real headers.
    for (int i = 0; i < 100000; ++i)
        comments += std::string("\xFF\xFE\x00\x02", 4);
    writeFile(path("io/comments.jpg"), jpeg.substr(0, 2) + comments + jpeg.substr(2));

    for (const auto& [plainFile, large] :
         {std::pair{"io/plain.png", "io/texts.png"}, {"io/plain.jpg", "io/comments.jpg"}}) {
        succeed({"apply", "Vignetting", path(plainFile), "-o", path("plain_out.png")});
        succeed({"apply", "Vignetting", path(large), "-o", path("large_out.png")});
        EXPECT_EQ(readFile(path("large_out.png")), readFile(path("plain_out.png"))) << large;
    }
}

TEST_F(Prismend, SheetBeyondTheFrameLimitIsRefusedBeforeAnyPictureIsRead)
{
    // Three lines of 800000000 pixels, each a picture prismend takes; side by side more
    // than a frame holds, and more than 32 bits count.
    std::vector<std::string> args = {"sheet", path("sheet.png")};
    for (const char* name : {"io/a.png", "io/b.png", "io/c.png"}) {
        // Each line by itself is under the limit of 2147483647 pixels. Three of them make
        // 2400000000, and the sheet's width of 2400000032 would turn negative in a signed 32-bit
        // number.
        writeFile(path(name), claimingPng(800000000, 1, 0));
        args.push_back(path(name));
    }
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    // Reading one of these truncated files would end in "cannot read" and that file's name.
    // "cannot write" with the sheet's name shows that the sheet's size was worked out from the
    // claimed sizes first.
    EXPECT_EQ(r.err,
              "prismend: cannot write " + path("sheet.png").string() +
                  ": the sheet is too large: 2400000032 x 39, and a frame holds at most 2147483647 pixels\n");
    EXPECT_FALSE(fs::exists(path("sheet.png")));
}

// --- Camera pictures of kinds prismend does not take ----------------------------------

struct KindCase {
    const char* name;
    void (*write)(const fs::path&);
    const char* reason;
};

const KindCase refusedKinds[] = {
    {"CmykJpeg",
     [](const fs::path& p) {
         writeJpegSample(p, {4, 2, 2, std::vector<uint8_t>(16, 90)});
     },
     "CMYK and other colour spaces are not supported (8-bit grey or colour)"},
    {"SixteenBitColourTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_RGB, 16, 3, 1, 1, {1, 2, 3, 4, 5, 6}});
     },
     "16-bit colour is not supported (8- or 16-bit grey, 8-bit RGB or RGBA)"},
    {"FourBitGreyTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_MINISBLACK, 4, 1, 2, 1, {0x12}});
     },
     "4-bit grey is not supported (8- or 16-bit grey, 8-bit RGB or RGBA)"},
    {"GreyWithAlphaTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_MINISBLACK, 8, 2, 1, 1, {1, 2}});
     },
     "grey with alpha is not supported (8- or 16-bit grey, 8-bit RGB or RGBA)"},
    {"FloatTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_MINISBLACK, 32, 1, 1, 1, {0, 0, 0x80, 0x3F}, 1, false, 1, 0, 3});
     },
     "samples that are not unsigned integers are not supported (8- or 16-bit grey, 8-bit RGB or RGBA)"},
    {"TiledTiff",
     [](const fs::path& p) {
         writeTiffSample(p, {PHOTOMETRIC_MINISBLACK, 8, 1, 32, 32, std::vector<uint8_t>(32 * 32, 90), 1, false, 1, 16});
     },
     "tiled TIFF is not supported, only strips"},
    {"PaletteTiff",
     [](const fs::path& p) {
         const std::vector<uint16_t> palette(3 * 256, 0);
         writeTiffSample(p, {PHOTOMETRIC_PALETTE, 8, 1, 2, 1, {0, 1}, 1, false, 1, 0, 1, palette});
     },
     "a palette picture is not supported (8- or 16-bit grey, 8-bit RGB or RGBA)"},
    {"JpegOfSevenHundredScans",
     [](const fs::path& p) {
         JpegSample sample{1, 16, 16, std::vector<uint8_t>(16 * 16, 90)};
         // That makes 704 scans for a tiny picture, so the refusal has to come from counting scans
         // and not from the picture's size.
         sample.successiveBits = 10; // 64 coefficients x 11 scans
         writeJpegSample(p, sample);
     },
     "it has more than 32 scans, which no encoder writes (a progressive JPEG has about ten)"},
};

class RefusedKinds : public Prismend, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RefusedKinds, ExitWithTwoAndTheReason)
{
    const KindCase& c = GetParam();
    // The file name has no extension, so JPEG and TIFF must be told apart by their content.
    c.write(path("io/picture"));
    const RunResult r = run({"apply", "Vignetting", path("io/picture"), "-o", path("out.png")});
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "prismend: cannot read " + path("io/picture").string() + ": " + c.reason + "\n") << c.name;
    EXPECT_FALSE(fs::exists(path("out.png"))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, RefusedKinds, ::testing::ValuesIn(refusedKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Settings files -------------------------------------------------------------------

struct SettingsFileCase {
    const char* name;
    std::string text;
    const char* problem;
};

// Texts with a NUL are built with their length, or they would end at it. E4 opens a three-byte
// sequence, which the r behind it does not continue; C0 AE is a full stop in two bytes where one
// is enough; ED A0 80 is the surrogate U+D800; E2 82 lacks its third byte. The overlong text is
// split into two literals because \xAE8 would be read as one escape. The last text is 17 bytes
// longer than 1 MiB.
const SettingsFileCase settingsFileCases[] = {
    {"NulByte", std::string("Amount\nFLOAT\n0.8\0junk\n", 21), "line 3 holds a NUL byte"},
    {"NulAtTheStart", std::string("\0Amount\nFLOAT\n0.8\n", 18), "line 1 holds a NUL byte"},
    {"Latin1", "Amount\nFLOAT\n0.8\nSt\xE4rke\nFLOAT\n0.5\n", "line 4 is not valid UTF-8"},
    {"Overlong",
     "Amount\nFLOAT\n\xC0\xAE"
     "8\n",
     "line 3 is not valid UTF-8"},
    {"Surrogate", "\xED\xA0\x80\nFLOAT\n0.8\n", "line 1 is not valid UTF-8"},
    {"CutSequence", "Amount\nFLOAT\n0.8\n\xE2\x82", "line 4 is not valid UTF-8"},
    {"MoreThanAMebibyte", "Amount\nFLOAT\n0.8\n" + std::string(1 << 20, '\n'),
     "it holds more than 1 MiB, which no settings text does"},
};

class SettingsFiles : public Prismend, public ::testing::WithParamInterface<SettingsFileCase> {};

TEST_P(SettingsFiles, AreRefusedWithTheLine)
{
    const SettingsFileCase& c = GetParam();
    writeFile(path("io/settings.txt"), c.text);
    const RunResult r = run({"settings", "Vignetting", "--settings", path("io/settings.txt")});
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_EQ(r.err,
              "prismend: cannot read the settings file " + path("io/settings.txt").string() + ": " + c.problem + "\n")
        << c.name;
    EXPECT_EQ(r.out, "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsFiles, ::testing::ValuesIn(settingsFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Endless streams end in a refusal, not in a run that grows until memory runs out; FIFOs
// as pictures are read once (prismend_batch_test).
TEST_F(Prismend, EndlessStreamsAreRefused)
{
    // The first byte of /dev/zero is already a NUL, yet the size is what gets reported: the limit
    // comes before the check of the text.
    RunResult r = run({"settings", "Vignetting", "--settings", "/dev/zero"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err,
              "prismend: cannot read the settings file /dev/zero: it holds more than 1 MiB, which no settings "
              "text does\n");

    writePicture("io/a.png", flat(PixelFormat::Y800, 16, 12, {90}));
    // The sheet gets a good picture first, so the device must also be noticed when it is not the
    // first input.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"sheet", path("out.png"), path("io/a.png"), "/dev/zero"},
          std::vector<std::string>{"apply", "Vignetting", "/dev/zero", "-o", path("out.png")}}) {
        r = run(command);
        EXPECT_EQ(r.status, 2) << command[0] << ": " << r.err;
        EXPECT_EQ(r.err, "prismend: cannot read /dev/zero: it is a device, not a picture file\n") << command[0];
        EXPECT_FALSE(fs::exists(path("out.png"))) << command[0];
    }
}

TEST_F(Prismend, SettingsFromAPipeAreReadOnce)
{
    ASSERT_EQ(mkfifo(path("io/settings").c_str(), 0644), 0);
    // Opening a FIFO for writing blocks until it is opened for reading, so the writer needs its
    // own thread, started before the tool. Once read, the text is gone from the pipe: a tool that
    // went back to the file for a second look would not find it again.
    std::thread writer([&] { std::ofstream(path("io/settings")) << "Amount\nFLOAT\n0.25\n"; });
    const RunResult r = run({"settings", "Vignetting", "--settings", path("io/settings")});
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(startOf(r.out, "Amount\nFLOAT\n0.25\n"), "Amount\nFLOAT\n0.25\n");
}

TEST_F(Prismend, SettingsFileInUtf8WithAMarkIsTaken)
{
    // EF BB BF is the UTF-8 byte order mark. It must be dropped before the first line is taken as
    // a parameter's name, and the expected output starts without it. C3 A4 is the one non-ASCII
    // letter of the German name.
    writeFile(path("io/settings.txt"), "\xEF\xBB\xBFSt\xC3\xA4rke\nFLOAT\n0.8\n");
    const RunResult r = run({"settings", "--lang", "de", "Vignettierung", "--settings", path("io/settings.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(startOf(r.out, "St\xC3\xA4rke\nFLOAT\n0.8\n"), "St\xC3\xA4rke\nFLOAT\n0.8\n");
}

// --- Values -----------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// 0x10, inf and nan are spellings that strtod accepts, so these cases hold the tool to a stricter
// syntax. 0.51 and 129 lie just past their upper bounds of 0.5 and 128. 1e39 (a float ends near
// 3.4e38) and 3e9 come with --allow-out-of-range, so that the limit of the type refuses them and
// not the range of the parameter. The messages are regular expressions, hence the backslashes
// before brackets.
const ValueCase refusedValues[] = {
    {"CommaAsDecimalPoint",
     {"PerspectiveDistortion", "-s", "XOffset=0,15"},
     R"(-s "XOffset=0,15": "0,15" is not a number; the decimal point is '.': 0.15\n)"},
    {"HexadecimalSpelling", {"PerspectiveDistortion", "-s", "XOffset=&HFFFFFFFF"}, R"("&HFFFFFFFF" is not a number\n)"},
    {"CSpelledHexadecimal", {"PerspectiveDistortion", "-s", "Strength=0x10"}, R"("0x10" is not a number\n)"},
    {"Infinity", {"Vignetting", "-s", "Power=inf"}, R"("inf" is not a number\n)"},
    {"NotANumber", {"Vignetting", "-s", "Power=nan"}, R"("nan" is not a number\n)"},
    {"BeyondAFloat",
     {"Vignetting", "--allow-out-of-range", "-s", "Power=1e39"},
     R"(1e39 is beyond what a float holds\n)"},
    {"StrengthAboveItsRange",
     {"PerspectiveDistortion", "-s", "Strength=500"},
     R"(-s "Strength=500": out of the range of Strength, -64 to 128 \(--allow-out-of-range sets it anyway\)\n)"},
    {"StrengthBelowItsRange",
     {"PerspectiveDistortion", "-s", "Strength=-200"},
     R"(out of the range of Strength, -64 to 128)"},
    {"OffsetAboveItsRange",
     {"PerspectiveDistortion", "-s", "YOffset=0.51"},
     R"(out of the range of YOffset, -0.5 to 0.5)"},
    {"AmountAboveItsRange", {"Vignetting", "-s", "Amount=1.5"}, R"(out of the range of Amount, 0 to 1)"},
    {"LocalNameAboveItsRange",
     {"--lang", "de", "Perspektiv-Korrektur", "-s", "Strength=129"},
     R"(out of the range of Strength, -64 to 128)"},
    {"LongBeyondInt32",
     {"PerspectiveDistortion", "--allow-out-of-range", "-s", "Strength=3e9"},
     R"(a long parameter holds -2147483648 to 2147483647\n)"},
};

class RefusedValues : public Prismend, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RefusedValues, ExitWithTwoAndTheReason)
{
    const ValueCase& c = GetParam();
    std::vector<std::string> args = {"settings"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RefusedValues, ::testing::ValuesIn(refusedValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prismend, ValuesAreReadTheSameInEveryLocale)
{
    // The locale chooses the module's language too; the filter goes by its name there
    // (under Wine the English one is not known in another).
    const std::pair<std::string, std::string> locales[] = {{"C", "Perspective Distortion"},
                                                           {"de_DE.UTF-8", "Perspektiv-Korrektur"},
                                                           {"fr_FR.UTF-8", "Correction de perspective"}};
    for (const auto& [locale, filter] : locales) {
        // The extra entries go first in the child's environment and push out the caller's own
        // LC_ALL and LANG. German and French use a decimal comma, so a reader bound to the locale
        // would stop at the 0 of 0.15. The values also try a leading space, a plus sign and an
        // exponent: -2.5e-1 must come out as -0.25.
        const RunResult r =
            run({"settings", filter, "-s", "XOffset= 0.15", "-s", "Strength=+12", "-s", "YOffset=-2.5e-1"},
                {"LC_ALL=" + locale, "LANG=" + locale});
        EXPECT_EQ(r.status, 0) << locale << ": " << r.err;
        EXPECT_NE(r.out.find("\nStrength\nLONG\n12\nXOffset\nFLOAT\n0.15\nYOffset\nFLOAT\n-0.25\n"), std::string::npos)
            << locale << "\n"
            << r.out;
        EXPECT_EQ(r.err, "") << locale;
    }
}

TEST_F(Prismend, OutOfRangeValuesWhenAllowed)
{
    // The same value is refused in StrengthAboveItsRange; with the flag it is neither clamped nor
    // commented on.
    const RunResult r = run({"settings", "PerspectiveDistortion", "--allow-out-of-range", "-s", "Strength=500"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nStrength\nLONG\n500\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << "stored as asked";
}

TEST_F(Prismend, CoupledOffsetsThatMoveAreReported)
{
    // The two offsets may add up to 0.95 at most, and the one set last keeps its value. Inner
    // Offset=0.9 leaves 0.95 - 0.9 for Outer Offset; as floats these are about 0.949999988 and
    // 0.899999976, hence 0.050000012 and not 0.05.
    const RunResult asked = run({"settings", "Vignetting", "-s", "Outer Offset=0.9", "-s", "Inner Offset=0.9"});
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.err,
              "prismend: note: Outer Offset reads 0.050000012, not 0.9 as asked: setting Inner Offset moved it\n");

    // Here the 0.9 comes from a file and not from -s, so the note says "now reads" and drops "as
    // asked".
    writeFile(path("io/settings.txt"), "Outer Offset\nFLOAT\n0.9\n");
    const RunResult restored =
        run({"settings", "Vignetting", "--settings", path("io/settings.txt"), "-s", "Inner Offset=0.9"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.err, "prismend: note: Outer Offset now reads 0.050000012: setting Inner Offset moved it\n");

    const RunResult unmoved = run({"settings", "Vignetting", "-s", "Inner Offset=0.45", "-s", "Outer Offset=0.5"});
    EXPECT_EQ(unmoved.err, "") << "the sum 0.95 is not above the bound";
}

} // namespace
