// AddRef, Release and QueryInterface from many threads on one filter object: the count
// never drops below the references still held, and the object is destroyed once, by
// whichever thread gives back the last reference.
#include "tests/stress/stress_support.h"
#include "tests/support/test_filter.h"
#include "tests/support/tested_filters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int threads = 8;

// {9a3c2f41-0000-4000-8000-00000000f11e}: an interface the filters do not have.
const GUID unknownInterface = {0x9a3c2f41, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xf1, 0x1e}};

struct Faces {
    Tarnix::IFrameFilter* primary;
    Tarnix::IParameterCtrl* parameters;
};

// One round of the calls a host makes on an object it holds a reference to; `held`
// is the number of references that stay with others meanwhile. False on any wrong answer.
bool useObject(const Faces& faces, uint32_t held)
{
    bool ok = faces.primary->AddRef() >= held + 1;
    void* out = nullptr;
    ok = faces.primary->QueryInterface(Tarnix::IID_IUnknownValue, &out) == S_OK && out == faces.primary && ok;
    out = nullptr;
    ok = faces.primary->QueryInterface(Tarnix::IID_IParameterCtrl, &out) == S_OK && out == faces.parameters && ok;
    out = &out;
    ok = faces.primary->QueryInterface(unknownInterface, &out) == E_NOINTERFACE && out == &out && ok;
    Tarnix::ParameterInfo info{};
    ok = faces.parameters->getParameterInfo(0, &info) && ok;
    ok = faces.primary->Release() >= held + 1 && ok; // the QueryInterface reference
    ok = faces.primary->Release() >= held && ok;     // the AddRef reference
    return ok;
}

Faces facesOf(Tarnix::IFrameFilter* filter)
{
    void* face = nullptr;
    filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face);
    return {filter, static_cast<Tarnix::IParameterCtrl*>(face)};
}

struct ObjectCase {
    std::string label;
    std::function<Tarnix::IFrameFilter*()> make;
    int (*live)(); // objects alive, where the class counts them; null elsewhere
};

void PrintTo(const ObjectCase& item, std::ostream* out) { *out << item.label; }

int liveObjects(const ObjectCase& objectCase) { return objectCase.live ? objectCase.live() : 0; }
bool countsObjects(const ObjectCase& objectCase) { return objectCase.live != nullptr; }

template <class T>
Tarnix::IFrameFilter* make()
{
    return Tarnix::CFilterFactory::FilterItem<T>().newInstance();
}

class ReferenceCounting : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(ReferenceCounting, CountsFromManyThreadsBalanceWhileTheOwnerHoldsOn)
{
    const ObjectCase& objectCase = GetParam();
    const int liveBefore = liveObjects(objectCase);
    const Faces faces = facesOf(objectCase.make());
    for (int i = 0; i < threads; ++i)
        faces.primary->AddRef(); // one reference for each thread

    stress::StartLine start(threads);
    std::atomic<bool> wrongAnswer{false};
    std::vector<uint32_t> lastReleases(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            start.arriveAndWait();
            const stress::Bound bound(std::chrono::milliseconds(300), 20000);
            for (long round = 0; bound.goOn(round); ++round)
                if (!useObject(faces, 2)) // its own reference and the owner's stay
                    wrongAnswer = true;
            lastReleases[i] = faces.primary->Release();
        });
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_FALSE(wrongAnswer);
    for (int i = 0; i < threads; ++i)
        EXPECT_GE(lastReleases[i], 1u) << "thread " << i << ": the owner still holds a reference";
    if (countsObjects(objectCase)) {
        EXPECT_EQ(liveObjects(objectCase), liveBefore + 1);
    }
    EXPECT_EQ(faces.primary->AddRef(), 2u) << "every thread gave back what it took";
    EXPECT_EQ(faces.primary->Release(), 1u);
    EXPECT_EQ(faces.primary->Release(), 0u);
    EXPECT_EQ(liveObjects(objectCase), liveBefore);
}

TEST_P(ReferenceCounting, TheThreadThatReleasesLastDestroysTheObjectOnce)
{
    const ObjectCase& objectCase = GetParam();
    const int liveBefore = liveObjects(objectCase);
    const stress::Bound rounds(std::chrono::milliseconds(700), 300);
    for (long round = 0; rounds.goOn(round); ++round) {
        const Faces faces = facesOf(objectCase.make());
        for (int i = 1; i < threads; ++i)
            faces.primary->AddRef(); // the creator's reference goes to thread 0

        stress::StartLine start(threads);
        std::atomic<bool> wrongAnswer{false};
        std::atomic<int> lastOnes{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&] {
                start.arriveAndWait();
                for (int k = 0; k < 20; ++k)
                    if (!useObject(faces, 1))
                        wrongAnswer = true;
                if (faces.primary->Release() == 0)
                    ++lastOnes;
            });
        for (std::thread& worker : workers)
            worker.join();

        ASSERT_FALSE(wrongAnswer) << "round " << round;
        ASSERT_EQ(lastOnes.load(), 1) << "round " << round << ": one Release answers 0";
        ASSERT_EQ(liveObjects(objectCase), liveBefore) << "round " << round << ": the object is gone";
    }
}

// Every filter of the module's list, and the tests' own class, which counts its objects.
std::vector<ObjectCase> objectCases()
{
    std::vector<ObjectCase> cases;
    for (const TestedFilter& filter : testedFilters())
        cases.push_back({filter.name(), filter.create, nullptr});
    cases.push_back({"CountedFilter", make<TestFilter>, [] { return TestFilter::liveObjects.load(); }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Objects, ReferenceCounting, ::testing::ValuesIn(objectCases()),
                         [](const auto& info) { return info.param.label; });

} // namespace
