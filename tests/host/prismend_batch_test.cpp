// Many pictures at once, the output format from the name and the metadata it keeps,
// pictures from streams, the progress line and the options of a batch.
#include "host/pictures/picture_files.h"
#include "host/pictures/picture_metadata.h"
#include "platform/path_text.h"
#include "tests/host/camera_samples.h"
#include "tests/host/png_samples.h"
#include "tests/host/prismend_fixture.h"

#include <png.h>
#include <poll.h>
#include <pty.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace {

using namespace hosttest;

class Batch : public Prismend {
protected:
    // Runs `script` in /bin/sh in the test's folder, $PRISMEND naming the tool and $RUNNER
    // what runs it (empty, or wine).
    RunResult shell(const std::string& script) const
    {
        // The script stands between single quotes, so it must not hold one itself; $PRISMEND and
        // $RUNNER then reach the inner sh unexpanded. They are set as environment variables, so
        // programs started by the script inherit them too.
        const std::string command = "cd '" + folder.string() + "' && PRISMEND='" + tool().file + "' RUNNER='" +
                                    tool().runner + "' sh -c '" + script + "' >stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(path("stdout.txt")),
                         readFile(path("stderr.txt"))};
        // Removed so that a test listing the folder sees only what the tool wrote.
        fs::remove(path("stdout.txt"));
        fs::remove(path("stderr.txt"));
        return result;
    }

    fs::path writeJpeg(const std::string& name, int components, uint32_t width, uint32_t height) const
    {
        std::vector<uint8_t> rows;
        for (uint32_t i = 0; i < width * height * uint32_t(components); ++i)
            rows.push_back(uint8_t(i * 7 + i / 97));
        writeJpegSample(path(name), {components, width, height, rows});
        return path(name);
    }
};

// A picture with detail, so that a correction moves every pixel.
Picture textured(PixelFormat format, int32_t width, int32_t height, int seed)
{
    Picture picture = prismend::makePicture(format, width, height);
    // Each seed shifts all values by 57, so pictures of different seeds differ: with seed 1, byte
    // 0 is 57 and byte 1 is 88. The remainder keeps values at 250 or below.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = uint8_t((i * 31 + i / 13 + size_t(seed) * 57) % 251);
    return picture;
}

// --- Many pictures at once ----------------------------------------------------------

TEST_F(Batch, ManyPicturesGiveTheBytesOfOneAtATime)
{
    const PixelFormat formats[] = {PixelFormat::Y800, PixelFormat::Y16, PixelFormat::RGB24, PixelFormat::RGB32};
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        // The format changes in steps of four, the width of three and the height of two, so no two
        // of the twelve pictures agree in all three. Picture 5, for one, is Y16 with 56 x 36
        // pixels.
        writePicture("io/" + name, textured(formats[i % 4], 40 + 8 * (i % 3), 30 + 6 * (i % 2), i));
        names.push_back(name);
    }
    names.push_back("photo.jpg");
    writeJpeg("io/photo.jpg", 3, 48, 32);
    names.push_back("scan.tif");
    writeTiffSample(path("io/scan.tif"), {PHOTOMETRIC_MINISBLACK, 8, 1, 40, 30, std::vector<uint8_t>(1200, 77)});

    std::vector<std::string> args = {"apply", "PerspectiveDistortion", "-s", "Strength=35", "-s", "XOffset=0.1"};
    for (const std::string& name : names)
        args.push_back(path("io/" + name));
    args.insert(args.end(), {"-o", path("results/")});
    const RunResult all = run(args);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, "");
    for (const std::string& name : names) {
        // The extension is kept because it selects the output format; a JPEG compared with a PNG
        // would never match.
        const std::string alone = "alone" + fs::path(name).extension().string();
        succeed({"apply", "PerspectiveDistortion", "-s", "Strength=35", "-s", "XOffset=0.1", path("io/" + name), "-o",
                 path(alone)});
        EXPECT_EQ(readFile(path("results/" + name)), readFile(path(alone))) << name << " in a batch and alone";
        fs::remove(path(alone));
    }
}

