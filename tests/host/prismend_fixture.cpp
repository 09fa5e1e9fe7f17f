/*
 * Limits the memory of the test process before the first test runs, and chooses the tool that the
 * tests start. Child processes inherit the limit; a sanitizer build sets none on the process and
 * returns allocator options for the child's environment instead. The tool is chosen from the
 * environment at the first call of tool() and stays the same afterwards.
 */
#include "tests/host/prismend_fixture.h"

#include <sys/resource.h>

#include <cstdlib>

namespace hosttest {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

struct MemoryCap : ::testing::Environment {
    void SetUp() override
    {
        if (sanitized)
            return;
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_DATA, &limit), 0);
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > memoryCapBytes)
            limit.rlim_cur = memoryCapBytes;
        ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0) << "the memory cap cannot be set";
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new MemoryCap);

std::string withCap(const char* name)
{
    const char* current = std::getenv(name);
    // Options already set stay in front and the cap follows them, so the cap wins over an earlier
    // setting of the same flag.
    return std::string(name) + "=" + (current && *current ? std::string(current) + ":" : "") +
        "max_allocation_size_mb=" + std::to_string(memoryCapBytes >> 20) + ":allocator_may_return_null=1";
}

} // namespace

bool memoryCapIsProcessLimit() { return !sanitized; }

std::vector<std::string> sanitizerMemoryCap()
{
    if (!sanitized)
        return {};
    return {withCap("ASAN_OPTIONS"), withCap("TSAN_OPTIONS")};
}

const Tool& tool()
{
    static const Tool chosen = [] {
        const char* file = std::getenv("PRISMEND_TOOL");
        const char* runner = std::getenv("PRISMEND_TOOL_RUNNER");
        Tool t;
        t.file = file && *file ? file : PRISMEND_HOST_FILE;
        t.runner = runner ? runner : "";
        t.windows = t.file.ends_with(".exe");
        return t;
    }();
    return chosen;
}

} // namespace hosttest
