// Perspective remap, single thread: each kernel against OpenCV's cv::remap
// (INTER_LINEAR, fixed-point maps of the same source positions) and against a
// memcpy of the frame, the memory limit; each map build against
// cv::initUndistortRectifyMap for the same size and against the scalar builder.
#include "filters/perspective/remap_kernels.h"
#include "filters/perspective/remap_maps.h"
#include "framework/media_formats.h"
#include "bench/ratio_reporter.h"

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

namespace {

struct FrameSize {
    int32_t width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const FrameSize frameSizes[] = {{1920, 1080}, {640, 480}};

struct Kernel {
    const char* format;
    const char* form;
    uint32_t formatCode;
    RemapKernel kernel;
    int channels;
    bool sixteenBit;
};

const Kernel kernels[] = {
    {"Y800", "scalar", FORMAT_Y800, scalar::remapY800, 1, false},
    {"Y800", "ssse3", FORMAT_Y800, ssse3::remapY800, 1, false},
    {"Y16", "scalar", FORMAT_Y16, scalar::remapY16, 1, true},
    {"Y16", "ssse3", FORMAT_Y16, ssse3::remapY16, 1, true},
    {"RGB24", "scalar", FORMAT_RGB24, scalar::remapRGB24, 3, false},
    {"RGB24", "sse2", FORMAT_RGB24, sse2::remapRGB24, 3, false},
    {"RGB24", "ssse3", FORMAT_RGB24, ssse3::remapRGB24, 3, false},
    {"RGB32", "scalar", FORMAT_RGB32, scalar::remapRGB32, 4, false},
    {"RGB32", "sse2", FORMAT_RGB32, sse2::remapRGB32, 4, false},
    {"RGB32", "ssse3", FORMAT_RGB32, ssse3::remapRGB32, 4, false},
};

using MapBuilder = void (*)(int32_t width, int32_t height, float factor, float xOffset,
                            float yOffset, RemapCoord* coords, RemapWeights* weights);

// Strength 64, centred: the arctangent model as the filter runs it by default.
struct Maps {
    explicit Maps(FrameSize size)
        : coords(remapEntryCount(size.width, size.height)), weights(coords.size())
    {
        buildArctanMap(size.width, size.height, arctanFactor(64), 0, 0, coords.data(), weights.data());
    }
    std::vector<RemapCoord> coords;
    std::vector<RemapWeights> weights;
};

const Maps& mapsFor(FrameSize size)
{
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Maps>> cache;
    auto& maps = cache[{size.width, size.height}];
    if (!maps)
        maps = std::make_unique<Maps>(size);
    return *maps;
}

struct Frames {
    Frames(uint32_t formatCode, FrameSize size)
        : pitch(size.width * bytesPerPixelOf(formatCode)), source(size_t(pitch) * size.height),
          destination(source.size())
    {
        std::mt19937 random(1);
        for (uint8_t& byte : source)
            byte = uint8_t(random());
        sourceView = ImageView{formatCode, size.width, size.height, pitch, source.data()};
        destinationView = ImageView{formatCode, size.width, size.height, pitch, destination.data()};
    }
    int32_t pitch;
    std::vector<uint8_t> source, destination;
    ImageView sourceView, destinationView;
};

void setCounters(benchmark::State& state, FrameSize size, size_t frameBytes)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes));
}

