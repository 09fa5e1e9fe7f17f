// The system's side of picture_inputs: which inputs are streams, and their copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace prismend {

// Whether `input` may give its bytes only once ("-", a pipe, a socket), from its name
// and attributes, without opening it.
bool mayBeStream(const std::filesystem::path& input);

// A stream read whole (at most `limit` bytes, else refused) into a file of the process
// that lives as long as it does: its name, for the readers to open. Nothing for an
// input that is no stream after all (the readers then judge it).
std::optional<std::filesystem::path> spoolStream(const std::filesystem::path& input, uint64_t limit);

} // namespace prismend
