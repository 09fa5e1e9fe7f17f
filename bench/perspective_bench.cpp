// Perspective remap and map builds at 1920 x 1080 and 3840 x 2160, each beside its
// reference in the same run:
// - one thread: the kernels against cv::remap with one OpenCV thread (INTER_LINEAR,
//   fixed-point maps of the same source positions) and against the floor, a pass
//   that moves the frame and the 16 bytes of map per pixel; the builders against
//   cv::initUndistortRectifyMap with one thread;
// - all cores: the same on the module's pool against OpenCV's default threads;
// - the AVX2 kernel forms against the SSSE3 ones, called directly on one thread;
// - the pool size (4K), and small frames split or kept on one thread;
// - a parameter write through the public interface and the next frame, which
//   rebuilds the map (a user dragging the Strength slider).
// Every buffer set rotates among copies that do not fit in the cache together.
// Ratios are the reference's time over ours: above 1, ours is faster.
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "contract/parameter_ctrl.h"
#include "filters/perspective/perspective_distortion.h"
#include "filters/perspective/remap_kernels.h"
#include "filters/perspective/remap_maps.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if PRISMEND_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace perspective;
#endif

using namespace bench;
using namespace perspective;

namespace {

// Registers remap, map-build and parameter-write benchmarks under composed names, runs them, and
// prints tables of ratios looked up by the same names. mapsFor keeps one pair of tables per frame
// size; RemapSet copies them next to random pixels, and CvMaps converts them so that OpenCV
// samples the same positions. The remap benchmarks walk through their sets in turn, one per
// iteration. registerAll and printRatios build each name from the same parts, so a change in one
// must be made in the other.
struct Format {
    const char* name;
    uint32_t formatCode;
    GUID subtype;
    int channels;
    bool sixteenBit;
};
// The order matters: kernelPairs, rgb32 and the small-frame benchmarks pick entries by index.
const Format formats[] = {
    {"Y800", FORMAT_Y800, media::Y800, 1, false},
    {"Y16", FORMAT_Y16, media::Y16, 1, true},
    {"RGB24", FORMAT_RGB24, media::RGB24, 3, false},
    {"RGB32", FORMAT_RGB32, media::RGB32, 4, false},
};
const Format& rgb32 = formats[3];

// With 8 bytes of coordinates and 8 of weights, a 3840 x 2160 frame has 132,710,400 bytes of map,
// four times its RGB32 pixels.
constexpr size_t mapBytesPerPixel = sizeof(RemapCoord) + sizeof(RemapWeights);

// Strength 64, centred: the arctangent model as the filter runs it by default.
struct Maps {
    // The tables get their full size first, since the builder writes through bare pointers and
    // cannot make them grow.
    explicit Maps(FrameSize size) : coords(size.pixels()), weights(size.pixels())
    {
        buildArctanMap(size.width, size.height, arctanFactor(64), 0, 0, coords.data(), weights.data());
    }
    std::vector<RemapCoord> coords;
    std::vector<RemapWeights> weights;
};

const Maps& mapsFor(FrameSize size)
{
    // Built on first use for each size and kept until the program ends. The cache holds pointers
    // and drops no entry, so a reference handed out stays valid when other sizes are added.
    // Nothing locks it, so two threads must not call this at once.
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Maps>> cache;
    auto& maps = cache[{size.width, size.height}];
    if (!maps)
        maps = std::make_unique<Maps>(size);
    return *maps;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed)
{
    // The same seed gives the same bytes in each run; only the low 8 bits of each random number
    // are kept.
    std::vector<uint8_t> bytes(count);
    std::mt19937 random(seed);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// One frame's source, destination and maps.
struct RemapSet {
    // Members are initialised in their declared order: pitch, then source, which needs it, then
    // destination, which takes its size from source. Rows lie without padding, so RGB24 at a width
    // of 1920 has a pitch of 5760. The tables are copied from maps, so that they too change from
    // one iteration to the next.
    RemapSet(const Format& format, FrameSize size, const Maps& maps, uint32_t seed)
            : pitch(size.width * bytesPerPixelOf(format.formatCode)),
              source(randomBytes(size_t(pitch) * size.height, seed)), destination(source.size()), coords(maps.coords),
              weights(maps.weights)
    {
        // The views point into this object's own vectors. The views of a copied set would still
        // point at the pixels of the set it was copied from; holding the sets by pointer avoids
        // such copies.
        sourceView = ImageView{format.formatCode, size.width, size.height, pitch, source.data()};
        destinationView = ImageView{format.formatCode, size.width, size.height, pitch, destination.data()};
    }
    size_t bytesMoved() const { return source.size() + destination.size() + coords.size() * mapBytesPerPixel; }
    int32_t pitch;
    std::vector<uint8_t> source, destination;
    std::vector<RemapCoord> coords;
    std::vector<RemapWeights> weights;
    ImageView sourceView, destinationView;
};

std::vector<std::unique_ptr<RemapSet>> remapSets(const Format& format, FrameSize size)
{
    const Maps& maps = mapsFor(size);
    std::vector<std::unique_ptr<RemapSet>> sets;
    // The first set is made before the count is known, because its bytes decide the count. Y800 at
    // 1920 x 1080 moves 2 * 2,073,600 + 33,177,600 = 37,324,800 bytes, so it takes 4 sets to pass
    // 128 MiB; RGB32 at 3840 x 2160 moves 199,065,600 and needs only one. Each further set gets
    // its own seed, k + 1.
    sets.push_back(std::make_unique<RemapSet>(format, size, maps, 1));
    for (int k = 1, copies = freshCopies(sets[0]->bytesMoved()); k < copies; ++k)
        sets.push_back(std::make_unique<RemapSet>(format, size, maps, uint32_t(k + 1)));
    return sets;
}

void benchRemap(benchmark::State& state, const Format& format, FrameSize size, unsigned threads, size_t minSplitPixels)
{
    auto sets = remapSets(format, size);
    size_t k = 0;
    for (auto _ : state) {
        // The remainder wraps k round, so with 4 sets iteration 4 comes back to set 0 after the
        // other three have gone through the cache.
        const RemapSet& set = *sets[k++ % sets.size()];
        onThreads(threads, size, minSplitPixels, [&](RowRange rows) {
            remapFrame(set.sourceView, set.destinationView, set.coords.data(), set.weights.data(), rows);
        });
        // Makes the compiler assume that the destination is read, so that it cannot drop the
        // writes.
        benchmark::ClobberMemory();
    }
    // All sets have the same size, so the first one gives the bytes of any iteration.
    setBytes(state, sets[0]->bytesMoved(), size.pixels());
}

// One kernel form, called directly on one thread whichever form the dispatch would choose.
void benchKernel(benchmark::State& state, const Format& format, FrameSize size, RemapKernel kernel)
{
    // The processor must be able to run the kernel given here; registerAll asks processorHas
    // before it registers a form. allRows takes the place of the bands, so no pool is involved.
    auto sets = remapSets(format, size);
    size_t k = 0;
    for (auto _ : state) {
        const RemapSet& set = *sets[k++ % sets.size()];
        kernel(set.sourceView, set.destinationView, set.coords.data(), set.weights.data(), allRows);
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), size.pixels());
}

// The forms compared side by side, by format: the reference first.
struct KernelPair {
    const Format& format;
    const char* referenceName;
    RemapKernel reference;
    const char* name;
    RemapKernel kernel;
};
// The index must name the format that both kernels read, since benchKernel lays out its buffers by
// it.
const KernelPair kernelPairs[] = {
    {formats[0], "ssse3", ssse3::remapY800, "avx2", avx2::remapY800},
    {formats[1], "ssse3", ssse3::remapY16, "avx2", avx2::remapY16},
    {formats[2], "ssse3", ssse3::remapRGB24, "avx2", avx2::remapRGB24},
    {formats[3], "ssse3", ssse3::remapRGB32, "avx2", avx2::remapRGB32},
};

// The compiler's own check: OpenCV's headers take the names of cpu_features.h.
bool processorHas(const char* form)
{
    // __builtin_cpu_supports takes only a string literal, hence one call per known name. Any other
    // name counts as present, so a further kernel form needs its own test here.
    return std::strcmp(form, "avx2") == 0 ? __builtin_cpu_supports("avx2")
        : std::strcmp(form, "ssse3") == 0 ? __builtin_cpu_supports("ssse3")
                                          : true;
}

// The bytes a remap must move, without its gathers and arithmetic.
void benchFloor(benchmark::State& state, const Format& format, FrameSize size, unsigned threads)
{
    auto sets = remapSets(format, size);
    const size_t rowBytes = size_t(sets[0]->pitch);
    size_t k = 0;
    for (auto _ : state) {
        RemapSet& set = *sets[k++ % sets.size()];
        // The same split limit as in the remap benchmarks on many cores, so that the floor is
        // divided into bands as they are.
        onThreads(threads, size, row_splits::remap.minPixels, [&](RowRange rows) {
            // Coordinates and weights are two tables of 8 bytes per pixel each.
            floorRows(set.source.data(), set.destination.data(), rowBytes,
                      reinterpret_cast<const uint8_t*>(set.coords.data()), size_t(size.width) * sizeof(RemapCoord),
                      rows);
            // A row size of 0 makes the copy empty, so this second call only reads the weights;
            // the frame was already copied by the first.
            floorRows(set.source.data(), set.destination.data(), 0,
                      reinterpret_cast<const uint8_t*>(set.weights.data()), size_t(size.width) * sizeof(RemapWeights),
                      rows);
        });
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), size.pixels());
}

