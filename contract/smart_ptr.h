// Reference-counted owner of registry entries and parameter records.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Tarnix {

// The part of a holder that does not depend on the object's type, so that a smart_ptr of T can
// count and dispose of an object created as a U.
class refcount_ptr_base {
public:
    explicit refcount_ptr_base(int32_t initial) : count(initial) {}
    virtual ~refcount_ptr_base() = default;
    virtual void dispose() = 0;

    std::atomic<int32_t> count;
};

// The pointer and the holder are either both null or both set. Each object may be handed over as a
// raw pointer only once: a second smart_ptr made from it would count on its own and delete it
// again.
template <class T>
class smart_ptr {
public:
    // The holder knows the held object's concrete type U and deletes it as a U,
    // so records without a virtual destructor are destroyed correctly.
    template <class U>
    class refcount_ptr final : public refcount_ptr_base {
    public:
        explicit refcount_ptr(U* object) : refcount_ptr_base(1), object(object) {}
        ~refcount_ptr() override { delete object; }
        void dispose() override { delete this; }

        U* object;
    };

    smart_ptr() = default;

    template <class U>
    explicit smart_ptr(U* object) : pointer(object)
    {
        if (!object)
            return;
        try {
            holder = new refcount_ptr<U>(object);
        } catch (...) {
            // Ownership passes with the call, even when no holder can be allocated, so the caller
            // must not delete the object after an exception.
            delete object;
            throw;
        }
    }

    smart_ptr(const smart_ptr& other) : pointer(other.pointer), holder(other.holder)
    {
        // Relaxed order is enough: the copied pointer already keeps the count at 1 or more.
        if (holder)
            holder->count.fetch_add(1, std::memory_order_relaxed);
    }

    smart_ptr(smart_ptr&& other) noexcept
            : pointer(std::exchange(other.pointer, nullptr)), holder(std::exchange(other.holder, nullptr))
    {}

    smart_ptr& operator=(smart_ptr other) noexcept
    {
        // The copy or move was made for the parameter, which now takes the old pair and releases
        // it on return. Assigning a pointer to itself therefore works.
        std::swap(pointer, other.pointer);
        std::swap(holder, other.holder);
        return *this;
    }

    ~smart_ptr() { release(); }

    void release() noexcept
    {
        refcount_ptr_base* h = std::exchange(holder, nullptr);
        pointer = nullptr;
        // fetch_sub returns the count before the decrement, so 1 marks the last owner. The acquire
        // and release order makes the other owners' writes visible before the object is deleted.
        if (h && h->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            h->dispose();
    }

    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    T& operator*() const { return *pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    int32_t useCount() const { return holder ? holder->count.load(std::memory_order_relaxed) : 0; }

private:
    T* pointer = nullptr;
    refcount_ptr_base* holder = nullptr;
};

} // namespace Tarnix
