// Vignetting: the gain map build against OpenCV's undistortion map build, and each
// vectorised kernel against its scalar form and against passes that only move the same
// bytes: memcpy of the frame plus a read of the gain map, and a copy loop that reads
// source and gains and writes the destination row by row as the kernels do. Single
// thread. Prints the ratios after the table.
#include "filters/vignetting/gain_kernels.h"
#include "filters/vignetting/gain_map.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef PRISMEND_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

using namespace vignetting;
#endif

namespace {

struct Size {
    int32_t width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size sizes[] = {{1920, 1080}, {3840, 2160}};


struct Format {
    const char* name;
    int32_t pixelBytes;
    GainKernel scalarForm;
    GainKernel vectorForm;
};
const Format formats[] = {
    {"Y800", 1, scalar::applyGainY800, sse41::applyGainY800},
    {"Y16", 2, scalar::applyGainY16, sse41::applyGainY16},
    {"RGB24", 3, scalar::applyGainRGB24, sse41::applyGainRGB24},
    {"RGB32", 4, scalar::applyGainRGB32, sse41::applyGainRGB32},
};

// Reads every gain, 64 bytes per step, so that the read cannot be left out.
__m128i readAll(const int32_t* map, size_t count)
{
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        a = _mm_or_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)));
        b = _mm_or_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i + 4)));
        c = _mm_or_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i + 8)));
        d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i + 12)));
    }
    for (; i < count; ++i)
        a = _mm_or_si128(a, _mm_cvtsi32_si128(map[i]));
    return _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
}

struct Frames {
    std::vector<uint8_t> source, destination;
    std::vector<int32_t> map;
    Frames(const Format& f, const Size& s)
        : source(size_t(s.width) * s.height * f.pixelBytes), destination(source.size()),
          map(size_t(s.width) * s.height)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 2654435761u >> 13);
        computeGainMap(0.5f, 1.0f, 1.0f, 0.0f, 0.0f, s.width, s.height, map.data());
    }
};

void runKernel(benchmark::State& state, const Format& f, const Size& s, GainKernel kernel)
{
    Frames frames(f, s);
    const int32_t pitch = s.width * f.pixelBytes;
    for (auto _ : state) {
        kernel(frames.source.data(), frames.destination.data(), s.width, s.height, pitch, frames.map.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * frames.source.size() + 4 * frames.map.size()));
}

void runStreaming(benchmark::State& state, const Format& f, const Size& s)
{
    Frames frames(f, s);
    for (auto _ : state) {
        std::memcpy(frames.destination.data(), frames.source.data(), frames.source.size());
        __m128i seen = readAll(frames.map.data(), frames.map.size());
        benchmark::DoNotOptimize(seen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * frames.source.size() + 4 * frames.map.size()));
}

// The kernels' access pattern without their arithmetic: 16-byte copies and gain reads per row.
void runCopyLoop(benchmark::State& state, const Format& f, const Size& s)
{
    Frames frames(f, s);
    const size_t rowBytes = size_t(s.width) * f.pixelBytes;
    for (auto _ : state) {
        __m128i seen = _mm_setzero_si128();
        for (int32_t y = 0; y < s.height; ++y) {
            const uint8_t* from = frames.source.data() + y * rowBytes;
            uint8_t* to = frames.destination.data() + y * rowBytes;
            size_t i = 0;
            for (; i + 16 <= rowBytes; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
            std::memcpy(to + i, from + i, rowBytes - i);
            seen = _mm_or_si128(seen, readAll(frames.map.data() + size_t(y) * s.width, size_t(s.width)));
        }
        benchmark::DoNotOptimize(seen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * frames.source.size() + 4 * frames.map.size()));
}

using GainMapForm = void (*)(float, float, float, float, float, int32_t, int32_t, int32_t*);

void runGainMap(benchmark::State& state, const Size& s, GainMapForm build)
{
    std::vector<int32_t> map(size_t(s.width) * s.height);
    for (auto _ : state) {
        build(0.5f, 1.0f, 1.0f, 0.2f, 0.1f, s.width, s.height, map.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * double(map.size()), benchmark::Counter::kIsRate);
}

#ifdef PRISMEND_HAVE_OPENCV
void runUndistortMap(benchmark::State& state, const Size& s)
{
    const cv::Matx33d camera(1000.0, 0.0, s.width / 2.0, 0.0, 1000.0, s.height / 2.0, 0.0, 0.0, 1.0);
    const cv::Matx<double, 1, 5> distortion(-0.2, 0.05, 0.001, -0.001, 0.0);
    cv::Mat map1, map2;
    for (auto _ : state) {
        cv::initUndistortRectifyMap(camera, distortion, cv::noArray(), camera, cv::Size(s.width, s.height), CV_16SC2,
                                    map1, map2);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * double(s.width) * s.height, benchmark::Counter::kIsRate);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef PRISMEND_HAVE_OPENCV
    cv::setNumThreads(1);
#endif
    const Size hd = sizes[0];
    benchmark::RegisterBenchmark(("GainMap/" + hd.name() + "/scalar").c_str(), runGainMap, hd, scalar::computeGainMap)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("GainMap/" + hd.name() + "/sse2").c_str(), runGainMap, hd, sse2::computeGainMap)
        ->Unit(benchmark::kMillisecond);
#ifdef PRISMEND_HAVE_OPENCV
    benchmark::RegisterBenchmark(("GainMap/" + hd.name() + "/opencv_initUndistortRectifyMap").c_str(), runUndistortMap, hd)
        ->Unit(benchmark::kMillisecond);
#endif
    for (const Format& f : formats)
        for (const Size& s : sizes) {
            const std::string prefix = std::string("Kernel/") + f.name + "/" + s.name();
            benchmark::RegisterBenchmark((prefix + "/scalar").c_str(), runKernel, f, s, f.scalarForm)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "/sse41").c_str(), runKernel, f, s, f.vectorForm)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "/streaming").c_str(), runStreaming, f, s)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "/copy_loop").c_str(), runCopyLoop, f, s)
                ->Unit(benchmark::kMicrosecond);
        }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of the reference / time of the vector form; above 1 is faster)\n");
    const std::string gain = "GainMap/" + hd.name();
    if (const double v = reporter.of(gain + "/sse2"); v > 0) {
        if (const double s = reporter.of(gain + "/scalar"); s > 0)
            std::printf("  gain map %s   sse2 vs scalar       %5.2f\n", hd.name().c_str(), s / v);
        if (const double cv = reporter.of(gain + "/opencv_initUndistortRectifyMap"); cv > 0)
            std::printf("  gain map %s   sse2 vs OpenCV       %5.2f  (goal >= 1)\n", hd.name().c_str(), cv / v);
    }
    for (const Format& f : formats)
        for (const Size& s : sizes) {
            const std::string prefix = std::string("Kernel/") + f.name + "/" + s.name();
            const double v = reporter.of(prefix + "/sse41");
            if (v <= 0)
                continue;
            const double sc = reporter.of(prefix + "/scalar"), st = reporter.of(prefix + "/streaming"),
                         cl = reporter.of(prefix + "/copy_loop");
            std::printf("  %-5s %-9s  sse41 vs scalar %5.2f   bandwidth vs streaming %5.1f %%, vs copy loop %5.1f %%"
                        " (goal >= 80 %%)\n",
                        f.name, s.name().c_str(), sc > 0 ? sc / v : 0.0, st > 0 ? 100.0 * st / v : 0.0,
                        cl > 0 ? 100.0 * cl / v : 0.0);
        }
    benchmark::Shutdown();
}