using MapBuilder = void (*)(int32_t, int32_t, float, float, float, RemapCoord*, RemapWeights*, RowRange);

void benchBuild(benchmark::State& state, MapBuilder builder, float factor, FrameSize size, unsigned threads,
                size_t minSplitPixels)
{
    // One pair of tables serves all iterations, because a build takes no input buffer and only
    // writes these.
    std::vector<RemapCoord> coords(size.pixels());
    std::vector<RemapWeights> weights(coords.size());
    // Split as the filter splits its map builds.
    WorkerPool* pool = threads > 1 ? &poolOf(threads) : nullptr;
    // The caller sets the fewest pixels worth a split, while the second limit stays the filter's
    // own. The small-frame benchmarks pass 1 for the first.
    const RowSplit split{minSplitPixels, row_splits::remapMaps.perThread};
    for (auto _ : state) {
        forEachRowBand(pool, size.width, size.height, split, [&](RowRange rows) {
            builder(size.width, size.height, factor, 0, 0, coords.data(), weights.data(), rows);
        });
        benchmark::ClobberMemory();
    }
    setBytes(state, coords.size() * mapBytesPerPixel, size.pixels());
}

// The same on all cores, split into `bands` bands whatever the frame.
void benchBuildBands(benchmark::State& state, MapBuilder builder, float factor, FrameSize size, int bands)
{
    std::vector<RemapCoord> coords(size.pixels());
    std::vector<RemapWeights> weights(coords.size());
    WorkerPool& pool = poolOf(allCoreThreads());
    // `bands` is the total over all threads, not the number per thread. With 128 bands, the 2160
    // rows of a 4K frame come to about 17 per band.
    auto band = [&](int index) {
        const RowRange rows = bandRows(index, bands, size.height);
        builder(size.width, size.height, factor, 0, 0, coords.data(), weights.data(), rows);
    };
    for (auto _ : state) {
        // Goes to the pool directly and so passes by the split limits that benchBuild obeys.
        pool.forEachBand(bands, band);
        benchmark::ClobberMemory();
    }
    setBytes(state, coords.size() * mapBytesPerPixel, size.pixels());
}

