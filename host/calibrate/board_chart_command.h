// prismend chart --board: the command alone, without the chessboard's OpenCV types.
#pragma once

#include <string>

namespace prismend {

// prismend chart OUT --board COLSxROWS [--size WxH] [--format F].
int writeBoardChart(const std::string& output, const std::string& board, const std::string& size,
                    const std::string& format);

} // namespace prismend
