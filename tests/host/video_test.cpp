// prismend apply on clips: the clips made by the test itself with the ffmpeg tool, the
// results read back with ffprobe and ffmpeg.
#include "host/pictures/picture_files.h"
#include "tests/host/calibration_scenes.h"
#include "tests/host/prismend_fixture.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace hosttest {

namespace {

class Clips : public Prismend {
protected:
    // Runs an FFmpeg program with its log held to errors, so that whatever lands in the result's
    // error text explains a failure.
    RunResult tool(const char* program, const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {program, "-v", "error"};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of `all`, which must not grow or change from here
        // until spawn has returned.
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        // The test's own environment is handed on entry by entry, and the list ends in a null
        // pointer as the exec functions require.
        for (char** entry = environ; *entry; ++entry)
            envp.push_back(*entry);
        envp.push_back(nullptr);
        return spawn(argv, envp, {});
    }

    // With -nostdin the tool cannot stop to wait for input, and with -y it replaces a file left by
    // an earlier round of a loop. The ASSERT leaves this helper alone: the calling test is marked
    // as failed but runs on.
    void ffmpeg(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {"-nostdin", "-y"};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = tool(PRISMEND_FFMPEG, all);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    std::string ffprobe(const std::vector<std::string>& args) const
    {
        const RunResult r = tool(PRISMEND_FFPROBE, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // A stream's properties, one "key=value" a line.
    std::string streamProperties(const fs::path& clip, const std::string& stream, const std::string& keys) const
    {
        return ffprobe({"-select_streams", stream, "-show_entries", "stream=" + keys, "-of", "default=noprint_wrappers=1",
                        clip.string()});
    }

    // Every packet of a stream: timestamps, size and a hash of its bytes.
    std::string packets(const fs::path& clip, const std::string& stream) const
    {
        return ffprobe({"-select_streams", stream, "-show_entries", "packet=pts,dts,duration,size,data_hash",
                        "-show_data_hash", "md5", "-of", "csv", clip.string()});
    }

    // The clip's frames as PNGs in `into`, named 001.png on; `filter` an ffmpeg filter
    // on the way (extractplanes=u: the U planes as grey pictures).
    std::vector<fs::path> framesOf(const fs::path& clip, const fs::path& into, const std::string& filter = "") const
    {
        // Whatever the folder holds afterwards is returned, so each call needs a folder of its
        // own, or frames of another clip would be mixed in.
        fs::create_directories(into);
        std::vector<std::string> args = {"-i", clip.string()};
        if (!filter.empty())
            args.insert(args.end(), {"-vf", filter});
        // The numbering starts at 001 for each clip, so frames of two clips with the same number
        // have the same file name. The tests pair them by it.
        args.push_back((into / "%03d.png").string());
        ffmpeg(args);
        std::vector<fs::path> frames;
        for (const std::string& name : filesIn(into))
            frames.push_back(into / name);
        return frames;
    }
};

// A source of moving colour, and a tone, both `seconds` long.
std::vector<std::string> sources(const std::string& size, double seconds)
{
    // The length comes last, after both inputs, so ffmpeg applies it to the output file named
    // next. At 10 frames a second, 0.5 gives 5 frames and 0.3 gives 3.
    const std::string length = std::to_string(seconds);
    return {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10", "-f", "lavfi", "-i", "sine=frequency=440",
            "-t", length};
}

// Joins argument lists in reading order. A braced list cannot stand as an operand of +, which is
// why the callers spell out the vector type around their literals.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One run of the test: the clip is encoded in pixelFormat, and frameFormat is also compared with
// the format of each frame read back.
struct LosslessCase {
    const char* pixelFormat; // FFV1's
    const char* frameFormat; // the module's, for the message
    std::vector<std::string> filter;
};

class LosslessClips : public Clips, public ::testing::WithParamInterface<LosslessCase> {};

// FFV1 in and out: every frame equals what the picture path makes of the same frame.
TEST_P(LosslessClips, EqualThePicturePathFrameForFrame)
{
    const LosslessCase& c = GetParam();
    const fs::path clip = path("clip.mkv"), out = path("out.mkv");
    // The sound is there to make the clip an ordinary one with two streams; the checks below look
    // at the video.
    ffmpeg(sources("96x64", 0.5) + std::vector<std::string>{"-c:v", "ffv1", "-pix_fmt", c.pixelFormat, "-c:a",
                                                            "pcm_s16le", clip.string()});
    succeed(std::vector<std::string>{"apply"} + c.filter + std::vector<std::string>{"-q", clip.string(), "-o", out.string()});
    EXPECT_EQ(streamProperties(out, "v", "codec_name,pix_fmt"),
              "codec_name=ffv1\npix_fmt=" + std::string(c.pixelFormat) + "\n");

    // The picture path gets the frames of the untouched input clip, all in one run with the same
    // filter settings as the clip had.
    std::vector<std::string> pictures = {"apply"};
    pictures = pictures + c.filter;
    for (const fs::path& frame : framesOf(clip, path("in")))
        pictures.push_back(frame.string());
    succeed(pictures + std::vector<std::string>{"-o", path("pictures").string() + "/"});

    const std::vector<fs::path> frames = framesOf(out, path("frames"));
    // Half a second at 10 frames a second. Without this check a clip with lost frames, or with
    // none, would pass the loop below.
    ASSERT_EQ(frames.size(), 5u) << c.pixelFormat;
    for (const fs::path& frame : frames) {
        const Picture fromClip = prismend::readPicture(frame);
        const Picture fromPicture = prismend::readPicture(path("pictures") / frame.filename());
        // Equal pixels alone would not show that the case ran in the format it is meant to cover,
        // since both sides could have become another one.
        EXPECT_EQ(prismend::formatName(fromClip.format), std::string(c.frameFormat)) << c.pixelFormat;
        EXPECT_TRUE(fromClip.pixels == fromPicture.pixels) << c.pixelFormat << " frame " << frame.filename();
    }
}

// Two kinds of filter: this one moves positions, while Vignetting below changes the samples'
// values. The tests further down use both lists again.
const std::vector<std::string> lens = {"PerspectiveDistortion", "-s", "Strength=-40", "-s", "XOffset=0.1"};
const std::vector<std::string> vignetting = {"Vignetting", "-s", "Amount=0.7"};

// bgr0 occurs with both filters, so the test name joins format and filter, as in
// bgr0_PerspectiveDistortion and bgr0_Vignetting. GoogleTest refuses a suite in which two names
// are equal.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessClips,
                         ::testing::Values(LosslessCase{"bgr0", "RGB24", lens}, LosslessCase{"bgra", "RGB32", lens},
                                           LosslessCase{"gray", "Y800", lens}, LosslessCase{"gray16le", "Y16", lens},
                                           LosslessCase{"bgr0", "RGB24", vignetting}),
                         [](const auto& info) { return std::string(info.param.pixelFormat) + "_" + info.param.filter[0]; });

class PlanarClips : public Clips, public ::testing::WithParamInterface<std::string> {};

// A filter that resamples positions runs a YUV clip plane by plane: each plane of every
// frame is what the picture path makes of that plane as a grey picture, with the plane's
// black (16 for luma, 128 for chroma) at the pixels that it reaches from no source, which
// a white picture shows (Strength -1 leaves the last columns so).
TEST_P(PlanarClips, RunPlaneByPlaneAsGreyPictures)
{
    const std::string format = GetParam();
    const fs::path clip = path("clip.mkv"), out = path("out.mkv");
    // FFV1 loses nothing, so a differing sample further down comes from the filter's path and not
    // from the encoder.
    ffmpeg(sources("96x64", 0.5) + std::vector<std::string>{"-an", "-c:v", "ffv1", "-pix_fmt", format, clip.string()});
    const std::vector<std::string> filter = {"PerspectiveDistortion", "-s", "Strength=-1", "-s", "XOffset=0.3"};
    succeed(std::vector<std::string>{"apply"} + filter + std::vector<std::string>{"-q", clip.string(), "-o", out.string()});
    EXPECT_EQ(streamProperties(out, "v", "pix_fmt"), "pix_fmt=" + format + "\n");

    // Each plane goes through four steps: extract it from the input, filter it as grey pictures,
    // extract it from the filtered clip, and compare the two with the plane's black filled in.
    // Folder names end in the plane's letter to keep the rounds apart.
    for (const auto& [plane, black] : {std::pair{"y", 16}, std::pair{"u", 128}, std::pair{"v", 128}}) {
        const std::string extract = std::string("extractplanes=") + plane;
        std::vector<std::string> pictures = std::vector<std::string>{"apply"} + filter;
        for (const fs::path& frame : framesOf(clip, path(std::string("in_") + plane), extract))
            pictures.push_back(frame.string());
        const fs::path expected = path(std::string("pictures_") + plane);
        succeed(pictures + std::vector<std::string>{"-q", "-o", expected.string() + "/"});

        const std::vector<fs::path> frames = framesOf(out, path(std::string("out_") + plane), extract);
        ASSERT_EQ(frames.size(), 5u) << format << " " << plane;
        // The size is read from an extracted frame because it depends on plane and format: the U
        // plane of a 96 x 64 clip is 48 x 32 in yuv420p and 96 x 64 in yuv444p.
        const prismend::PictureHeader size = prismend::readPictureHeader(frames[0]);
        const fs::path white = path(std::string("white_") + plane + ".png"), reached = path(std::string("reached_") + plane + ".png");
        ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=" + std::to_string(size.width) + "x" + std::to_string(size.height),
                "-frames:v", "1", "-pix_fmt", "gray", white.string()});
        // The white picture acts as a mask: after the same filter at the same size, the pixels
        // that no source reaches are 0 and the others are not.
        succeed(std::vector<std::string>{"apply"} + filter + std::vector<std::string>{"-q", white.string(), "-o", reached.string()});
        const prismend::Picture sourced = prismend::readPicture(reached);
        size_t mismatches = 0, blacks = 0;
        for (const fs::path& frame : frames) {
            const prismend::Picture fromClip = prismend::readPicture(frame);
            const prismend::Picture fromPicture = prismend::readPicture(expected / frame.filename());
            // Both sizes are checked before the loop, which uses one index for all three buffers.
            ASSERT_EQ(fromClip.pixels.size(), fromPicture.pixels.size()) << format << " " << plane;
            ASSERT_EQ(fromClip.pixels.size(), sourced.pixels.size()) << format << " " << plane;
            for (size_t i = 0; i < fromClip.pixels.size(); ++i) {
                const bool unreached = sourced.pixels[i] == 0;
                blacks += unreached;
                // A pixel of the U plane that the mask shows as 0 must hold 128 in the clip,
                // whatever the picture path gave there. Elsewhere the clip must equal the picture
                // path exactly.
                mismatches += fromClip.pixels[i] != (unreached ? black : fromPicture.pixels[i]);
            }
        }
        EXPECT_EQ(mismatches, 0u) << format << " plane " << plane;
        // Shows that the case with black did occur. Had the filter reached every pixel, the
        // comparison would have passed without testing it.
        EXPECT_GT(blacks, 0u) << format << " plane " << plane << ": no pixel without a source";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlanarClips, ::testing::Values("yuv420p", "yuv444p"),
                         [](const auto& info) { return info.param; });

// Frames whose lines are no whole number of swscale's blocks (6 pixels, 22 bytes of
// BGR): the conversions stay inside the frames, and the clip comes out at its size.
TEST_F(Clips, SmallFramesOfOddSizesConvertInsideThem)
{
    for (const char* format : {"yuv420p", "bgr0", "yuv420p10le"})
        for (const char* filter : {"Vignetting", "PerspectiveDistortion"}) {
            // The same two names serve all six rounds, so both ffmpeg and the tool replace the
            // files of the round before.
            const fs::path clip = path("small.mkv"), out = path("small_out.mkv");
            ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=6x6:rate=10", "-t", "0.5", "-pix_fmt", format, "-c:v", "ffv1",
                    clip.string()});
            succeed({"apply", filter, "-q", clip.string(), "-o", out.string()});
            EXPECT_EQ(streamProperties(out, "v", "width,height"), "width=6\nheight=6\n") << format << " " << filter;
        }
}