// The MapBuilder type settles which function is taken. A call through it must name its rows, since
// a function pointer carries no default arguments.
const MapBuilder arctanRows = buildArctanMap;
const MapBuilder cubicRows = buildCubicMap;
// The four-lane forms, for the gain of the eight-lane ones where the processor has them.
const MapBuilder arctanRowsSse2 = sse2::buildArctanMap;
const MapBuilder cubicRowsSse2 = sse2::buildCubicMap;

// Strength written through IParameterCtrl before every frame (alternating, so that
// each write changes the map), or never; fresh host frames per iteration.
void benchSlider(benchmark::State& state, FrameSize size, int32_t strength, bool write)
{
    auto* filter = new PerspectiveDistortion;
    void* face = nullptr;
    filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face);
    auto& params = *static_cast<Tarnix::IParameterCtrl*>(face);
    std::vector<ombrel::HostFrameBuffer> sources, destinations;
    const size_t frameBytes = size.pixels() * 4;
    // The count weighs two frames and one set of tables, although only the frames rotate here. At
    // 1920 x 1080 that is 16,588,800 + 33,177,600 = 49,766,400 bytes, which gives 3 pairs of
    // frames.
    for (int k = 0, copies = freshCopies(2 * frameBytes + size.pixels() * mapBytesPerPixel); k < copies; ++k) {
        sources.push_back(ombrel::HostFrameBuffer::make(media::RGB32, size.width, size.height));
        sources.back().bytes() = randomBytes(frameBytes, uint32_t(k + 1));
        destinations.push_back(ombrel::HostFrameBuffer::make(media::RGB32, size.width, size.height));
    }
    VARIANT value;
    VariantInit(&value);
    // The tag has to agree with the member written next: VT_I4 says that the value is the 32-bit
    // integer.
    V_VT(&value) = VT_I4;
    V_I4(&value) = strength;
    params.setParameter(reinterpret_cast<const WCHAR*>(u"Strength"), &value);
    // One frame goes through before the loop, so that what the filter does once for a new Strength
    // does not fall into the timed run without writes.
    filter->TransformFrame(&sources[0], &destinations[0]);
    size_t k = 0;
    for (auto _ : state) {
        if (write) {
            // The strength itself was set before the loop, so k = 0 writes strength + 1, k = 1
            // writes strength again, and no write repeats the value before it: 64 is followed by
            // 65, 64, 65. For -64 the other value is -63, so the sign never changes.
            V_I4(&value) = (k & 1) ? strength : strength + 1;
            params.setParameter(reinterpret_cast<const WCHAR*>(u"Strength"), &value);
        }
        // k moves on only here, after its parity has served the write above.
        const size_t i = k++ % sources.size();
        filter->TransformFrame(&sources[i], &destinations[i]);
        benchmark::ClobberMemory();
    }
    filter->Release();
    setBytes(state, 2 * frameBytes + size.pixels() * mapBytesPerPixel, size.pixels());
}

