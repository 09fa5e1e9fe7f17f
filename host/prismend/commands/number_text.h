// Numbers as the user writes them on the command line, read the same way in every
// locale: an optional sign, decimal digits with '.' as the decimal point, an optional
// exponent; blanks around it are allowed. Nothing else (no "0,15", no hexadecimal,
// no "inf" or "nan").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prismend {

std::optional<double> readNumber(std::string_view text);

// Why `text` is no number, for a message: it names a comma used as the decimal point.
std::string whyNoNumber(std::string_view text);

} // namespace prismend