// A filter of the samples' values takes a YUV clip as RGB frames: a grey clip's chroma
// stays neutral under Vignetting, where gains on the chroma planes would tint it.
TEST_F(Clips, VignettingOfAYuvClipKeepsGreyGrey)
{
    const fs::path clip = path("clip.mkv"), out = path("out.mkv");
    // The first format step drops the colour and the second adds neutral chroma planes, so the
    // input's U samples are all 128 before the filter runs.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10", "-t", "0.3", "-vf", "format=gray,format=yuv420p",
            "-c:v", "ffv1", clip.string()});
    succeed({"apply", "Vignetting", "-s", "Amount=0.7", "-q", clip.string(), "-o", out.string()});
    for (const fs::path& frame : framesOf(out, path("u"), "extractplanes=u")) {
        const prismend::Picture chroma = prismend::readPicture(frame);
        const auto [low, high] = std::minmax_element(chroma.pixels.begin(), chroma.pixels.end());
        // One step either side of 128 is allowed for rounding on the way to RGB and back.
        EXPECT_GE(*low, 127) << frame;
        EXPECT_LE(*high, 129) << frame;
    }
}

// H.264 and AAC in MP4: the sound copied packet for packet, the video's timing, aspect
// and colour kept, the same codec and container.
TEST_F(Clips, KeepSoundTimingAndPropertiesOfTheInput)
{
    const fs::path clip = path("clip.mp4"), out = path("out.mp4");
    // Aspect and colour tags are set explicitly: if the input left them unspecified, an output
    // that lost them would compare equal.
    ffmpeg(sources("128x96", 1) + std::vector<std::string>{"-vf", "setsar=4/3", "-c:v", "libx264", "-preset",
                                                           "ultrafast", "-pix_fmt", "yuv420p", "-color_primaries",
                                                           "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                                           "-color_range", "tv", "-c:a", "aac", clip.string()});
    const RunResult r = run(std::vector<std::string>{"apply"} + lens + std::vector<std::string>{"-q", clip.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The sound and the encoder must not write anything to the error stream either, so messages of
    // the libraries would fail the test here.
    EXPECT_EQ(r.err, "");

    // Compares the timestamps and a hash of the bytes of each packet, so sound that was decoded
    // and encoded again would not pass.
    EXPECT_EQ(packets(out, "a"), packets(clip, "a"));
    const std::string keys = "codec_name,width,height,sample_aspect_ratio,pix_fmt,color_range,color_space,"
                             "color_transfer,color_primaries,r_frame_rate,avg_frame_rate,time_base,nb_frames";
    EXPECT_EQ(streamProperties(out, "v", keys), streamProperties(clip, "v", keys));
    // The video is encoded anew, so its packets may differ in size and content. What has to agree
    // is the time at which each decoded frame is shown.
    const auto timestamps = [&](const fs::path& file) {
        return ffprobe({"-select_streams", "v", "-show_entries", "frame=pts", "-of", "csv", file.string()});
    };
    EXPECT_EQ(timestamps(out), timestamps(clip));
    // ffprobe names the whole family of containers that one reader handles, and its CSV output
    // puts quotes round the name because it contains commas.
    EXPECT_EQ(ffprobe({"-show_entries", "format=format_name", "-of", "csv", out.string()}), "format,\"mov,mp4,m4a,3gp,3g2,mj2\"\n");
}

// Several clips and a picture into a folder: each clip keeps its name and container.
TEST_F(Clips, GoIntoAFolderUnderTheirOwnNames)
{
    ffmpeg(sources("64x48", 0.3) + std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                                            path("a.mp4").string()});
    ffmpeg(sources("64x48", 0.3) + std::vector<std::string>{"-c:v", "ffv1", "-c:a", "flac", path("b.mkv").string()});
    writePicture("c.png", flat(PixelFormat::RGB24, 8, 8, {10, 20, 30}));
    // The output folder does not exist yet and its name has no closing slash; with three inputs it
    // still has to be taken as a folder.
    succeed(std::vector<std::string>{"apply"} + vignetting +
            std::vector<std::string>{"-q", path("a.mp4").string(), path("b.mkv").string(), path("c.png").string(), "-o",
                                     path("out").string()});
    EXPECT_EQ(filesIn(path("out")), (std::vector<std::string>{"a.mp4", "b.mkv", "c.png"}));
    EXPECT_EQ(streamProperties(path("out/b.mkv"), "v", "codec_name"), "codec_name=ffv1\n");
    EXPECT_EQ(packets(path("out/b.mkv"), "a"), packets(path("b.mkv"), "a"));
}

// --quality on x264's rate factor: the higher the quality, the larger the file; 0 is refused.
TEST_F(Clips, QualityRunsOnTheEncodersScale)
{
    const fs::path clip = path("clip.mp4");
    ffmpeg(sources("128x96", 0.5) + std::vector<std::string>{"-an", "-c:v", "libx264", "-preset", "ultrafast", clip.string()});
    std::vector<uintmax_t> sizes;
    for (const char* quality : {"20", "80", "100"}) {
        // A file for each quality, so that the three sizes come from separate encodings of the
        // same input.
        const fs::path out = path(std::string("q") + quality + ".mp4");
        succeed(std::vector<std::string>{"apply"} + vignetting +
                std::vector<std::string>{"-q", "--quality", quality, clip.string(), "-o", out.string()});
        sizes.push_back(fs::file_size(out));
    }
    // Strictly smaller: if the option were ignored, the files would come out alike and the test
    // would fail.
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    EXPECT_NE(run({"apply", "Vignetting", "--quality", "0", clip.string(), "-o", path("x.mp4").string()}).status, 0);
}

// calibrate lens on a filmed board: the frames spread through the clip are the pictures.
TEST_F(Clips, CalibrateLensTakesFramesSpreadThroughAClip)
{
    const cv::Size frame(640, 480);
    const prismend::LensSettings truth{45, 0.1, -0.05};
    const scenes::BoardPose poses[] = {{{320, 240}, 50, 0.02}, {{250, 185}, 36, 0.25}, {{395, 300}, 36, -0.2}};
    // Each pose held for two frames: the middle of each third of the clip is one of each.
    for (size_t i = 0; i < 2 * std::size(poses); ++i)
        writePicture("view" + std::to_string(i) + ".png",
                     scenes::boardThroughFilterModel(frame, prismend::BoardSize{}, poses[i / 2], truth, {0.8, 2.0, i / 2 + 1}));
    const fs::path clip = path("board.mkv");
    // ffmpeg reads view0.png to view5.png in the order of their numbers, giving a clip of six
    // frames that lasts three seconds.
    ffmpeg({"-framerate", "2", "-i", path("view%d.png").string(), "-c:v", "ffv1", "-pix_fmt", "bgr0", clip.string()});

    const RunResult r = run({"calibrate", "lens", clip.string(), "--frames", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Frames are counted from 1 in the messages. The thirds of the clip are frames 1-2, 3-4 and
    // 5-6, and the second of each pair is taken, so every pose is seen once.
    for (const char* name : {"board.mkv frame 2", "board.mkv frame 4", "board.mkv frame 6"})
        EXPECT_NE(r.err.find(name), std::string::npos) << name << "\n" << r.err; // the figures, without -o
    // The true offset is 0.1 and the estimate falls just short of it. The text is matched as far
    // as 0.09, so the digits after that are free.
    EXPECT_NE(r.err.find("Strength 45, XOffset 0.09"), std::string::npos) << r.err;
}

// An FFV1 clip with slice checksums, whose `n`th video packet has bytes overwritten.
void damagePacket(const fs::path& clip, const std::string& probed, int n)
{
    std::istringstream lines(probed);
    std::string line;
    // `n` counts from 0: the loop reads n + 1 lines and keeps the last, so 5 picks the sixth
    // packet.
    for (int i = 0; i <= n; ++i)
        std::getline(lines, line);
    // A line has the form packet,size,pos. For "packet,1200,5000" the size is 1200 and the
    // position 5000, and the bytes are written at 5600.
    const size_t comma = line.find(','), second = line.find(',', comma + 1);
    const long size = std::stol(line.substr(comma + 1, second - comma - 1));
    const long pos = std::stol(line.substr(second + 1));
    // Opened for reading and writing so that the file is not emptied. The bytes are overwritten in
    // place, which leaves its length and everything after them where it was.
    std::fstream file(clip, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(pos + size / 2);
    file.write("\x55\xAA\x55\xAA\x55\xAA\x55\xAA", 8);
}

// Replaces the first occurrence and no other. The caller passes texts of equal length: a longer or
// shorter one would shift the rest of the file and upset the sizes that the container records.
void replaceBytes(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string bytes = readFile(file);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    writeFile(file, bytes);
}

// The name does more than label the case: the test picks by it how the input is made.
struct RefusedCase {
    const char* name;
    const char* output;  // in the folder "out"
    const char* message; // part of it
};

class RefusedClips : public Clips, public ::testing::WithParamInterface<RefusedCase> {};

// Each refused with a message and status 2, leaving nothing in the output folder.
TEST_P(RefusedClips, SayWhyAndLeaveNothing)
{
    const RefusedCase& c = GetParam();
    const std::string name = c.name;
    fs::path input = path("clip.mkv");
    if (name == "no_video") {
        input = path("sound.mka");
        // A file with one sound stream, which FFmpeg can open and read, so the refusal has to come
        // from the absence of video.
        ffmpeg({"-f", "lavfi", "-i", "sine", "-t", "0.5", input.string()});
    } else if (name == "unknown_codec") {
        ffmpeg(sources("64x48", 0.3) + std::vector<std::string>{"-c:v", "ffv1", input.string()});
        replaceBytes(input, "FFV1", "XYZW"); // the FourCC
    } else if (name == "damaged_packet") {
        // The slice checksums let the decoder notice the change; without them the damaged frame
        // could decode to wrong pixels unremarked. One second gives ten packets, and the sixth is
        // damaged.
        ffmpeg(sources("64x48", 1) + std::vector<std::string>{"-an", "-c:v", "ffv1", "-slicecrc", "1", input.string()});
        damagePacket(input, ffprobe({"-select_streams", "v", "-show_entries", "packet=size,pos", "-of", "csv", input.string()}), 5);
    } else if (name == "size_change") {
        // MPEG transport streams can be joined by putting their bytes one after the other, which
        // gives a single clip of five frames at 64 x 48 followed by five at 96 x 64.
        input = path("clip.ts");
        std::string joined;
        for (const char* size : {"64x48", "96x64"}) {
            ffmpeg(sources(size, 0.5) + std::vector<std::string>{"-an", "-c:v", "libx264", "-preset", "ultrafast",
                                                                 path(std::string(size) + ".ts").string()});
            joined += readFile(path(std::string(size) + ".ts"));
        }
        writeFile(input, joined);
    } else {
        // The input of the remaining case is a good clip; what is refused is the extension of the
        // output.
        ffmpeg(sources("64x48", 0.3) + std::vector<std::string>{"-c:v", "ffv1", input.string()});
    }
    // The folder is made beforehand, so the check that it is empty at the end looks at a folder
    // that exists, whatever stage the run reached.
    fs::create_directories(path("out"));
    const RunResult r = run(std::vector<std::string>{"apply"} + vignetting +
                            std::vector<std::string>{"-q", input.string(), "-o", (path("out") / c.output).string()});
    EXPECT_EQ(r.status, 2) << name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << name << ": " << r.err;
    // One line break means one message: the libraries' own reports must not appear beside it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    EXPECT_TRUE(filesIn(path("out")).empty()) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RefusedClips,
    ::testing::Values(RefusedCase{"no_video", "out.mkv", "sound.mka: it has no video stream"},
                      RefusedCase{"unknown_codec", "out.mkv", "FFmpeg's libraries cannot decode"},
                      RefusedCase{"damaged_packet", "out.mkv", "clip.mkv: it is damaged at video frame"},
                      RefusedCase{"size_change", "out.ts", "its frame size changes"},
                      RefusedCase{"no_container", "out.xyz", "its extension (.xyz) names no container"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- FFmpeg's libraries, loaded when an input may be a clip ----------------------------

struct LoadingCase {
    // The name "text" also decides the exit status that the test expects.
    const char* name;
    std::vector<std::string> inputs; // made by the test: pictures by their extension, .mkv a clip, .txt text
    bool loaded;                     // whether the clips' library is loaded
};

class ClipLibraryLoading : public Clips, public ::testing::WithParamInterface<LoadingCase> {};

// The loader's own account (LD_DEBUG) of the files it maps.
TEST_P(ClipLibraryLoading, OnlyWhenAnInputIsNoPicture)
{
    const LoadingCase& c = GetParam();
    std::vector<std::string> args = {"apply", "Vignetting", "-q"};
    // The order of the inputs is kept on the command line, and in the mixed cases a picture comes
    // first, so the decision cannot rest on the first input alone.
    for (const std::string& name : c.inputs) {
        const fs::path input = path(name);
        if (name.ends_with(".mkv"))
            ffmpeg(sources("64x48", 0.3) + std::vector<std::string>{"-an", "-c:v", "ffv1", input.string()});
        else if (name.ends_with(".txt"))
            writeFile(input, "no picture\n");
        else
            prismend::writePicture(input, flat(PixelFormat::RGB24, 8, 8, {10, 20, 30}));
        args.push_back(input.string());
    }
    args.insert(args.end(), {"-o", path("out").string()});
    // With this variable set, glibc's loader writes a line to the error stream for each file it
    // handles. The result's error text therefore holds these lines along with the tool's own.
    const RunResult r = run(args, {"LD_DEBUG=files"});
    // The std::string makes this a comparison of the characters; two const char pointers would be
    // compared by address.
    EXPECT_EQ(r.status, c.name == std::string("text") ? 2 : 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("libprismend_clips") != std::string::npos, c.loaded) << c.name << ": " << r.err;
    // Looked for separately, so that libavcodec coming in by another way than the clips' library
    // would be noticed too.
    EXPECT_EQ(r.err.find("libavcodec") != std::string::npos, c.loaded) << c.name;
}

// The text file also loads the library: since it is no known picture it may be a clip, and it is
// refused with status 2 after that.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ClipLibraryLoading,
    ::testing::Values(LoadingCase{"pictures", {"a.png", "b.jpg", "c.tif"}, false},
                      LoadingCase{"clip_among_pictures", {"a.png", "clip.mkv"}, true},
                      LoadingCase{"text", {"a.png", "note.txt"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A tool without its clips' library still runs pictures, and refuses a clip with the reason.
TEST_F(Clips, WithoutTheLibraryPicturesRunAndClipsAreRefused)
{
    fs::create_directories(path("tool"));
    const fs::path copy = path("tool/prismend");
    // The tool is copied alone into a new folder. The message checked below shows that it looks
    // for the clips' library beside itself, where there is none.
    fs::copy_file(hosttest::tool().file, copy);
    // The module is not beside the copy either, so its full path in the original's folder is
    // passed; otherwise the picture could not be filtered.
    const std::string module = (fs::path(hosttest::tool().file).parent_path() / "Prismend.so").string();
    const auto runCopy = [&](const fs::path& input, const fs::path& output) {
        std::vector<std::string> all = {copy.string(), "apply", "Vignetting", "--module", module, input.string(),
                                        "-o", output.string()};
        std::vector<std::string> environment = sanitizerMemoryCap();
        for (char** entry = environ; *entry; ++entry)
            environment.push_back(*entry);
        // The pointers are gathered once both lists are complete, because adding a string could
        // move the ones already there.
        std::vector<char*> argv, envp;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        return spawn(argv, envp, {});
    };
    writePicture("a.png", flat(PixelFormat::RGB24, 8, 8, {10, 20, 30}));
    const RunResult picture = runCopy(path("a.png"), path("a_out.png"));
    EXPECT_EQ(picture.status, 0) << picture.err;
    EXPECT_EQ(prismend::readPicture(path("a_out.png")).width, 8);

    ffmpeg(sources("64x48", 0.3) + std::vector<std::string>{"-an", "-c:v", "ffv1", path("clip.mkv").string()});
    const RunResult clip = runCopy(path("clip.mkv"), path("clip_out.mkv"));
    EXPECT_EQ(clip.status, 2) << clip.err;
    // The text stops at the colon, after which the loader's own reason follows; that wording
    // depends on the system, so it is not compared.
    const std::string reason = "prismend: cannot read " + path("clip.mkv").string() + ": " +
                               path("tool/libprismend_clips.so").string() + ", which reads clips, cannot be loaded: ";
    EXPECT_EQ(startOf(clip.err, reason), reason) << clip.err;
    EXPECT_EQ(std::count(clip.err.begin(), clip.err.end(), '\n'), 1) << clip.err;
    EXPECT_FALSE(fs::exists(path("clip_out.mkv")));
}

// An interrupt while a clip is written: the temporary, made by the clips' library, is in
// the tool's table of temporaries and removed by its handler.
TEST_F(Clips, InterruptWhileWritingLeavesNoTemporary)
{
    const fs::path clip = path("long.mkv");
    // Thirty seconds are 300 frames of 640 x 480, enough work for the temporary to be seen before
    // the run ends.
    ffmpeg(sources("640x480", 30) + std::vector<std::string>{"-an", "-c:v", "ffv1", clip.string()});
    fs::create_directories(path("out"));
    const auto temporaryIn = [&](const fs::path& where) {
        for (const std::string& name : filesIn(where))
            if (name.rfind(".prismend-", 0) == 0)
                return true;
        return false;
    };
    // Set in the callback below, which runs while the child is alive, and read after the run to
    // tell whether the signal was sent at all.
    bool interrupted = false;
    const RunResult r = run({"apply", "Vignetting", "-q", clip.string(), "-o", path("out/long.mkv").string()}, {},
                            [&](pid_t child) {
                                // Until the temporary is there or the run has ended.
                                const auto running = [&] {
                                    // WNOWAIT leaves an ended child to be collected by the code
                                    // that started it. With WNOHANG, waitid returns 0 for a child
                                    // still running and leaves si_pid at 0, which is why the
                                    // structure starts out zeroed.
                                    siginfo_t info{};
                                    return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                           info.si_pid == 0;
                                };
                                // Looks every 10 milliseconds. The second condition ends the loop
                                // when the run finishes or fails before a temporary has been seen.
                                while (!temporaryIn(path("out")) && running())
                                    usleep(10000);
                                // Looked for again because the loop may have ended with the run,
                                // when there is nothing left to interrupt.
                                if (temporaryIn(path("out")))
                                    interrupted = kill(child, SIGINT) == 0;
                            });
    // A run that was too quick proves nothing about interrupts, so the test is skipped and not
    // counted as failed.
    if (!interrupted)
        GTEST_SKIP() << "the run ended before its temporary was seen: " << r.err;
    // 130, by the shells' convention of 128 plus the signal's number for a program ended by a
    // signal.
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_TRUE(filesIn(path("out")).empty()) << "no temporary left";
}

} // namespace

} // namespace hosttest