#if PRISMEND_HAVE_OPENCV
// Filled at the start of main. Before that it is 0, which setNumThreads takes as a request to run
// without threads.
int cvDefaultThreads = 0;

// The setting holds for the whole process, so each OpenCV benchmark makes it anew before its loop.
// Any count but 1 selects OpenCV's default, not that number; benchCvSlider passes 0 for this.
void cvThreads(unsigned threads) { cv::setNumThreads(threads == 1 ? 1 : cvDefaultThreads); }

// OpenCV's fixed-point maps of our source positions, x + wx1 / 16 and y + wy1 / 16
// (1/32 steps, so exact); outside entries far off the frame, which BORDER_CONSTANT
// makes black as our zero weights do.
struct CvMaps {
    explicit CvMaps(FrameSize size)
    {
        const Maps& maps = mapsFor(size);
        cv::Mat mapX(size.height, size.width, CV_32FC1), mapY(size.height, size.width, CV_32FC1);
        for (int32_t i = 0; i < size.height; ++i)
            for (int32_t j = 0; j < size.width; ++j) {
                const size_t e = size_t(i) * size.width + j;
                const RemapCoord& c = maps.coords[e];
                const RemapWeights& w = maps.weights[e];
                // Two zero weights across leave nothing of either column, so the pixel counts as
                // outside whatever its coordinates say.
                const bool outside = w.wx0 == 0 && w.wx1 == 0;
                // An x of 100 with wx1 = 8 becomes 100.5. At -100 all four neighbours lie outside
                // the picture, so the result is the border colour alone.
                mapX.at<float>(i, j) = outside ? -100.0f : float(c.x) + float(w.wx1) / 16.0f;
                mapY.at<float>(i, j) = outside ? -100.0f : float(c.y) + float(w.wy1) / 16.0f;
            }
        // The whole positions go to xy as pairs of 16-bit integers and the fractions to the second
        // map as one table index per pixel, the form in which remap can use them directly.
        cv::convertMaps(mapX, mapY, xy, fraction, CV_16SC2);
    }
    cv::Mat xy, fraction;
};

