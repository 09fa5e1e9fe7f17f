// Vignetting at 1920 x 1080 and 3840 x 2160, each beside its reference in the same run:
// - the kernels against their floor, a pass that moves the frame and the 4 bytes of
//   gain per pixel, on one thread and on the module's pool of all cores, and the
//   vector forms against the scalar ones;
// - the gain map build against cv::initUndistortRectifyMap, one thread each and
//   all cores (OpenCV's default threads);
// - small frames split or kept on one thread;
// - narrow tall frames beside a square one of as many pixels;
// - a parameter write through the public interface and the next frame.
// Every buffer set rotates among copies that do not fit in the cache together.
// Ratios are the reference's time over ours: above 1, ours is faster.
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "contract/parameter_ctrl.h"
#include "filters/vignetting/gain_kernels.h"
#include "filters/vignetting/gain_map.h"
#include "filters/vignetting/vignetting.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef PRISMEND_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

using namespace bench;

namespace {

using namespace vignetting;
using Kernel = GainKernel;

// The kernels share one signature, which lets benchForm call one through a pointer. The name goes
// into the benchmark names, so printRatios has to build the same string to find a result.
struct Format {
    const char* name;
    uint32_t formatCode;
    int32_t pixelBytes;
    Kernel scalarForm;
    Kernel vectorForm;
};
// registerAll picks rows by position: 0 and 3 for the small frames, 0 and 1 for the narrow ones.
// printRatios spells out the matching names (Y800, RGB32, Y16), so reordering the rows would leave
// some of those ratios at 0.00.
const Format formats[] = {
    {"Y800", FORMAT_Y800, 1, scalar::applyGainY800, sse41::applyGainY800},
    {"Y16", FORMAT_Y16, 2, scalar::applyGainY16, sse41::applyGainY16},
    {"RGB24", FORMAT_RGB24, 3, scalar::applyGainRGB24, sse41::applyGainRGB24},
    {"RGB32", FORMAT_RGB32, 4, scalar::applyGainRGB32, sse41::applyGainRGB32},
};

// The buffers of one pass over a frame. The views hold raw pointers into this object's own
// vectors, so a copied set would still point at the buffers of the set it came from; gainSets
// keeps the sets behind unique_ptr and does not copy them.
struct GainSet {
    GainSet(const Format& f, FrameSize s, uint32_t seed)
            : source(s.pixels() * size_t(f.pixelBytes)), destination(source.size()), map(s.pixels())
    {
        // The bytes are the same on every run, and a seed one higher shifts the sequence by one
        // byte: seed 1 starts with 187, 119 and seed 2 starts with 119.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t((i + seed) * 2654435761u >> 13);
        computeGainMap(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, s.width, s.height, map.data());
        // The views are set once the vectors have their final size, since a later resize could
        // leave the pointers dangling. The stride has no padding, which matches the size
        // allocated: 1920 * 3 = 5760 bytes for an RGB24 row.
        sourceView = ImageView{f.formatCode, s.width, s.height, s.width * f.pixelBytes, source.data()};
        destinationView = ImageView{f.formatCode, s.width, s.height, s.width * f.pixelBytes, destination.data()};
    }
    // Counts the source read, the destination written and the gains read. RGB32 at 1920 x 1080
    // gives 2,073,600 pixels * (4 + 4 + 4) = 24,883,200 bytes. The same figure decides the number
    // of copies and the reported throughput.
    size_t bytesMoved() const { return source.size() + destination.size() + 4 * map.size(); }
    // The order of declaration matters: members are initialised in this order, and the constructor
    // sizes destination from source.size(), so source has to come first.
    std::vector<uint8_t> source, destination;
    std::vector<int32_t> map;
    ImageView sourceView, destinationView;
};

// The first set is built before the count is known, because freshCopies needs its size in bytes.
// At least one set comes back even if freshCopies returns 1 or less, so callers can use sets[0]
// and take a remainder by sets.size().
std::vector<std::unique_ptr<GainSet>> gainSets(const Format& f, FrameSize s)
{
    std::vector<std::unique_ptr<GainSet>> sets;
    sets.push_back(std::make_unique<GainSet>(f, s, 1));
    for (int k = 1, copies = freshCopies(sets[0]->bytesMoved()); k < copies; ++k)
        sets.push_back(std::make_unique<GainSet>(f, s, uint32_t(k + 1)));
    return sets;
}

// The transform's kernel dispatch, in bands on the pool.
void benchGain(benchmark::State& state, const Format& f, FrameSize s, unsigned threads, size_t minSplitPixels)
{
    // Built before the timed loop, so allocating and filling the buffers is not measured.
    auto sets = gainSets(f, s);
    size_t k = 0;
    for (auto _ : state) {
        const GainSet& set = *sets[k++ % sets.size()];
        // Each band gets the views and the map pointer of the whole frame; rows alone tells it
        // which part is its own. The split threshold is a parameter so that the small-frame runs
        // can pass 1 in place of the module's own limit.
        onThreads(threads, s, minSplitPixels,
                  [&](RowRange rows) { applyGainMap(set.destinationView, set.sourceView, set.map.data(), rows); });
        // Makes the compiler treat memory as read here, so it cannot drop the pixel writes as
        // unused.
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), s.pixels());
}

