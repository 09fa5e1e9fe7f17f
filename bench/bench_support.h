// What the benchmarks share: frame sizes, sets of buffers that rotate so that no
// frame or table sits in the cache from one iteration to the next, the pool of all
// cores, and passes that only move the bytes a kernel must move (its floor).
#pragma once

#include "framework/row_bands.h"
#include "framework/worker_lease.h"
#include "framework/worker_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct FrameSize {
    int32_t width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
    size_t pixels() const { return size_t(width) * size_t(height); }
};
inline const FrameSize hd{1920, 1080};
inline const FrameSize uhd{3840, 2160};
inline const FrameSize frameSizes[] = {hd, uhd};

// Enough copies of a set of buffers that one pass over all of them (128 MiB) is
// larger than any last-level cache, so that each iteration finds its buffers in
// memory, as a frame arriving from the host is.
inline int freshCopies(size_t setBytes)
{
    constexpr size_t coldBytes = size_t(128) << 20;
    return int(std::clamp<size_t>((coldBytes + setBytes - 1) / std::max<size_t>(setBytes, 1), 1, 64));
}

// The pool the module would start on this machine, and single pools of a chosen size.
inline unsigned allCoreThreads() { return poolThreadsFor(platform::usableProcessorCount()); }

inline WorkerPool& poolOf(unsigned threads)
{
    static std::unique_ptr<WorkerPool> pools[maxPoolThreads + 1];
    threads = std::clamp(threads, 1u, maxPoolThreads);
    if (!pools[threads])
        pools[threads] = std::make_unique<WorkerPool>(threads - 1);
    return *pools[threads];
}

// Reads every byte, 64 per step, so that the read cannot be left out.
inline __m128i readAll(const uint8_t* bytes, size_t count)
{
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        a = _mm_or_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        b = _mm_or_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16)));
        c = _mm_or_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 32)));
        d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 48)));
    }
    for (; i < count; ++i)
        a = _mm_or_si128(a, _mm_cvtsi32_si128(bytes[i]));
    return _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
}

// The floor of a table-driven frame pass over some rows: copy the rows of the
// source to the destination and read tableBytesPerPixel bytes of table per pixel.
inline void floorRows(const uint8_t* source, uint8_t* destination, size_t rowBytes, const uint8_t* table,
                      size_t tableRowBytes, RowRange rows)
{
    const size_t first = size_t(rows.begin), count = size_t(rows.end - rows.begin);
    std::memcpy(destination + first * rowBytes, source + first * rowBytes, count * rowBytes);
    __m128i seen = readAll(table + first * tableRowBytes, count * tableRowBytes);
    benchmark::DoNotOptimize(seen);
}

// The bands of a frame on the pool when it has more than one thread, as the
// transforms split them.
template <class RowsTask>
void onThreads(unsigned threads, FrameSize size, size_t minSplitPixels, RowsTask&& task)
{
    forEachRowBand(threads > 1 ? &poolOf(threads) : nullptr, size.width, size.height, minSplitPixels, task);
}

inline void setBytes(benchmark::State& state, size_t bytesPerIteration, size_t pixelsPerIteration)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixelsPerIteration));
}

} // namespace bench
