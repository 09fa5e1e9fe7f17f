// Splitting a frame's rows into bands for a worker pool.
#pragma once

#include "framework/row_range.h"
#include "framework/worker_lease.h"
#include "framework/worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Bands per pool thread: more than one, so that a thread slowed by other work
// leaves its share to the others.
inline constexpr int bandsPerThread = 4;

// The number of bands for a frame: about bandsPerThread per thread, none with fewer
// than minBandPixels pixels, at most one per row, at least one.
inline int bandCount(unsigned threads, int32_t width, int32_t height, size_t minBandPixels)
{
    if (width <= 0 || height <= 0 || threads <= 1)
        return 1;
    const size_t pixels = size_t(width) * size_t(height);
    const size_t bySize = pixels / std::max(minBandPixels, size_t(1));
    const size_t bands = std::min({size_t(threads) * bandsPerThread, bySize, size_t(height)});
    return int(std::max(bands, size_t(1)));
}

// Band `band` of `bands` over height rows: consecutive and together every row.
inline RowRange bandRows(int band, int bands, int32_t height)
{
    return {int32_t(int64_t(height) * band / bands), int32_t(int64_t(height) * (band + 1) / bands)};
}

// Runs rowsTask(RowRange) over the bands of a width x height frame on the pool, or
// once for all rows on the calling thread without a pool or when the frame is too
// small to split; returns when every band is done. rowsTask must not throw.
template <class RowsTask>
void forEachRowBand(WorkerPool* pool, int32_t width, int32_t height, size_t minBandPixels, RowsTask&& rowsTask)
{
    const int bands = pool ? bandCount(pool->threads(), width, height, minBandPixels) : 1;
    if (bands <= 1) {
        rowsTask(RowRange{0, std::max(height, int32_t(0))});
        return;
    }
    auto band = [&](int index) { rowsTask(bandRows(index, bands, height)); };
    pool->forEachBand(bands, band);
}

// The same on the lease's pool, which is asked for (and so started) only when the
// frame is large enough for two bands.
template <class RowsTask>
void forEachRowBand(WorkerLease& lease, int32_t width, int32_t height, size_t minBandPixels, RowsTask&& rowsTask)
{
    const bool split = width > 0 && height > 1 && size_t(width) * size_t(height) / 2 >= minBandPixels;
    forEachRowBand(split ? lease.pool() : nullptr, width, height, minBandPixels, rowsTask);
}