TEST_F(Batch, FailingInputsAreReportedInOrderAndTheOthersFinish)
{
    writePicture("io/a.png", flat(PixelFormat::Y800, 64, 48, {90}));
    writePicture("io/d.png", flat(PixelFormat::RGB24, 64, 48, {1, 2, 3}));
    writePicture("io/h.png", flat(PixelFormat::Y800, 64, 48, {40}));
    const std::string whole = readFile(path("io/a.png"));
    // The closing IEND chunk takes 12 bytes, so cutting 20 removes it and the last 8 bytes of the
    // chunk before it, while the header at the front stays whole.
    writeFile(path("io/f.png"), whole.substr(0, whole.size() - 20)); // the header reads, the pixels do not
    // The signature takes 8 bytes and the IHDR chunk 25, so a PNG header is complete only after
    // 33.
    writeFile(path("io/c.png"), whole.substr(0, 30));                // nor does the header
    writeFile(path("io/e.png"), claimingPng(65500, 65500, 0));
    writeSample(path("io/g.png"), {PNG_COLOR_TYPE_GRAY, 4, 2, 1, {0x12}, {}});
    // In input order: the reason of each refused input, whether its header or its pixels fail.
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"b.png", ": No such file or directory\n"},
        {"c.png", ": "},
        {"e.png", ": the picture is too large: 65500 x 65500 is 4290250000 pixels"},
        {"f.png", ": "},
        {"g.png", ": 4-bit grey is not supported"},
    };
    std::vector<std::string> args = {"apply", "Vignetting"};
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png"})
        args.push_back(path(std::string("io/") + name));
    args.insert(args.end(), {"-o", path("results")});
    const RunResult r = run(args);
    // One refused input is enough for status 2, even though three of the eight pictures are
    // written.
    EXPECT_EQ(r.status, 2);
    size_t before = 0;
    for (const auto& input : refused) {
        const size_t at = r.err.find("prismend: cannot read " + path(std::string("io/") + input.name).string() +
                                     input.reason);
        EXPECT_NE(at, std::string::npos) << input.name << ": " << r.err;
        // A missing message gives npos, the largest value there is; kept in `before`, it would
        // make the order check fail for every later input as well.
        if (at != std::string::npos) {
            EXPECT_LE(before, at) << input.name << ": messages in input order: " << r.err;
            before = at;
        }
    }
    EXPECT_EQ(filesIn(path("results")), (std::vector<std::string>{"a.png", "d.png", "h.png"}));
    for (const char* name : {"a.png", "d.png", "h.png"}) {
        succeed({"apply", "Vignetting", path(std::string("io/") + name), "-o", path("alone.png")});
        EXPECT_EQ(readFile(path(std::string("results/") + name)), readFile(path("alone.png"))) << name;
    }
}

TEST_F(Batch, RunOfRefusedInputsOnlyWritesNothing)
{
    writeFile(path("io/c.png"), "not a picture");
    // One input does not exist and the other is no picture. Both must be named, so the first
    // failure may not end the run.
    const RunResult r = run({"apply", "Vignetting", path("io/b.png"), path("io/c.png"), "-o", path("results")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read " + path("io/b.png").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read " + path("io/c.png").string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("results"))) << "no folder made for no output";
}

// --- The output format from the name ------------------------------------------------