// Runs one kernel over the whole frame on the calling thread, past both applyGainMap and the pool.
// That is why printRatios compares it with the one-thread gain result and not with the one on all
// cores.
void benchForm(benchmark::State& state, const Format& f, FrameSize s, Kernel kernel)
{
    auto sets = gainSets(f, s);
    size_t k = 0;
    for (auto _ : state) {
        GainSet& set = *sets[k++ % sets.size()];
        kernel(set.source.data(), set.destination.data(), s.width, s.height, s.width * f.pixelBytes, set.map.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), s.pixels());
}

// Takes the same buffers, thread count and split threshold as the full-size gain runs, so the
// ratio between the two shows what the gain work costs beyond moving the bytes.
void benchFloor(benchmark::State& state, const Format& f, FrameSize s, unsigned threads)
{
    auto sets = gainSets(f, s);
    size_t k = 0;
    for (auto _ : state) {
        GainSet& set = *sets[k++ % sets.size()];
        onThreads(threads, s, row_splits::gains.minPixels, [&](RowRange rows) {
            // floorRows is given row lengths in bytes, so the gains are passed as bytes too: a
            // 1920-pixel RGB24 row is 5760 bytes of pixels and 7680 bytes of gain.
            floorRows(set.source.data(), set.destination.data(), size_t(s.width) * size_t(f.pixelBytes),
                      reinterpret_cast<const uint8_t*>(set.map.data()), size_t(s.width) * 4, rows);
        });
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), s.pixels());
}

// Times the building of the map alone. No pixels are touched, so the throughput counts just the 4
// bytes written per pixel.
void benchGainMap(benchmark::State& state, FrameSize s, unsigned threads, size_t minSplitPixels)
{
    std::vector<int32_t> map(s.pixels());
    // Called ahead of the loop so that any work done by a first call stays out of the timed
    // passes.
    exponentTable();
    for (auto _ : state) {
        onThreads(threads, s, minSplitPixels, [&](RowRange rows) {
            computeGainMap(0.5f, 1.0f, 1.0f, 0.2f, 0.1f, s.width, s.height, map.data(), rows);
        });
        benchmark::ClobberMemory();
    }
    setBytes(state, 4 * map.size(), s.pixels());
}

