// How much memory this process may take: the smallest of the machine's memory and
// the address-space and data limits set on the process (setrlimit, ulimit -v).
#pragma once

#include <cstdint>

namespace prismend {

uint64_t memoryLimit();

} // namespace prismend