TEST_F(Batch, OutputFormatFollowsTheName)
{
    writePicture("io/grey.png", textured(PixelFormat::Y800, 40, 30, 1));
    writePicture("io/colour.png", textured(PixelFormat::RGB24, 40, 30, 2));
    struct Case {
        const char* input;
        const char* output;
        std::string start; // the first bytes of the file written
    };
    const Case cases[] = {
        {"grey.png", "out.png", "\x89PNG"},      {"colour.png", "out.jpg", "\xFF\xD8\xFF"},
        {"grey.png", "out.JPEG", "\xFF\xD8\xFF"}, {"colour.png", "out.tif", std::string("II*\0", 4)},
        {"colour.png", "out.TIFF", std::string("II*\0", 4)}, {"grey.png", "noextension", "\x89PNG"},
    };
    for (const Case& c : cases) {
        const RunResult r = run({"apply", "Vignetting", path(std::string("io/") + c.input), "-o", path(c.output)});
        ASSERT_EQ(r.status, 0) << c.output << ": " << r.err;
        EXPECT_EQ(startOf(readFile(path(c.output)), c.start), c.start) << c.output;
        const Picture back = prismend::readPicture(path(c.output));
        EXPECT_EQ(back.width, 40) << c.output;
        // A grey input must come back as Y800 even from JPEG, so it has to be written with a
        // single component. Pixels are not compared here, since JPEG would not return them
        // exactly.
        EXPECT_EQ(back.format, std::string(c.input) == "grey.png" ? PixelFormat::Y800 : PixelFormat::RGB24) << c.output;
    }
}

TEST_F(Batch, UnwritableFormatsAreRefusedBeforeAnythingIsRead)
{
    writePicture("io/wide.png", flat(PixelFormat::Y16, 16, 12, {1, 2}));
    const std::string writes = "it writes .png, .jpg, .jpeg, .tif, .tiff";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The inputs and the settings file named in these two cases do not exist. Getting the message
    // about the output name instead of one about a missing file shows that the name is checked
    // first.
    std::vector<Case> cases = {
        {{"apply", "Vignetting", path("io/missing.png"), "-o", path("out.webp")},
         "prismend: cannot write " + path("out.webp").string() + ": prismend cannot write .webp pictures; " + writes +
             "\n"},
        {{"apply", "Vignetting", "--settings", path("io/missing.txt"), path("io/missing.png"), "-o", path("x.gif")},
         "prismend: cannot write " + path("x.gif").string() + ": prismend cannot write .gif pictures; " + writes + "\n"},
    };
    // This refusal depends on the picture's format, so unlike the two above it needs an input that
    // exists.
    cases.push_back({{"apply", "Vignetting", path("io/wide.png"), "-o", path("out.jpg")},
                     "prismend: cannot write " + path("out.jpg").string() +
                         ": JPEG holds 8-bit samples, and this picture is 16-bit grey (write it as .png or .tif)\n"});
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"io"})) << c.message;
    }
}

TEST_F(Batch, JpegQualityIsTheOneAsked)
{
    writePicture("io/colour.png", textured(PixelFormat::RGB24, 96, 64, 3));
    // The size of the file stands in for the quality, as the same picture takes more bytes at a
    // higher one. The two comparisons also place the default strictly between 30 and 98.
    succeed({"apply", "Vignetting", path("io/colour.png"), "-o", path("low.jpg"), "--quality", "30"});
    succeed({"apply", "Vignetting", path("io/colour.png"), "-o", path("default.jpg")});
    succeed({"apply", "Vignetting", path("io/colour.png"), "-o", path("high.jpg"), "--quality", "98"});
    EXPECT_LT(fs::file_size(path("low.jpg")), fs::file_size(path("default.jpg")));
    EXPECT_LT(fs::file_size(path("default.jpg")), fs::file_size(path("high.jpg")));
    const RunResult r = run({"apply", "Vignetting", path("io/colour.png"), "-o", path("x.jpg"), "--quality", "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--quality"), std::string::npos) << r.err;
}

