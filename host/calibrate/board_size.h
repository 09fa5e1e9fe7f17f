// The chessboard of the lens calibration, counted in squares as it is printed.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace prismend {

struct BoardSize {
    int columns = 10; // squares across
    int rows = 7;     // squares down

    // The inner corners, where four squares meet: what the detector looks for.
    cv::Size innerCorners() const { return {columns - 1, rows - 1}; }
    std::string text() const; // "10x7"
};

// "COLSxROWS", each 4 to 40 squares (the detector needs three inner corners a side); UsageError naming `option`
// otherwise.
BoardSize parseBoardSize(const std::string& text, const std::string& option = "--board");

} // namespace prismend
