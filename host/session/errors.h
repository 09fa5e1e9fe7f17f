// The two ways a host's request fails; prismend tells them apart by its exit status.
#pragma once

#include <stdexcept>

namespace prismend {

// A failure that the user can act on: a file, a name or a value of the command line.
// Its message is complete (prismend prints it and exits with 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module answered a result code other than success. Exit status 1.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace prismend