// An ICC profile that libpng takes: an RGB display profile without tags, padded to `size`.
std::vector<uint8_t> iccProfile(size_t size)
{
    // `size` must be at least 132: 128 bytes of header and the 4-byte tag count. Numbers in a
    // profile are stored high byte first, which is what `put` does. The first field repeats the
    // length of the whole profile, and libpng turns down a profile where the two disagree.
    std::vector<uint8_t> icc(size, 0);
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            icc[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    };
    put(0, uint32_t(size));
    put(8, 0x02100000);
    std::memcpy(&icc[12], "mntrRGB XYZ ", 12);
    std::memcpy(&icc[36], "acsp", 4);
    // X, Y and Z as fixed-point numbers with 16 fraction bits: 0xF6D6 / 65536 is 0.9642, 0x10000
    // is 1 and 0xD32D / 65536 is 0.8249.
    put(68, 0x0000F6D6); // the D50 illuminant
    put(72, 0x00010000);
    put(76, 0x0000D32D);
    // Bytes 128 to 131 stay zero, which declares no tags, so the filling starts behind them. It
    // varies, so that parts of the profile joined in the wrong order would not compare equal.
    for (size_t i = 132; i < size; ++i)
        icc[i] = uint8_t(i * 13);
    return icc;
}

TEST_F(Batch, MetadataIsKeptWhereTheFormatHoldsIt)
{
    // EXIF of one entry: the orientation 6 (turn 90 degrees to view).
    const std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const std::string xmpText = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">kept</x:xmpmeta>";
    // A JPEG segment holds at most 65535 bytes with its length field, so a profile of 150000 bytes
    // needs at least three APP2 markers and has to be split and joined again.
    prismend::PictureMetadata given{exif, std::vector<uint8_t>(xmpText.begin(), xmpText.end()), iccProfile(150000)};

    // A JPEG with them, written by libjpeg with its markers.
    writeJpeg("io/plain.jpg", 3, 64, 40);
    std::string bytes = readFile(path("io/plain.jpg"));
    std::string markers;
    for (const prismend::JpegMarker& m : prismend::jpegMarkersOf(given)) {
        // The length field of a segment counts its own two bytes but not the marker: a payload of
        // 100 bytes gives 102, written 00 66.
        const size_t length = m.payload.size() + 2;
        markers += {'\xFF', char(m.code), char(length >> 8), char(length & 0xFF)};
        markers.append(m.payload.begin(), m.payload.end());
    }
    // The first two bytes are the start-of-image marker, which must stay in front; the new
    // segments go right behind it.
    writeFile(path("io/camera.jpg"), bytes.substr(0, 2) + markers + bytes.substr(2));
    const prismend::PictureMetadata read = prismend::readPictureMetadata(path("io/camera.jpg"));
    // Stops here if the sample itself is wrong, so that the checks below judge the tool and not
    // the hand-made input.
    ASSERT_EQ(read.exif, given.exif);
    ASSERT_EQ(read.icc, given.icc) << "the profile spans several APP2 markers";

    succeed({"apply", "PerspectiveDistortion", "-s", "Strength=20", path("io/camera.jpg"), "-o", path("out.jpg")});
    const prismend::PictureMetadata kept = prismend::readPictureMetadata(path("out.jpg"));
    EXPECT_EQ(kept.exif, given.exif) << "the orientation is kept";
    EXPECT_EQ(kept.xmp, given.xmp);
    EXPECT_EQ(kept.icc, given.icc);
    EXPECT_EQ(readFile(path("out.jpg")).substr(2, 2), "\xFF\xE1") << "an EXIF file starts with its APP1 marker";
    // Orientation 6 applied to the pixels would turn 64 x 40 into 40 x 64. Since the tag is passed
    // on, turning them as well would make a viewer rotate the picture twice.
    const Picture out = prismend::readPicture(path("out.jpg"));
    EXPECT_EQ(out.width, 64) << "the orientation is not applied";
    EXPECT_EQ(out.height, 40);

    succeed({"apply", "PerspectiveDistortion", "-s", "Strength=20", path("io/camera.jpg"), "-o", path("out.png")});
    // The profile is read with libpng directly, and below with libtiff, so the check does not lean
    // on prismend's own metadata reader.
    FILE* file = std::fopen(path("out.png").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // `profile` points into memory that `info` owns, so it is compared before the structures are
    // destroyed.
    ASSERT_EQ(png_get_iCCP(png, info, &name, &compression, &profile, &length), PNG_INFO_iCCP);
    EXPECT_EQ(std::vector<uint8_t>(profile, profile + length), given.icc);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    succeed({"apply", "PerspectiveDistortion", "-s", "Strength=20", path("io/camera.jpg"), "-o", path("out.tif")});
    TIFF* tiff = TIFFOpen(path("out.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t size = 0;
    void* data = nullptr;
    // libtiff hands out a pointer to its own copy, valid until TIFFClose.
    ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data), 1);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), given.icc);
    TIFFClose(tiff);
}

