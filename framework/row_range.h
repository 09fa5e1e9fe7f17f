// A band of rows of a frame: rows begin ... end - 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

struct RowRange {
    int32_t begin;
    int32_t end;
};

// Every row, whatever the height.
inline constexpr RowRange allRows{0, std::numeric_limits<int32_t>::max()};

// The rows of the range that a frame of this height has; empty (begin == end) when none.
inline RowRange rowsWithin(RowRange rows, int32_t height)
{
    const int32_t end = std::clamp(rows.end, int32_t(0), std::max(height, int32_t(0)));
    return {std::clamp(rows.begin, int32_t(0), end), end};
}
