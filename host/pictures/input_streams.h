// The system's side of picture_inputs: which inputs are streams, and their copy.
#pragma once

#include <cstdint>
#include <filesystem>

namespace prismend {

// Whether `input` gives its bytes only once: "-", a pipe or a socket.
bool isStream(const std::filesystem::path& input);

// The stream read whole (at most `limit` bytes, else refused) into a file of the process
// that lives as long as it does; its name, for the readers to open.
std::filesystem::path spoolStream(const std::filesystem::path& input, uint64_t limit);

} // namespace prismend