// --- Streams ------------------------------------------------------------------------

TEST_F(Batch, PicturesFromStreams)
{
    writePicture("io/grey.png", textured(PixelFormat::Y800, 40, 30, 4));
    writeJpeg("io/photo.jpg", 3, 48, 32);
    // The same pictures given as ordinary files set the expected bytes; each stream below must
    // produce exactly these.
    succeed({"apply", "Vignetting", path("io/grey.png"), "-o", path("grey_file.png")});
    succeed({"apply", "Vignetting", path("io/photo.jpg"), "-o", path("photo_file.jpg")});
    struct Case {
        const char* name;
        const char* script;
        const char* result;
        const char* expected;
        bool onWindows; // a Windows program sees /dev/stdin as a device, and not the shell's <(...)
    };
    // In Fifo, cat runs in the background because opening a pipe for writing waits until a reader
    // opens it. ProcessSubstitution needs bash, as plain sh need not know <(...); its extra
    // backslashes keep sh from expanding $PRISMEND and leave that to bash. An output folder has no
    // input name to use for `-`, so the picture is called stdin.png there.
    const Case cases[] = {
        {"StandardInput", "cat io/grey.png | $RUNNER \"$PRISMEND\" apply Vignetting - -o s.png", "s.png",
         "grey_file.png", true},
        {"StandardInputJpeg", "$RUNNER \"$PRISMEND\" apply Vignetting - -o sj.jpg < io/photo.jpg", "sj.jpg",
         "photo_file.jpg", true},
        {"StandardInputIntoFolder", "$RUNNER \"$PRISMEND\" apply Vignetting - -o in/ < io/grey.png", "in/stdin.png",
         "grey_file.png", true},
        {"DevStdin", "\"$PRISMEND\" apply Vignetting /dev/stdin -o d.jpg < io/photo.jpg", "d.jpg", "photo_file.jpg",
         false},
        {"Fifo", "mkfifo f && (cat io/photo.jpg > f &) && $RUNNER \"$PRISMEND\" apply Vignetting f -o f.jpg", "f.jpg",
         "photo_file.jpg", true},
        {"ProcessSubstitution", "exec bash -c \"\\\"\\$PRISMEND\\\" apply Vignetting <(cat io/grey.png) -o p.png\"",
         "p.png", "grey_file.png", false},
    };
    for (const Case& c : cases) {
        if (tool().windows && !c.onWindows)
            continue;
        const RunResult r = shell(c.script);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(readFile(path(c.result)), readFile(path(c.expected))) << c.name;
    }
    // The message must say standard input, since there is no file name to give.
    const RunResult text = shell("echo not a picture | $RUNNER \"$PRISMEND\" apply Vignetting - -o t.png");
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(text.err, "prismend: cannot read standard input: not a PNG, JPEG or TIFF file\n");
}

// --- Progress, quiet and no-clobber -------------------------------------------------

// The tool started with stderr on a pseudo-terminal and its standard output into
// `output` (a descriptor of the caller's, closed here) or /dev/null.
struct OnTerminal {
    pid_t child = -1;
    int terminal = -1;