struct CvSet {
    // clone is needed because copying a cv::Mat shares its data: without it all sets would read
    // the same tables and nothing would rotate but the pixels.
    CvSet(const Format& format, FrameSize size, const CvMaps& maps, uint32_t seed)
            : bytes(randomBytes(size.pixels() * bytesPerPixelOf(format.formatCode), seed)), out(bytes.size()),
              xy(maps.xy.clone()), fraction(maps.fraction.clone())
    {
        // Y16 becomes one channel of 16 bits, RGB24 three channels of 8 bits.
        const int type = CV_MAKETYPE(format.sixteenBit ? CV_16U : CV_8U, format.channels);
        // These images wrap the vectors and own nothing, so the vectors must not be resized while
        // the set is in use.
        source = cv::Mat(size.height, size.width, type, bytes.data());
        destination = cv::Mat(size.height, size.width, type, out.data());
    }
    size_t bytesMoved() const
    {
        // These maps take 4 + 2 bytes per pixel against our 16, so the two sides can be compared
        // by time but not by bytes per second. RGB32 at 3840 x 2160 comes to 116,121,600 bytes
        // here and needs two sets.
        return bytes.size() + out.size() + xy.total() * xy.elemSize() + fraction.total() * fraction.elemSize();
    }
    std::vector<uint8_t> bytes, out;
    cv::Mat xy, fraction, source, destination;
};

void benchCvRemap(benchmark::State& state, const Format& format, FrameSize size, unsigned threads)
{
    cvThreads(threads);
    const CvMaps maps(size);
    std::vector<std::unique_ptr<CvSet>> sets;
    sets.push_back(std::make_unique<CvSet>(format, size, maps, 1));
    for (int k = 1, copies = freshCopies(sets[0]->bytesMoved()); k < copies; ++k)
        sets.push_back(std::make_unique<CvSet>(format, size, maps, uint32_t(k + 1)));
    size_t k = 0;
    for (auto _ : state) {
        CvSet& set = *sets[k++ % sets.size()];
        cv::remap(set.source, set.destination, set.xy, set.fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), size.pixels());
}

// A lens model of similar cost per pixel: radial and tangential terms, CV_16SC2.
void cvUndistortMaps(FrameSize size, cv::Mat& map1, cv::Mat& map2)
{
    // One focal length serves both axes. For 3840 x 2160 the first two rows of the matrix are
    // 3840, 0, 1920 and 0, 3840, 1080.
    const double f = size.width;
    const cv::Matx33d camera(f, 0, size.width / 2.0, 0, f, size.height / 2.0, 0, 0, 1);
    // OpenCV reads these in the order k1, k2, p1, p2: two radial terms, then two tangential ones.
    const cv::Vec4d distortion(-0.2, 0.05, 0.001, 0.001);
    // The camera is also passed as the new camera matrix, so focal length and centre stay as they
    // were, and the empty array means no rotation. Maps that already have the right size and type
    // are written where they are, without a new allocation.
    cv::initUndistortRectifyMap(camera, distortion, cv::noArray(), camera, cv::Size(size.width, size.height), CV_16SC2,
                                map1, map2);
}

void benchCvBuild(benchmark::State& state, FrameSize size, unsigned threads)
{
    cvThreads(threads);
    // Empty until the first call allocates them; later iterations write into the same memory.
    cv::Mat map1, map2;
    for (auto _ : state) {
        cvUndistortMaps(size, map1, map2);
        benchmark::ClobberMemory();
    }
    setBytes(state, map1.total() * map1.elemSize() + map2.total() * map2.elemSize(), size.pixels());
}

