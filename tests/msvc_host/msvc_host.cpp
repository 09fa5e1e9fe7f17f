// A host built as Microsoft's compiler builds one (MSVC ABI, its C++ exceptions,
// its run time from Wine's vcruntime140/ucrtbase/msvcp140), driving Prismend.efx
// through its export and raw slots:
// - the exceptions that leave the module are caught in every style of such a host;
// - the frames equal those that the MinGW-built conformance test gets;
// - with PrismendFaults.efx, every allocation and every VARIANT operation of a
//   whole run fails once in turn: each failure reaches the host as its own
//   exception type, the host's objects are unwound, the step repeated works, the
//   frames equal a failure-free run's and nothing of the module's leaks
//   (skipped with --no-sweep).
#include "catch_styles.h"
#include "forced_failures.h"
#include "frame_comparison.h"

namespace {

using namespace host;

// What follows the word on the command line, when a space stands before it.
const wchar_t* argumentAfter(const wchar_t* word)
{
    for (const wchar_t* p = GetCommandLineW(); *p; ++p) {
        if (*p != L' ')
            continue;
        int i = 0;
        while (word[i] && p[1 + i] == word[i])
            ++i;
        if (!word[i])
            return p + 1 + i;
    }
    return nullptr;
}

// The numbers after "sweep" on the command line of a child.
bool childArguments(int& kind, uint64_t& first, uint64_t& last)
{
    const wchar_t* p = argumentAfter(L"sweep ");
    if (!p)
        return false;
    uint64_t numbers[3] = {};
    for (uint64_t& number : numbers) {
        while (*p == L' ')
            ++p;
        while (*p >= L'0' && *p <= L'9')
            number = number * 10 + uint64_t(*p++ - L'0');
    }
    kind = int(numbers[0]);
    first = numbers[1];
    last = numbers[2];
    return true;
}

} // namespace

extern "C" void hostMain()
{
    int kind = 0;
    uint64_t first = 0, last = 0;
    if (childArguments(kind, first, last))
        ExitProcess(unsigned(sweepRange(kind, first, last)));
    proveShippedModuleStyles();
    proveOutOfMemoryStyles();
    compareWithMinGWFrames();
    if (!argumentAfter(L"--no-sweep")) {
        sweep(allocations, "allocation failures");
        sweep(variantOperations, "VARIANT failures");
    }
    print("msvc_host: ");
    printNumber(uint64_t(passed));
    print(" passed, ");
    printNumber(uint64_t(failed));
    print(" failed\n");
    ExitProcess(failed == 0 ? 0 : 1);
}