    OnTerminal(const std::vector<std::string>& args, int output = -1)
    {
        // argv points into these strings, so `all` is complete before the first pointer is taken
        // and must not grow afterwards. It is built before the fork, leaving the child little to
        // do but exec.
        std::vector<std::string> all = {tool().file};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // In the child, forkpty puts all three standard streams on the new terminal; the dup2
        // below then moves standard output away, and standard error stays on it. The parent gets
        // the other end in `terminal`.
        child = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (child == 0) {
            dup2(output >= 0 ? output : open("/dev/null", O_WRONLY), STDOUT_FILENO);
            // execv returns only if it failed. _exit then ends the child without running the exit
            // handlers or flushing the buffers it shares with the test program by the fork.
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The child has its own copy. If this one stayed open, a reader of the pipe would never
        // see its end.
        if (output >= 0)
            close(output);
    }

    // Reads the terminal until `text` has come (true) or the tool has closed it; a
    // generous guard against a tool that never writes it.
    bool readUntil(std::string& written, const std::string& text) const
    {
        char buffer[4096];
        // Searches everything received so far, so a text split over two reads is found and one
        // that came earlier returns at once.
        while (written.find(text) == std::string::npos) {
            pollfd ready{terminal, POLLIN, 0};
            // Zero means that nothing came for 300000 ms, five minutes; the wait starts afresh
            // with each read.
            if (poll(&ready, 1, 300'000) == 0)
                return false;
            const ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // Once the child's side is closed, Linux answers a read here with an error (EIO)
            // rather than with 0, so a negative result is the normal end.
            if (got <= 0)
                return false;
            written.append(buffer, size_t(got));
        }
        return true;
    }

    // Reads the rest of what the tool writes there; its exit status.
    int finish(std::string& written)
    {
        readUntil(written, std::string(1, '\0')); // a terminal line never holds one: to the end
        // May be called once per object: it closes the terminal and collects the child. The
        // terminal has been drained before, so the tool cannot hang on a full one while it is
        // waited for.
        close(terminal);
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Runs the tool with stderr on a pseudo-terminal; returns all it wrote there.
std::string onTerminal(const std::vector<std::string>& args, int& status)
{
    OnTerminal running(args);
    std::string written;
    status = running.finish(written);
    return written;
}

TEST_F(Batch, ProgressLineOnATerminalOnly)
{
    if (tool().windows)
        GTEST_SKIP() << "the tool is run on a pseudo-terminal by itself, without the runner prismend.exe needs";
    std::vector<std::string> args = {"apply", "Vignetting"};
    for (int i = 0; i < 3; ++i) {
        writePicture("io/f" + std::to_string(i) + ".png", flat(PixelFormat::Y800, 32, 24, {uint8_t(50 + i)}));
        args.push_back(path("io/f" + std::to_string(i) + ".png"));
    }
    args.insert(args.end(), {"-o", path("results")});
    int status = -1;
    const std::string shown = onTerminal(args, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("prismend: 3/3, "), std::string::npos) << shown;
    // After the first picture the line shows the count, the speed, the time left as minutes and
    // two-digit seconds, and a file name.
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(prismend: 1/3, [0-9.]+ pictures/s, [0-9]+:[0-9]{2} left f0\.png)")))
        << shown;
    // The line is wiped by going back to its start, writing blanks over it and going back once
    // more; nothing may follow.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r +\r$"))) << "the line is gone at the end: " << shown;

    // Repeats the same run with one more argument, so the option alone accounts for the silence.
    args.push_back("--quiet");
    EXPECT_EQ(onTerminal(args, status), "") << "quiet";
    EXPECT_EQ(status, 0);
}

TEST_F(Batch, ProgressLineForASinglePictureThatTakesLong)
{
    if (tool().windows)
        GTEST_SKIP() << "the tool is run on a pseudo-terminal by itself, without the runner prismend.exe needs";
    // Noise, so that the PNG on standard output is far larger than a pipe holds: the tool
    // waits in its write until the line has been seen, however fast the machine.
    Picture noise = prismend::makePicture(PixelFormat::RGB24, 800, 600);
    // A fixed start gives the same noise on every run. The multiplication wraps at 32 bits, and
    // the top byte is taken because the low bits of such a generator repeat after short periods.
    uint32_t state = 12345;
    for (uint8_t& byte : noise.pixels)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    writePicture("io/large.png", noise);
    succeed({"apply", "Vignetting", path("io/large.png"), "-o", path("alone.png")});

    int pipe[2];
    // With O_CLOEXEC the child drops both pipe ends at exec, while the copy that dup2 made as its
    // standard output stays open. Otherwise the tool would hold the read end of its own pipe.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    OnTerminal running({"apply", "Vignetting", path("io/large.png"), "-o", "-"}, pipe[1]);
    std::string shown;
    // Nothing is read from the pipe up to here, which is what keeps the tool waiting in its write.
    const bool seen = running.readUntil(shown, " so far large.png");
    std::string output;
    char buffer[1 << 16];
    // Reads until the tool closes its output, when read returns 0. An interrupted call is repeated
    // and adds nothing.
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
        if (got > 0)
            output.append(buffer, size_t(got));
    close(pipe[0]);
    // Comes after the pipe has been emptied: waiting first would leave the tool stuck in its write
    // and this test waiting for it.
    const int status = running.finish(shown);
    EXPECT_TRUE(seen) << shown;
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(prismend: 0/1, [0-9]+:[0-9]{2} so far large\.png)"))) << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r +\r$"))) << "the line is gone at the end: " << shown;
    EXPECT_EQ(output, readFile(path("alone.png")));
}

TEST_F(Batch, NoClobberLeavesExistingOutputsAlone)
{
    writePicture("io/a.png", flat(PixelFormat::Y800, 16, 12, {90}));
    writePicture("io/b.png", flat(PixelFormat::Y800, 16, 12, {120}));
    fs::create_directory(path("results"));
    // The content is not a picture, so any write to the file would show. It also leaves b.png as
    // the one output still to be made.
    writeFile(path("results/a.png"), "kept");
    const RunResult r = run({"apply", "Vignetting", path("io/a.png"), path("io/b.png"), "-o", path("results"), "-n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "prismend: " + shownIn(path("results"), "a.png") + " exists; left as it is (--no-clobber)\n");
    EXPECT_EQ(readFile(path("results/a.png")), "kept");
    EXPECT_EQ(prismend::readPng(path("results/b.png")).width, 16);
}

} // namespace

namespace {

using namespace hosttest;

// --- Conventions of the command line ------------------------------------------------

TEST_F(Batch, CommandLineConventions)
{
    writePicture("io/a.png", flat(PixelFormat::Y800, 16, 12, {90}));
    const std::string a = path("io/a.png").string();
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("prismend [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Every refusal is compared as a whole message, so a change to the list of commands has to be
    // repeated here. The last case runs the tool without arguments.
    const Case refusals[] = {
        {{"aply", "Vignetting", a, "-o", "x.png"},
         "prismend: unknown command aply (did you mean apply?); the commands are list, apply, settings, chart, sheet, "
         "calibrate\n"},
        {{"apply", "Vignetting", a, "-o", path("x.png"), "--qualty", "3"},
         "prismend: unknown option --qualty of apply (did you mean --quality?)\n"},
        {{"list", "--parms"}, "prismend: unknown option --parms of list (did you mean --params?)\n"},
        {{}, "prismend: a command is required: list, apply, settings, chart, sheet, calibrate\n"},
    };
    for (const Case& c : refusals) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
    // The two calls differ in capitals and in the space of Inner Offset, for the correction's name
    // as well as its parameters, and must still give equal results.
    EXPECT_EQ(succeed({"settings", "vignetting", "-s", "amount=0.5", "-s", "INNEROFFSET=0.2"}),
              succeed({"settings", "Vignetting", "-s", "Amount=0.5", "-s", "Inner Offset=0.2"}))
        << "parameter names in any case";
}

} // namespace
