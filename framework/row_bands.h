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

// The number of bands for a frame: one for a frame of fewer than minSplitPixels
// pixels, else about bandsPerThread per thread, at most one per row.
inline int bandCount(unsigned threads, int32_t width, int32_t height, size_t minSplitPixels)
{
    if (width <= 0 || height <= 1 || threads <= 1 || size_t(width) * size_t(height) < minSplitPixels)
        return 1;
    return int(std::min(int64_t(threads) * bandsPerThread, int64_t(height)));
}

// Band `band` of `bands` over height rows: consecutive and together every row.
inline RowRange bandRows(int band, int bands, int32_t height)
{
    return {int32_t(int64_t(height) * band / bands), int32_t(int64_t(height) * (band + 1) / bands)};
}

// Runs rowsTask(RowRange) over the bands of a width x height frame on the pool, or
// once for all rows on the calling thread without a pool or for a frame of fewer
// than minSplitPixels pixels; returns when every band is done. rowsTask must not
// throw.
template <class RowsTask>
void forEachRowBand(WorkerPool* pool, int32_t width, int32_t height, size_t minSplitPixels, RowsTask&& rowsTask)
{
    const int bands = pool ? bandCount(pool->threads(), width, height, minSplitPixels) : 1;
    if (bands <= 1) {
        rowsTask(RowRange{0, std::max(height, int32_t(0))});
        return;
    }
    auto band = [&](int index) { rowsTask(bandRows(index, bands, height)); };
    pool->forEachBand(bands, band);
}

// The same on the lease's pool, which is asked for (and so started) only for a
// frame large enough to split.
template <class RowsTask>
void forEachRowBand(WorkerLease& lease, int32_t width, int32_t height, size_t minSplitPixels, RowsTask&& rowsTask)
{
    const bool split = width > 0 && height > 1 && size_t(width) * size_t(height) >= minSplitPixels;
    forEachRowBand(split ? lease.pool() : nullptr, width, height, minSplitPixels, rowsTask);
}
