// The global operator new and delete of a test program, replaced: every allocation
// is counted, and while armed the n-th armed allocation throws std::bad_alloc.
#pragma once

#include <cstdint>

namespace counting_allocator {

// Counted allocations made and not yet freed, in the whole process.
int64_t liveAllocations();

// Counting of armed allocations starts again from 0; the failAt-th one (from 1)
// throws, once. 0 never fails.
void reset(uint64_t failAt);

// Allocations made while armed since the last reset.
uint64_t armedAllocations();

// Whether the failure set by reset has been thrown.
bool failureThrown();

// Arms the allocator for the calling thread while it lives.
class Armed {
public:
    Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
    ~Armed();
};

// Allocations of the calling thread while it lives are not counted: the test's
// own records, kept across the unload.
class Uncounted {
public:
    Uncounted();
    Uncounted(const Uncounted&) = delete;
    Uncounted& operator=(const Uncounted&) = delete;
    ~Uncounted();
};

// Runs f armed and returns its result.
template <class F>
auto armed(F&& f)
{
    Armed scope;
    return f();
}

// Runs f uncounted.
template <class F>
void uncounted(F&& f)
{
    Uncounted scope;
    f();
}

} // namespace counting_allocator
