// The inputs of a command, each through a step on a worker of its own, on every core.
#pragma once

#include <cstddef>
#include <functional>

namespace prismend {

// The workers the machine has, at least one.
unsigned hardwareWorkers();

// Runs `step` for inputs 0 .. count-1 on up to `workers` threads; when steps throw, the
// exception of the first such input in order is thrown once all are done.
void forEachInput(size_t count, unsigned workers, const std::function<void(size_t input)>& step);

} // namespace prismend
