/*
 * Replaces the global allocation operators so that a test can count live blocks and make a chosen
 * allocation throw. The new operators go through allocate, which leaves a flag in front of the
 * user pointer, and the delete operators through release, which reads it back. Depths kept per
 * thread decide whether an allocation is armed or uncounted, while the counters are atomics shared
 * by the process. A test calls reset first, allocates within an Armed scope, then asks for the
 * results.
 */
#include "tests/allocation/counting_allocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace counting_allocator {
namespace {

std::atomic<int64_t> live{0};
std::atomic<uint64_t> armedCount{0};
std::atomic<uint64_t> failingIndex{0};
std::atomic<bool> thrown{false};
thread_local int armedDepth = 0;
thread_local int uncountedDepth = 0;

// Each block carries a header that says whether it is counted, so that a block
// is uncounted at its release exactly when it was at its allocation.
constexpr std::size_t headerSize = alignof(std::max_align_t);

void* allocate(std::size_t size, std::size_t alignment, bool mayThrow)
{
    // The index is taken before any memory is, so a failing attempt counts as armed but not as
    // live. After reset(3) the indexes run 1, 2, 3: the third throws, and 4 no longer matches.
    // Indexes start at 1, so a failingIndex of 0 matches none.
    if (mayThrow && armedDepth > 0) {
        const uint64_t index = armedCount.fetch_add(1) + 1;
        if (index == failingIndex.load()) {
            thrown = true;
            throw std::bad_alloc();
        }
    }
    // The offset must keep the user pointer aligned and still hold the flag: with a 16-byte
    // header, alignment 64 gives 64. It also makes a request for 0 bytes a non-zero one.
    const std::size_t offset = std::max(headerSize, alignment);
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t))
        block = std::malloc(size + offset);
    else if (posix_memalign(&block, alignment, size + offset) != 0)
        block = nullptr;
    if (!block) {
        if (mayThrow)
            throw std::bad_alloc();
        return nullptr;
    }
    const bool counted = uncountedDepth == 0;
    char* user = static_cast<char*>(block) + offset;
    std::memcpy(user - sizeof counted, &counted, sizeof counted);
    if (counted)
        ++live;
    return user;
}

// alignment must be the one given to allocate, since the start of the block is found by
// subtracting the same offset. The stored flag decides the count, not the thread's present
// uncountedDepth, so a block may be freed outside the scope or on another thread.
void release(void* user, std::size_t alignment) noexcept
{
    if (!user)
        return;
    bool counted;
    std::memcpy(&counted, static_cast<char*>(user) - sizeof counted, sizeof counted);
    if (counted)
        --live;
    std::free(static_cast<char*>(user) - std::max(headerSize, alignment));
}

} // namespace

int64_t liveAllocations() { return live.load(); }

// live is left alone, so a leak check has to compare liveAllocations before and after.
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
// The nothrow forms are neither numbered nor failed while armed, yet they count as live.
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