// The slider in an OpenCV program: new maps, then the frame, default threads.
void benchCvSlider(benchmark::State& state, FrameSize size)
{
    cvThreads(0);
    // These maps only give the sets tables of the right size and type. Each iteration writes the
    // lens model's maps over them before remap reads them.
    const CvMaps maps(size);
    std::vector<std::unique_ptr<CvSet>> sets;
    sets.push_back(std::make_unique<CvSet>(rgb32, size, maps, 1));
    for (int k = 1, copies = freshCopies(sets[0]->bytesMoved()); k < copies; ++k)
        sets.push_back(std::make_unique<CvSet>(rgb32, size, maps, uint32_t(k + 1)));
    size_t k = 0;
    for (auto _ : state) {
        CvSet& set = *sets[k++ % sets.size()];
        cvUndistortMaps(size, set.xy, set.fraction);
        cv::remap(set.source, set.destination, set.xy, set.fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
    setBytes(state, sets[0]->bytesMoved(), size.pixels());
}
#endif

// 1 has to stay in the list, since printRatios divides the time on one thread by the time on each
// count. Counts above maxPoolThreads are passed over in registration and in printing alike.
const unsigned sweepThreads[] = {1, 2, 4, 8, 12, 16};
// registerAll multiplies these by the pool's thread count: with 16 threads, 64 means 1024 bands of
// about two rows each at 4K.
const int bandsSweep[] = {1, 4, 8, 16, 32, 64};
const FrameSize smallSizes[] = {{160, 120}, {240, 180}, {320, 240}, {640, 480}, {960, 540}, {1280, 720}};

std::string threadsName(unsigned threads) { return threads == 1 ? "1t" : "all"; }

void registerAll()
{
    const unsigned all = allCoreThreads();
    const auto ms = benchmark::kMillisecond;
    for (const FrameSize& size : frameSizes)
        for (unsigned threads : {1u, all}) {
            const std::string t = threadsName(threads);
            for (const Format& format : formats) {
                const std::string suffix = std::string(format.name) + "/" + size.name();
                // Real time is what counts, since the CPU time of the calling thread leaves out
                // the work of the pool's other threads.
                benchmark::RegisterBenchmark(("remap/" + t + "/" + suffix).c_str(), benchRemap, format, size, threads,
                                             row_splits::remap.minPixels)
                    ->Unit(ms)
                    ->UseRealTime();
#if PRISMEND_HAVE_OPENCV
                benchmark::RegisterBenchmark(("cv::remap/" + t + "/" + suffix).c_str(), benchCvRemap, format, size,
                                             threads)
                    ->Unit(ms)
                    ->UseRealTime();
#endif
                benchmark::RegisterBenchmark(("floor/" + t + "/" + suffix).c_str(), benchFloor, format, size, threads)
                    ->Unit(ms)
                    ->UseRealTime();
            }
            benchmark::RegisterBenchmark(("build/" + t + "/arctan/" + size.name()).c_str(), benchBuild, arctanRows,
                                         arctanFactor(64), size, threads, row_splits::remapMaps.minPixels)
                ->Unit(ms)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("build/" + t + "/cubic/" + size.name()).c_str(), benchBuild, cubicRows,
                                         cubicFactor(-64), size, threads, row_splits::remapMaps.minPixels)
                ->Unit(ms)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("build-sse2/" + t + "/arctan/" + size.name()).c_str(), benchBuild,
                                         arctanRowsSse2, arctanFactor(64), size, threads,
                                         row_splits::remapMaps.minPixels)
                ->Unit(ms)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("build-sse2/" + t + "/cubic/" + size.name()).c_str(), benchBuild,
                                         cubicRowsSse2, cubicFactor(-64), size, threads,
                                         row_splits::remapMaps.minPixels)
                ->Unit(ms)
                ->UseRealTime();
#if PRISMEND_HAVE_OPENCV
            // The name carries no model, because printRatios holds both the arctan and the cubic
            // build against this one time.
            benchmark::RegisterBenchmark(("cv::initUndistortRectifyMap/" + t + "/" + size.name()).c_str(), benchCvBuild,
                                         size, threads)
                ->Unit(ms)
                ->UseRealTime();
#endif
        }
    // A form the processor lacks is not registered, since running it would end the program on an
    // illegal instruction.
    for (const FrameSize& size : frameSizes)
        for (const KernelPair& pair : kernelPairs)
            for (auto [name, kernel] :
                 {std::pair{pair.referenceName, pair.reference}, std::pair{pair.name, pair.kernel}})
                if (processorHas(name))
                    benchmark::RegisterBenchmark(
                        ("kernel/" + std::string(name) + "/1t/" + pair.format.name + "/" + size.name()).c_str(),
                        benchKernel, pair.format, size, kernel)
                        ->Unit(ms)
                        ->UseRealTime();
    for (unsigned threads : sweepThreads) {
        if (threads > maxPoolThreads)
            continue;
        const std::string n = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(("pool/remap/RGB32/" + uhd.name() + n).c_str(), benchRemap, rgb32, uhd, threads,
                                     row_splits::remap.minPixels)
            ->Unit(ms)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("pool/remap/Y800/" + uhd.name() + n).c_str(), benchRemap, formats[0], uhd,
                                     threads, row_splits::remap.minPixels)
            ->Unit(ms)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("pool/build/arctan/" + uhd.name() + n).c_str(), benchBuild, arctanRows,
                                     arctanFactor(64), uhd, threads, row_splits::remapMaps.minPixels)
            ->Unit(ms)
            ->UseRealTime();
    }
    // Band granularity: bands per pool thread at 4K, all cores.
    for (int perThread : bandsSweep)
        benchmark::RegisterBenchmark(
            ("bands/build/arctan/" + uhd.name() + "/perThread:" + std::to_string(perThread)).c_str(), benchBuildBands,
            arctanRows, arctanFactor(64), uhd, int(all) * perThread)
            ->Unit(ms)
            ->UseRealTime();
    // Split into bands of any size, or kept whole on the calling thread.
    for (const FrameSize& size : smallSizes)
        for (unsigned threads : {1u, all}) {
            // The minimum of one pixel is the same for both, so the thread count alone decides
            // whether there is a pool to split on.
            const std::string how = threads == 1 ? "/1t" : "/split";
            for (const Format* format : {&formats[0], &rgb32})
                benchmark::RegisterBenchmark(
                    ("small/remap/" + std::string(format->name) + "/" + size.name() + how).c_str(), benchRemap, *format,
                    size, threads, size_t(1))
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            benchmark::RegisterBenchmark(("small/build/arctan/" + size.name() + how).c_str(), benchBuild, arctanRows,
                                         arctanFactor(64), size, threads, size_t(1))
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    for (const FrameSize& size : frameSizes) {
        benchmark::RegisterBenchmark(("slider/write/arctan/" + size.name()).c_str(), benchSlider, size, 64, true)
            ->Unit(ms)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("slider/write/cubic/" + size.name()).c_str(), benchSlider, size, -64, true)
            ->Unit(ms)
            ->UseRealTime();
        // The same loop without writes; printRatios uses it as the reference for both the arctan
        // and the cubic runs.
        benchmark::RegisterBenchmark(("slider/steady/" + size.name()).c_str(), benchSlider, size, 64, false)
            ->Unit(ms)
            ->UseRealTime();
#if PRISMEND_HAVE_OPENCV
        benchmark::RegisterBenchmark(("slider/cv/" + size.name()).c_str(), benchCvSlider, size)
            ->Unit(ms)
            ->UseRealTime();
#endif
    }
}