// Amount written through IParameterCtrl before every frame (alternating), or never.
void benchSlider(benchmark::State& state, FrameSize s, bool write)
{
    auto* filter = new Vignetting;
    void* face = nullptr;
    // The parameter is written through the interface a client would ask for, so the timing
    // includes that path. The reference taken from it is used only before the Release below.
    filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face);
    auto& params = *static_cast<Tarnix::IParameterCtrl*>(face);
    const size_t frameBytes = s.pixels() * 4;
    std::vector<ombrel::HostFrameBuffer> sources, destinations;
    // The size passed is 12 bytes per pixel: a source and a destination of 4 bytes each, plus 4
    // for the gain map.
    for (int k = 0, copies = freshCopies(2 * frameBytes + 4 * s.pixels()); k < copies; ++k) {
        sources.push_back(ombrel::HostFrameBuffer::make(media::RGB32, s.width, s.height));
        for (size_t i = 0; i < frameBytes; ++i)
            sources.back().bytes()[i] = uint8_t((i + k) * 2654435761u >> 13);
        destinations.push_back(ombrel::HostFrameBuffer::make(media::RGB32, s.width, s.height));
    }
    VARIANT value;
    VariantInit(&value);
    // The type tag is set once; the loop then changes just the float inside.
    V_VT(&value) = VT_R4;
    // One frame goes through untimed, so the work of a first frame does not count against either
    // the writing or the steady run.
    filter->TransformFrame(&sources[0], &destinations[0]);
    size_t k = 0;
    for (auto _ : state) {
        if (write) {
            // Gives 0.7 for even k and 0.6 for odd k. k moves on only after the write, so no write
            // in the loop repeats the value before it, and each one is a real change.
            V_R4(&value) = (k & 1) ? 0.6f : 0.7f;
            // A u"" literal has 16-bit units on every platform, while L"" follows the size of
            // wchar_t. The cast relies on WCHAR being 16 bits wide.
            params.setParameter(reinterpret_cast<const WCHAR*>(u"Amount"), &value);
        }
        const size_t i = k++ % sources.size();
        filter->TransformFrame(&sources[i], &destinations[i]);
        benchmark::ClobberMemory();
    }
    filter->Release();
    setBytes(state, 2 * frameBytes + 4 * s.pixels(), s.pixels());
}

#ifdef PRISMEND_HAVE_OPENCV
// Has to be read in main before any benchmark runs: benchUndistortMap changes OpenCV's thread
// count, and after a one-thread run cv::getNumThreads would no longer give the default.
int cvDefaultThreads = 0;

void benchUndistortMap(benchmark::State& state, FrameSize s, unsigned threads)
{
    // The setting is global to OpenCV and outlasts the benchmark, so each run sets it again. A
    // thread count other than 1 selects the saved default, not that number.
    cv::setNumThreads(threads == 1 ? 1 : cvDefaultThreads);
    // A focal length of 1000 pixels with the centre in the middle of the frame: (960, 540) at 1920
    // x 1080.
    const cv::Matx33d camera(1000.0, 0.0, s.width / 2.0, 0.0, 1000.0, s.height / 2.0, 0.0, 0.0, 1.0);
    const cv::Matx<double, 1, 5> distortion(-0.2, 0.05, 0.001, -0.001, 0.0);
    // Kept outside the loop so that the maps are allocated on the first pass and reused
    // afterwards, as their size and type do not change.
    cv::Mat map1, map2;
    for (auto _ : state) {
        cv::initUndistortRectifyMap(camera, distortion, cv::noArray(), camera, cv::Size(s.width, s.height), CV_16SC2,
                                    map1, map2);
        benchmark::ClobberMemory();
    }
    // CV_16SC2 gives a pair of 16-bit coordinates in map1 and a 16-bit interpolation index in
    // map2, so this comes to 6 bytes per pixel against 4 for our map.
    setBytes(state, map1.total() * map1.elemSize() + map2.total() * map2.elemSize(), s.pixels());
}
#endif

const FrameSize smallSizes[] = {{160, 120}, {240, 180}, {320, 240}, {640, 480}, {960, 540}, {1280, 720}};

// As many pixels as 1024 x 1024, in rows of one to four pixels.
const FrameSize square{1024, 1024};
// registerAll lists these by index while printRatios loops over the array, so a size added here
// must be added there too or its ratio prints as 0.00.
const FrameSize narrowSizes[] = {{1, 1 << 20}, {2, 1 << 19}, {4, 1 << 18}};

std::string threadsName(unsigned threads) { return threads == 1 ? "1t" : "all"; }

