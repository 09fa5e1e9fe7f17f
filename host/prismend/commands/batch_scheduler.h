// Runs the pictures of one command through read -> filter -> write on all cores: reading
// and writing on any worker; with one filter object the pictures go through it one at a
// time in input order, as the host runs a stream, with several each goes to the next free
// one as soon as it is read. No more pictures are in flight than the memory budget and
// the worker count allow. Each input's outcome is reported in input
// order as soon as it and every one before it is finished.
#pragma once

#include "host/session/frame.h"

#include <cstdint>
#include <functional>
#include <string>

namespace prismend {

struct BatchSteps {
    std::function<Frame(size_t input)> read;
    // `object` is the filter object to use, below BatchLimits::filterObjects; no two
    // calls use one object at once.
    std::function<Frame(size_t input, size_t object, Frame source)> filter;
    std::function<void(size_t input, Frame result)> write;
    // The memory one input takes while in flight, from its header.
    std::function<uint64_t(size_t input)> bytesInFlight;
};

// A failed input: its message as the tool prints it (without the prefix) and the exit
// status it asks (2 refused, 1 the module or memory failed).
struct BatchOutcome {
    bool failed = false;
    std::string message;
    int status = 0;
};

using BatchReport = std::function<void(size_t input, const BatchOutcome& outcome)>;

struct BatchLimits {
    unsigned workers = 1;        // threads that read and write (and take turns filtering)
    uint64_t memoryBudget = 0;   // bytes in flight; one input is always admitted alone
    size_t maxInFlight = 1;
    size_t filterObjects = 1;
};

// Runs inputs 0 .. count-1; returns the highest status of any failed input, 0 if none.
// `report` is called on one thread at a time, in input order.
int runBatch(size_t count, const BatchSteps& steps, const BatchLimits& limits, const BatchReport& report);

} // namespace prismend