void printRatios(const RatioReporter& r)
{
    const unsigned all = allCoreThreads();
    // The text holds one %u and one %d, and each branch of the condition must supply exactly one
    // value for the latter.
    std::printf("\nRatios: time of the reference / time of ours (above 1: ours is faster), one run.\n"
                "Floor: moving the frame and 16 bytes of map per pixel (1.00: ours at the floor).\n"
                "Threads: 1t one on each side; all %u of the module's pool, OpenCV %d (its default).\n",
                all,
#if PRISMEND_HAVE_OPENCV
                cvDefaultThreads
#else
                0
#endif
    );
    std::printf("\n  %-6s %-10s %-4s %10s %8s %9s\n", "format", "size", "thr", "cv::remap", "floor", "ours fps");
    for (const FrameSize& size : frameSizes)
        for (unsigned threads : {1u, all})
            for (const Format& format : formats) {
                const std::string t = threadsName(threads), suffix = std::string(format.name) + "/" + size.name();
                // In seconds per frame: 0.004 prints as 250 fps, and a time of zero prints as 0
                // instead of being divided by.
                const double ours = r.of("remap/" + t + "/" + suffix);
                // The floor column is the share of our time that moving the bytes would take: a
                // floor of 2 ms against a remap of 4 ms prints 0.50.
                std::printf("  %-6s %-10s %-4s %10.2f %8.2f %9.0f\n", format.name, size.name().c_str(), t.c_str(),
                            ratio(r, "cv::remap/" + t + "/" + suffix, "remap/" + t + "/" + suffix),
                            ratio(r, "floor/" + t + "/" + suffix, "remap/" + t + "/" + suffix),
                            ours > 0 ? 1.0 / ours : 0.0);
            }
    std::printf("\n  %-6s %-10s %-4s %28s %9s %9s\n", "build", "size", "thr", "cv::initUndistortRectifyMap",
                "SSE2 form", "ours ms");
    for (const FrameSize& size : frameSizes)
        for (unsigned threads : {1u, all})
            for (const char* model : {"arctan", "cubic"}) {
                const std::string t = threadsName(threads), which = t + "/" + model + "/" + size.name();
                const std::string ours = "build/" + which;
                std::printf("  %-6s %-10s %-4s %28.2f %9.2f %9.2f\n", model, size.name().c_str(), t.c_str(),
                            ratio(r, "cv::initUndistortRectifyMap/" + t + "/" + size.name(), ours),
                            ratio(r, "build-sse2/" + which, ours), 1e3 * r.of(ours));
            }
    std::printf("\n  kernel forms on one thread: time of the reference form / time of the form\n");
    for (const FrameSize& size : frameSizes)
        for (const KernelPair& pair : kernelPairs) {
            const std::string suffix = "/1t/" + std::string(pair.format.name) + "/" + size.name();
            // The reference form's time is on top, so 3 ms for ssse3 and 2 ms for avx2 print 1.50.
            std::printf("  %-6s %-10s %s vs %-6s %5.2f\n", pair.format.name, size.name().c_str(), pair.name,
                        pair.referenceName,
                        ratio(r, "kernel/" + std::string(pair.referenceName) + suffix,
                              "kernel/" + std::string(pair.name) + suffix));
        }
    std::printf("\n  pool size at %s: time on 1 thread / time on N\n", uhd.name().c_str());
    for (const char* what : {"remap/RGB32", "remap/Y800", "build/arctan"}) {
        // Each row starts from its own time on one thread: 8 ms there and 2 ms on 4 threads print
        // 4.00, which is full scaling.
        std::printf("  %-13s", what);
        for (unsigned threads : sweepThreads)
            if (threads <= maxPoolThreads)
                std::printf(
                    "  %2u: %5.2f", threads,
                    ratio(r, "pool/" + std::string(what) + "/" + uhd.name() + "/threads:1",
                          "pool/" + std::string(what) + "/" + uhd.name() + "/threads:" + std::to_string(threads)));
        std::printf("\n");
    }
    std::printf("\n  band granularity at %s, %u threads: cv::initUndistortRectifyMap (all) / arctan build\n",
                uhd.name().c_str(), all);
    std::printf("  bands per thread");
    // The reference is the same for the whole line, so the columns differ only by the number of
    // bands.
    for (int perThread : bandsSweep)
        std::printf("  %2d: %5.2f", perThread,
                    ratio(r, "cv::initUndistortRectifyMap/all/" + uhd.name(),
                          "bands/build/arctan/" + uhd.name() + "/perThread:" + std::to_string(perThread)));
    std::printf("\n");
    std::printf("\n  small frames: time on the calling thread / time split into bands on %u threads\n", all);
    for (const char* what : {"remap/Y800", "remap/RGB32", "build/arctan"}) {
        // Above 1 the split pays at that size; 100 us on one thread and 125 us split print 0.80.
        std::printf("  %-13s", what);
        for (const FrameSize& size : smallSizes)
            std::printf("  %s: %5.2f", size.name().c_str(),
                        ratio(r, "small/" + std::string(what) + "/" + size.name() + "/1t",
                              "small/" + std::string(what) + "/" + size.name() + "/split"));
        std::printf("\n");
    }
    std::printf("\n  slider (RGB32, Strength written through IParameterCtrl, then TransformFrame; all cores)\n");
    for (const FrameSize& size : frameSizes)
        for (const char* model : {"arctan", "cubic"}) {
            // The run without writes used Strength 64, so the cubic line too is compared with an
            // arctan frame. That column gives the steady frame's time as a share of the written
            // one: 4 ms against 10 ms prints 0.40.
            const std::string ours = "slider/write/" + std::string(model) + "/" + size.name();
            std::printf("  %-6s %-10s  vs cv init+remap %5.2f   vs no write %5.2f   %5.1f ms, %4.0f fps\n", model,
                        size.name().c_str(), ratio(r, "slider/cv/" + size.name(), ours),
                        ratio(r, "slider/steady/" + size.name(), ours), 1e3 * r.of(ours),
                        r.of(ours) > 0 ? 1.0 / r.of(ours) : 0.0);
        }
}

} // namespace

int main(int argc, char** argv)
{
#if PRISMEND_HAVE_OPENCV
    // Must come before any benchmark runs, because cvThreads changes what getNumThreads returns.
    cvDefaultThreads = cv::getNumThreads();
#endif
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so anything left over ends the program
    // before it spends time on measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