// The benchmark names built here are the only link to printRatios. A name changed on one side
// alone raises no error; the ratio just becomes 0.00.
void registerAll()
{
    const unsigned all = allCoreThreads();
    const auto ms = benchmark::kMillisecond;
    for (const FrameSize& s : frameSizes) {
        for (unsigned threads : {1u, all}) {
            const std::string t = threadsName(threads);
            for (const Format& f : formats) {
                const std::string suffix = std::string(f.name) + "/" + s.name();
                benchmark::RegisterBenchmark(("gain/" + t + "/" + suffix).c_str(), benchGain, f, s, threads,
                                             row_splits::gains.minPixels)
                    ->Unit(ms)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("floor/" + t + "/" + suffix).c_str(), benchFloor, f, s, threads)
                    ->Unit(ms)
                    ->UseRealTime();
            }
            benchmark::RegisterBenchmark(("gainmap/" + t + "/" + s.name()).c_str(), benchGainMap, s, threads,
                                         row_splits::gainMap.minPixels)
                ->Unit(ms)
                ->UseRealTime();
#ifdef PRISMEND_HAVE_OPENCV
            benchmark::RegisterBenchmark(("cv::initUndistortRectifyMap/" + t + "/" + s.name()).c_str(),
                                         benchUndistortMap, s, threads)
                ->Unit(ms)
                ->UseRealTime();
#endif
        }
        for (const Format& f : formats)
            benchmark::RegisterBenchmark(("gain/scalar/" + std::string(f.name) + "/" + s.name()).c_str(), benchForm, f,
                                         s, f.scalarForm)
                ->Unit(ms)
                ->UseRealTime();
    }
    // The threshold of 1 pixel asks for a split even on the smallest frame, so that the pairs show
    // from which size splitting pays off.
    for (const FrameSize& s : smallSizes)
        for (unsigned threads : {1u, all}) {
            const std::string how = threads == 1 ? "/1t" : "/split";
            for (const Format* f : {&formats[0], &formats[3]})
                benchmark::RegisterBenchmark(("small/gain/" + std::string(f->name) + "/" + s.name() + how).c_str(),
                                             benchGain, *f, s, threads, size_t(1))
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            benchmark::RegisterBenchmark(("small/gainmap/" + s.name() + how).c_str(), benchGainMap, s, threads,
                                         size_t(1))
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    // The square frame is the reference for the narrow ones; with equal pixel counts, the ratio of
    // times is also the ratio of speeds per pixel.
    for (const FrameSize& s : {square, narrowSizes[0], narrowSizes[1], narrowSizes[2]})
        for (unsigned threads : {1u, all}) {
            const std::string t = threadsName(threads);
            for (const Format* f : {&formats[0], &formats[1]})
                benchmark::RegisterBenchmark(("narrow/gain/" + t + "/" + f->name + "/" + s.name()).c_str(), benchGain,
                                             *f, s, threads, row_splits::gains.minPixels)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            benchmark::RegisterBenchmark(("narrow/gainmap/" + t + "/" + s.name()).c_str(), benchGainMap, s, threads,
                                         row_splits::gainMap.minPixels)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    for (const FrameSize& s : frameSizes) {
        benchmark::RegisterBenchmark(("slider/write/" + s.name()).c_str(), benchSlider, s, true)
            ->Unit(ms)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("slider/steady/" + s.name()).c_str(), benchSlider, s, false)
            ->Unit(ms)
            ->UseRealTime();
    }
}

