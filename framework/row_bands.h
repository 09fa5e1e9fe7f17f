// Splitting a frame's rows into bands for a worker pool.
#pragma once

#include "framework/row_range.h"
#include "framework/worker_lease.h"
#include "framework/worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Bands per pool thread unless a split says otherwise: more than one, so that a
// thread slowed by other work leaves its share to the others.
inline constexpr int bandsPerThread = 4;

// When a frame is split and how finely: frames of fewer than minPixels pixels stay
// whole, others get about perThread bands per pool thread.
struct RowSplit {
    constexpr RowSplit(size_t minPixels, int perThread = bandsPerThread) : minPixels(minPixels), perThread(perThread) {}
    size_t minPixels;
    int perThread;
};

// The splits of the module's kernels. Below these sizes threads would cost more than
// they give; bench/ measures both sides of each.
namespace row_splits {
inline constexpr RowSplit gainMap{640 * 480};
inline constexpr RowSplit gains{960 * 540};
// The map builds write 16 bytes a pixel: fine bands keep every thread busy to the end
// of the map when other work takes some of them.
inline constexpr RowSplit remapMaps{320 * 240, 16};
inline constexpr RowSplit remap{640 * 480};
// Never split: for work whose bands must not run at once.
inline constexpr RowSplit whole{SIZE_MAX};
} // namespace row_splits

// Whether a width x height frame is large enough to split.
inline bool splitsFrame(int32_t width, int32_t height, RowSplit split)
{
    return width > 0 && height > 1 && size_t(width) * size_t(height) >= split.minPixels;
}

// The split rule: one band for a frame too small to split or for a single thread, else
// about split.perThread bands per thread, at most one per row.
inline int bandCount(unsigned threads, int32_t width, int32_t height, RowSplit split)
{
    if (threads <= 1 || !splitsFrame(width, height, split))
        return 1;
    return int(std::clamp(int64_t(threads) * split.perThread, int64_t(1), int64_t(height)));
}

// Band `band` of `bands` over height rows: consecutive and together every row.
inline RowRange bandRows(int band, int bands, int32_t height)
{
    return {int32_t(int64_t(height) * band / bands), int32_t(int64_t(height) * (band + 1) / bands)};
}

// Runs rowsTask(RowRange) over the bands of a width x height frame on the pool, or
// once for all rows on the calling thread without a pool or for a frame of fewer
// than split.minPixels pixels; returns when every band is done. rowsTask must not
// throw.
template <class RowsTask>
void forEachRowBand(WorkerPool* pool, int32_t width, int32_t height, RowSplit split, RowsTask&& rowsTask)
{
    const int bands = pool ? bandCount(pool->threads(), width, height, split) : 1;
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
void forEachRowBand(WorkerLease& lease, int32_t width, int32_t height, RowSplit split, RowsTask&& rowsTask)
{
    forEachRowBand(splitsFrame(width, height, split) ? lease.pool() : nullptr, width, height, split, rowsTask);
}
