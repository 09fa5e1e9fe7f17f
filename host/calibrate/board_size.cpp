/*
 * Turns a board's squares into text and back: parseBoardSize reads the form BoardSize::text writes
 * and refuses anything else with a UsageError that names the option.
 */
#include "host/calibrate/board_size.h"

#include "host/session/errors.h"
#include "host/pictures/picture.h"
#include "host/session/text.h"

#include <charconv>

namespace prismend {

std::string BoardSize::text() const { return std::to_string(columns) + "x" + std::to_string(rows); }

BoardSize parseBoardSize(const std::string& text, const std::string& option)
{
    const auto parse = [](std::string_view part, int& value) {
        // from_chars takes no leading space or plus sign, and the end check refuses leftovers: in
        // "10x7x2" the second part, "7x2", stops at the x.
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        return error == std::errc() && end == part.data() + part.size() && value >= 4 && value <= 40;
    };
    BoardSize board;
    const size_t x = text.find('x');
    if (x == std::string::npos || !parse(std::string_view(text).substr(0, x), board.columns) ||
        !parse(std::string_view(text).substr(x + 1), board.rows))
        throw UsageError(option + " " + inQuotes(text) + ": expected COLSxROWS squares, each 4 to 40");
    return board;
}

} // namespace prismend
