/*
 * Replaces the global operator new and delete, so that allocations made through them anywhere in
 * the program pass through allocate and release. allocate updates the counters, decides whether a
 * requested failure is due, and puts a header in front of the memory from malloc; release reads
 * that header back to find the block to free. Counters and failure settings are atomics shared by
 * the whole process, while arming and uncounting are depths kept per thread, so one thread's scope
 * leaves the others alone.
 */
#include "tests/support/counting_allocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace counting_allocator {
namespace {

std::atomic<int64_t> live{0};
std::atomic<uint64_t> made{0};
std::atomic<uint64_t> armedCount{0};
std::atomic<uint64_t> failingIndex{0};
std::atomic<bool> thrown{false};
// Depths rather than flags, so that nested scopes work: the inner destructor leaves the outer
// scope in force.
thread_local int armedDepth = 0;
thread_local int uncountedDepth = 0;

std::atomic<bool> sizedPending{false};
std::atomic<std::size_t> sizedSmallest{0};
std::atomic<std::size_t> sizedLargest{0};
std::atomic<int64_t> sizedSkips{0};

// Each block starts with a header that holds what malloc gave and whether the block
// is counted, so that a block is uncounted at its release exactly when it was at its
// allocation.
struct Header {
    void* block;
    bool counted;
};

bool failsNow(std::size_t size)
{
    // The index starts at 1, which is why a failingIndex of 0 never matches. An allocation that
    // fails here returns before the sized check and uses up none of its skips.
    if (armedDepth > 0) {
        const uint64_t index = armedCount.fetch_add(1) + 1;
        if (index == failingIndex.load()) {
            thrown = true;
            return true;
        }
    }
    // fetch_sub gives the value before the subtraction: with a skip of 2, the first two matching
    // requests see 2 and 1 and pass, and the third sees 0 and fails.
    if (sizedPending.load() && size >= sizedSmallest.load() && size <= sizedLargest.load() &&
        sizedSkips.fetch_sub(1) == 0) {
        sizedPending = false;
        return true;
    }
    return false;
}

void* allocate(std::size_t size, std::size_t alignment, bool mayThrow)
{
    ++made;
    // For nothrow requests failsNow is not even called, so they neither advance the armed count
    // nor use up a skip.
    if (mayThrow && failsNow(size))
        throw std::bad_alloc();
    alignment = std::max(alignment, alignof(std::max_align_t));
    // The extra alignment bytes leave room to round up. With a 16-byte header, a block at 0x1010
    // and alignment 64, start is 0x1020, the user's memory begins at 0x1040 and the header lies at
    // 0x1030.
    void* block = std::malloc(size + sizeof(Header) + alignment);
    if (!block) {
        if (mayThrow)
            throw std::bad_alloc();
        return nullptr;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(Header);
    char* user = reinterpret_cast<char*>((start + alignment - 1) / alignment * alignment);
    const Header header{block, uncountedDepth == 0};
    std::memcpy(user - sizeof header, &header, sizeof header);
    if (header.counted)
        ++live;
    return user;
}

void release(void* user, std::size_t) noexcept
{
    // Deleting null is allowed, and there is no header in front of it to read.
    if (!user)
        return;
    Header header;
    std::memcpy(&header, static_cast<char*>(user) - sizeof header, sizeof header);
    if (header.counted)
        --live;
    std::free(header.block);
}

} // namespace

int64_t liveAllocations() { return live.load(); }

uint64_t allocations() { return made.load(); }

void failSized(std::size_t smallest, std::size_t largest, uint64_t skip)
{
    // Lowered first and raised last, so that a check begun in between does not act on a
    // half-written range.
    sizedPending = false;
    sizedSmallest = smallest;
    sizedLargest = largest;
    sizedSkips = int64_t(skip);
    sizedPending = true;
}

bool sizedFailurePending() { return sizedPending.load(); }

void cancelSizedFailure() { sizedPending = false; }

// Leaves a failure set by failSized as it is; the two kinds are independent.
void reset(uint64_t failAt)
{
    armedCount = 0;
    thrown = false;
    failingIndex = failAt;
}

uint64_t armedAllocations() { return armedCount.load(); }

bool failureThrown() { return thrown.load(); }

Armed::Armed() { ++armedDepth; }

Armed::~Armed() { --armedDepth; }

Uncounted::Uncounted() { ++uncountedDepth; }

Uncounted::~Uncounted() { --uncountedDepth; }

} // namespace counting_allocator

using counting_allocator::allocate;
using counting_allocator::release;

constexpr std::size_t plain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return allocate(size, plain, true); }
void* operator new[](std::size_t size) { return allocate(size, plain, true); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a), true); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a), true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, plain, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, plain, false); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, std::size_t(a), false);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, std::size_t(a), false);
}

// The second argument of release is ignored in every form below, since the header already tells
// where the block starts.
void operator delete(void* p) noexcept { release(p, plain); }
void operator delete[](void* p) noexcept { release(p, plain); }
void operator delete(void* p, std::size_t) noexcept { release(p, plain); }
void operator delete[](void* p, std::size_t) noexcept { release(p, plain); }
void operator delete(void* p, std::align_val_t a) noexcept { release(p, std::size_t(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { release(p, std::size_t(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { release(p, std::size_t(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { release(p, std::size_t(a)); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p, plain); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p, plain); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { release(p, std::size_t(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { release(p, std::size_t(a)); }