// Needs the finished run, since it looks up each time by name in the reporter. Results that were
// filtered out on the command line, or that need OpenCV in a build without it, show as 0.00.
void printRatios(const RatioReporter& r)
{
    const unsigned all = allCoreThreads();
    std::printf("\nRatios: time of the reference / time of ours (above 1: ours is faster), one run.\n"
                "Floor: moving the frame and 4 bytes of gain per pixel (1.00: ours at the floor).\n"
                "Threads: 1t one on each side; all %u of the module's pool, OpenCV %d (its default).\n",
                all,
#ifdef PRISMEND_HAVE_OPENCV
                cvDefaultThreads
#else
                0
#endif
    );
    std::printf("\n  %-6s %-10s %-4s %8s %8s %9s\n", "format", "size", "thr", "floor", "scalar", "ours fps");
    for (const FrameSize& s : frameSizes)
        for (unsigned threads : {1u, all})
            for (const Format& f : formats) {
                const std::string t = threadsName(threads), suffix = std::string(f.name) + "/" + s.name();
                const std::string ours = "gain/" + t + "/" + suffix;
                // The scalar column is filled on the one-thread rows only and is 0.00 on the
                // others. Frames per second is the inverse of the seconds: 0.004 s gives 250.
                std::printf("  %-6s %-10s %-4s %8.2f %8.2f %9.0f\n", f.name, s.name().c_str(), t.c_str(),
                            ratio(r, "floor/" + t + "/" + suffix, ours),
                            threads == 1 ? ratio(r, "gain/scalar/" + suffix, ours) : 0.0,
                            r.of(ours) > 0 ? 1.0 / r.of(ours) : 0.0);
            }
    std::printf("\n  gain map   %-4s %28s %9s\n", "thr", "cv::initUndistortRectifyMap", "ours ms");
    for (const FrameSize& s : frameSizes)
        for (unsigned threads : {1u, all}) {
            const std::string t = threadsName(threads), ours = "gainmap/" + t + "/" + s.name();
            std::printf("  %-10s %-4s %28.2f %9.2f\n", s.name().c_str(), t.c_str(),
                        ratio(r, "cv::initUndistortRectifyMap/" + t + "/" + s.name(), ours), 1e3 * r.of(ours));
        }
    std::printf("\n  small frames: time on the calling thread / time split into bands on %u threads\n", all);
    for (const char* what : {"gain/Y800", "gain/RGB32", "gainmap"}) {
        std::printf("  %-11s", what);
        // The one-thread time is the reference here, so a value above 1 means that splitting wins:
        // 30 us against 20 us prints 1.50.
        for (const FrameSize& s : smallSizes)
            std::printf("  %s: %5.2f", s.name().c_str(),
                        ratio(r, "small/" + std::string(what) + "/" + s.name() + "/1t",
                              "small/" + std::string(what) + "/" + s.name() + "/split"));
        std::printf("\n");
    }
    std::printf("\n  narrow frames: time of %s / time of the narrow frame (1.00: as fast per pixel)\n",
                square.name().c_str());
    for (unsigned threads : {1u, all})
        for (const char* what : {"gain/%s/Y800", "gain/%s/Y16", "gainmap/%s"}) {
            char name[32];
            std::snprintf(name, sizeof name, what, threadsName(threads).c_str());
            std::printf("  %-14s", name);
            for (const FrameSize& s : narrowSizes)
                std::printf("  %s: %5.2f", s.name().c_str(),
                            ratio(r, "narrow/" + std::string(name) + "/" + square.name(),
                                  "narrow/" + std::string(name) + "/" + s.name()));
            std::printf("\n");
        }
    std::printf("\n  slider (RGB32, Amount written through IParameterCtrl, then TransformFrame; all cores)\n");
    for (const FrameSize& s : frameSizes) {
        // The steady run is the reference, so 1.00 means a write before each frame costs nothing
        // measurable, and 0.50 means that it doubles the time.
        const std::string ours = "slider/write/" + s.name();
        std::printf("  %-10s  vs no write %5.2f   %5.1f ms, %4.0f fps\n", s.name().c_str(),
                    ratio(r, "slider/steady/" + s.name(), ours), 1e3 * r.of(ours),
                    r.of(ours) > 0 ? 1.0 / r.of(ours) : 0.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
#ifdef PRISMEND_HAVE_OPENCV
    cvDefaultThreads = cv::getNumThreads();
#endif
    registerAll();
    // Takes the benchmark flags it knows out of argv; whatever is left makes the next check stop
    // the program before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // Passing the reporter replaces the default console one. It still prints the usual table, and
    // keeps the seconds that printRatios reads next.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
