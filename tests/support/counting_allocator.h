// The global operator new and delete of a test program, replaced: every allocation
// is counted; while armed the n-th armed allocation throws std::bad_alloc, and a
// failure can be set for the next allocation of a size. Allocations of the nothrow
// forms are counted and never fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace counting_allocator {

// Counted allocations made and not yet freed, in the whole process.
int64_t liveAllocations();

// Allocations made in the whole process since it started, counted or not.
uint64_t allocations();

// The allocation of a size from smallest to largest that comes after `skip` others of
// such a size throws, once; any failure set before is replaced.
void failSized(std::size_t smallest, std::size_t largest, uint64_t skip = 0);

// Whether the failure set by failSized is still to come.
bool sizedFailurePending();

// The failure set by failSized does not come.
void cancelSizedFailure();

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