void benchKernel(benchmark::State& state, Kernel kernel, FrameSize size)
{
    const Maps& maps = mapsFor(size);
    Frames frames(kernel.formatCode, size);
    for (auto _ : state) {
        kernel.kernel(frames.sourceView, frames.destinationView, maps.coords.data(), maps.weights.data());
        benchmark::DoNotOptimize(frames.destination.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, size, frames.destination.size());
}

void benchMemcpy(benchmark::State& state, uint32_t formatCode, FrameSize size)
{
    Frames frames(formatCode, size);
    for (auto _ : state) {
        std::memcpy(frames.destination.data(), frames.source.data(), frames.source.size());
        benchmark::DoNotOptimize(frames.destination.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, size, frames.destination.size());
}

void benchBuild(benchmark::State& state, MapBuilder builder, float factor, FrameSize size)
{
    std::vector<RemapCoord> coords(remapEntryCount(size.width, size.height));
    std::vector<RemapWeights> weights(coords.size());
    for (auto _ : state) {
        builder(size.width, size.height, factor, 0, 0, coords.data(), weights.data());
        benchmark::DoNotOptimize(coords.data());
        benchmark::DoNotOptimize(weights.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, size, coords.size() * (sizeof(RemapCoord) + sizeof(RemapWeights)));
}

#if PRISMEND_HAVE_OPENCV
// The same source positions, x + wx1 / 16 and y + wy1 / 16, as OpenCV's
// fixed-point maps (1/32 steps, so exact); outside entries far off the frame,
// which BORDER_CONSTANT makes black as our zero weights do.
void benchCvRemap(benchmark::State& state, Kernel kernel, FrameSize size)
{
    const Maps& maps = mapsFor(size);
    cv::Mat mapX(size.height, size.width, CV_32FC1), mapY(size.height, size.width, CV_32FC1);
    for (int32_t i = 0; i < size.height; ++i)
        for (int32_t j = 0; j < size.width; ++j) {
            const size_t e = size_t(i) * size.width + j;
            const RemapCoord& c = maps.coords[e];
            const RemapWeights& w = maps.weights[e];
            const bool outside = w.wx0 == 0 && w.wx1 == 0;
            mapX.at<float>(i, j) = outside ? -100.0f : float(c.x) + float(w.wx1) / 16.0f;
            mapY.at<float>(i, j) = outside ? -100.0f : float(c.y) + float(w.wy1) / 16.0f;
        }
    cv::Mat fixedXY, fixedFraction;
    cv::convertMaps(mapX, mapY, fixedXY, fixedFraction, CV_16SC2);
    Frames frames(kernel.formatCode, size);
    const int type = CV_MAKETYPE(kernel.sixteenBit ? CV_16U : CV_8U, kernel.channels);
    cv::Mat source(size.height, size.width, type, frames.source.data(), size_t(frames.pitch));
    cv::Mat destination(size.height, size.width, type, frames.destination.data(), size_t(frames.pitch));
    for (auto _ : state) {
        cv::remap(source, destination, fixedXY, fixedFraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(frames.destination.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, size, frames.destination.size());
}

// A lens model of similar cost per pixel: radial and tangential terms, CV_16SC2.
void benchCvInitUndistort(benchmark::State& state, FrameSize size)
{
    const double f = size.width;
    const cv::Matx33d camera(f, 0, size.width / 2.0, 0, f, size.height / 2.0, 0, 0, 1);
    const cv::Vec4d distortion(-0.2, 0.05, 0.001, 0.001);
    cv::Mat map1, map2;
    for (auto _ : state) {
        cv::initUndistortRectifyMap(camera, distortion, cv::noArray(), camera,
                                    cv::Size(size.width, size.height), CV_16SC2, map1, map2);
        benchmark::DoNotOptimize(map1.data);
        benchmark::ClobberMemory();
    }
    setCounters(state, size, map1.total() * map1.elemSize() + map2.total() * map2.elemSize());
}
#endif

void registerAll()
{
    for (const FrameSize& size : frameSizes) {
        for (const Kernel& kernel : kernels) {
            // OpenCV's global CPU_* enumerators clash with ours: ask the compiler's
            // run-time check instead of cpuFeatures().
            if (!__builtin_cpu_supports("ssse3") && std::strcmp(kernel.form, "ssse3") == 0)
                continue;
            const std::string suffix = std::string(kernel.format) + "/" + size.name();
            benchmark::RegisterBenchmark(("remap/" + std::string(kernel.form) + "/" + suffix).c_str(),
                                         benchKernel, kernel, size);
        }
        for (const char* format : {"Y800", "Y16", "RGB24", "RGB32"}) {
            const std::string suffix = std::string(format) + "/" + size.name();
            const Kernel* first = nullptr;
            for (const Kernel& kernel : kernels)
                if (!first && std::strcmp(kernel.format, format) == 0)
                    first = &kernel;
#if PRISMEND_HAVE_OPENCV
            benchmark::RegisterBenchmark(("cv::remap/" + suffix).c_str(), benchCvRemap, *first, size);
#endif
            benchmark::RegisterBenchmark(("memcpy/" + suffix).c_str(), benchMemcpy, first->formatCode, size);
        }
        benchmark::RegisterBenchmark(("build/arctan/" + size.name()).c_str(), benchBuild,
                                     buildArctanMap, arctanFactor(64), size);
        benchmark::RegisterBenchmark(("build/cubic/" + size.name()).c_str(), benchBuild,
                                     buildCubicMap, cubicFactor(-64), size);
        // The pixel-by-pixel builders that the vector ones equal bit for bit.
        benchmark::RegisterBenchmark(("build/scalar/arctan/" + size.name()).c_str(), benchBuild,
                                     scalar::buildArctanMap, arctanFactor(64), size);
        benchmark::RegisterBenchmark(("build/scalar/cubic/" + size.name()).c_str(), benchBuild,
                                     scalar::buildCubicMap, cubicFactor(-64), size);
#if PRISMEND_HAVE_OPENCV
        benchmark::RegisterBenchmark(("cv::initUndistortRectifyMap/" + size.name()).c_str(),
                                     benchCvInitUndistort, size);
#endif
    }
}

// Above 1 means ours is faster.
void printRatios(const RatioReporter& reporter)
{
    std::printf("\nRatios (time of the reference / time of ours; above 1 is faster)\n");
    for (const FrameSize& size : frameSizes) {
        for (const Kernel& kernel : kernels) {
            const std::string suffix = std::string(kernel.format) + "/" + size.name();
            const double ours = reporter.of("remap/" + std::string(kernel.form) + "/" + suffix);
            if (ours <= 0)
                continue;
            const double cv = reporter.of("cv::remap/" + suffix), copy = reporter.of("memcpy/" + suffix);
            std::printf("  %-5s %-6s %-9s  vs cv::remap %5.2f   vs memcpy %6.3f\n", kernel.format, kernel.form,
                        size.name().c_str(), cv > 0 ? cv / ours : 0.0, copy > 0 ? copy / ours : 0.0);
        }
        const double cvBuild = reporter.of("cv::initUndistortRectifyMap/" + size.name());
        for (const char* model : {"arctan", "cubic"}) {
            const double ours = reporter.of("build/" + std::string(model) + "/" + size.name());
            const double plain = reporter.of("build/scalar/" + std::string(model) + "/" + size.name());
            if (ours <= 0)
                continue;
            std::printf("  build %-6s %-9s  time / initUndistortRectifyMap's %5.2f   vs scalar builder %5.2f\n",
                        model, size.name().c_str(), cvBuild > 0 ? ours / cvBuild : 0.0,
                        plain > 0 ? plain / ours : 0.0);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
#if PRISMEND_HAVE_OPENCV
    cv::setNumThreads(1);
#endif
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
