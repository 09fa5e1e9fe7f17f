/*
 * Checks shared ownership by counting live objects: constructors and destructors adjust static
 * counters, and the tests compare these with the pointer's own use count. Since the counters are
 * static, each test that uses one must bring it back to zero for the next.
 */
#include "contract/smart_ptr.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() { --live; }
};

// No virtual destructor: the holder must delete it as its concrete type.
struct Base {
    int value = 1;
};
struct Derived final : Base {
    static inline int destroyed = 0;
    ~Derived() { ++destroyed; }
};

using Tarnix::smart_ptr;

TEST(SmartPtr, CopiesShareOneHolderAndTheLastReleaseDeletes)
{
    {
        smart_ptr<Counted> a(new Counted);
        EXPECT_EQ(a.useCount(), 1);
        smart_ptr<Counted> b = a;
        EXPECT_EQ(a.useCount(), 2);
        smart_ptr<Counted> c = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(c.useCount(), 2) << "a move does not touch the count";
        // c still owns the object, so it outlives this release and goes only at the end of the
        // scope.
        a.release();
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(a.useCount(), 0);
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(SmartPtr, AssignmentReleasesThePreviousObject)
{
    smart_ptr<Counted> a(new Counted);
    a = smart_ptr<Counted>(new Counted);
    EXPECT_EQ(Counted::live, 1);
    a = smart_ptr<Counted>();
    EXPECT_EQ(Counted::live, 0);
}

TEST(SmartPtr, DeletesThroughTheConcreteType)
{
    {
        smart_ptr<Base> p(new Derived);
        EXPECT_EQ(p->value, 1);
    }
    EXPECT_EQ(Derived::destroyed, 1);
}

TEST(SmartPtr, CountsAtomicallyAcrossThreads)
{
    smart_ptr<Counted> shared(new Counted);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                smart_ptr<Counted> copy = shared;
                (void)copy;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // The lambda captures by value, so each thread owns a reference besides its loop copies. The
    // count is back to 1 only after the joins; a lost update in the 80,000 copies would show here.
    EXPECT_EQ(shared.useCount(), 1);
    shared.release();
    EXPECT_EQ(Counted::live, 0);
}

} // namespace
