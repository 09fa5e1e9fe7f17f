// A host built as Microsoft's compiler builds one (MSVC ABI, its C++ exceptions,
// its run time from Wine's vcruntime140/ucrtbase/msvcp140), driving Prismend.efx
// through its export and raw slots:
// - the exceptions that leave the module are caught in every style of such a host;
// - the frames equal those that the MinGW-built conformance test gets;
// - with PrismendFaults.efx, every allocation and every VARIANT operation of a
//   whole run fails once in turn: each failure reaches the host as its own
//   exception type, the host's objects are unwound, the step repeated works, the
//   frames equal a failure-free run's and nothing of the module's leaks.
#include "scenario.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace {

using namespace host;

constexpr long dispBadVarType = long(0x80020008);
constexpr wchar_t shippedModule[] = L"Prismend.efx";
constexpr wchar_t faultsModule[] = L"PrismendFaults.efx";

struct Faults {
    explicit Faults(const LoadedModule& module)
        : arm(module.symbol<void(int32_t, uint64_t)>("prismendFaultsArm")),
          calls(module.symbol<uint64_t(int32_t)>("prismendFaultsCalls")),
          fired(module.symbol<int32_t()>("prismendFaultsFired")),
          reportedCode(module.symbol<int32_t()>("prismendFaultsReportedCode")),
          live(module.symbol<int64_t()>("prismendFaultsLive")),
          failedFunction(module.symbol<const char*()>("prismendFaultsFailedFunction"))
    {
    }
    bool present() const { return arm && calls && fired && reportedCode && live && failedFunction; }

    void (*arm)(int32_t kind, uint64_t at);
    uint64_t (*calls)(int32_t kind);
    int32_t (*fired)();
    int32_t (*reportedCode)();
    int64_t (*live)();
    const char* (*failedFunction)();
};
enum { allocations = 1, variantOperations = 2 };

// ---- catch styles ----

// Each style runs `raise` and tells whether it caught what it should.
template <class Raise>
void proveCatchStyles(const char* kind, Raise raise, bool outOfMemory, long code, void* parameters)
{
    const char* expectedName = outOfMemory ? "class std::bad_alloc" : "class Tarnix::hresult_error";
    const char* expectedText = outOfMemory ? "bad allocation" : "variant operation failed";
    print("catch styles: ");
    print(kind);
    print("\n");

    // By reference to the thrown type, with the host's own objects unwound.
    {
        bool caught = false, unwound = false;
        try {
            Sentinel sentinel(unwound);
            raise();
        } catch (const std::bad_alloc& error) {
            caught = outOfMemory && strcmp(error.what(), expectedText) == 0;
        } catch (const Tarnix::hresult_error& error) {
            caught = !outOfMemory && error.code == code && strcmp(error.what(), expectedText) == 0;
        }
        check(caught, kind, "catch (const T&) of the thrown type, what(), code");
        check(unwound, kind, "the host's object in the try block is destroyed");
    }
    // By reference to std::exception: the dynamic type is the module's.
    {
        bool caught = false;
        try {
            raise();
        } catch (const std::exception& error) {
            caught = strcmp(typeid(error).name(), expectedName) == 0 && strcmp(error.what(), expectedText) == 0;
            if (!outOfMemory) {
                const auto* result = dynamic_cast<const Tarnix::hresult_error*>(&error);
                const auto* runtime = dynamic_cast<const std::runtime_error*>(&error);
                caught = caught && result && result->code == code && runtime;
            } else {
                caught = caught && dynamic_cast<const std::bad_alloc*>(&error);
            }
        }
        check(caught, kind, "catch (const std::exception&): typeid, dynamic_cast, what()");
    }
    // By value: the caught type's copy.
    {
        bool caught = false;
        try {
            raise();
        } catch (std::exception error) {
            caught = typeid(error) == typeid(std::exception) && strcmp(error.what(), expectedText) == 0;
        }
        check(caught, kind, "catch (std::exception) by value: a std::exception with the text");
    }
    {
        bool caught = false;
        if (outOfMemory) {
            try {
                raise();
            } catch (std::bad_alloc error) {
                caught = typeid(error) == typeid(std::bad_alloc) && strcmp(error.what(), expectedText) == 0;
            }
        } else {
            try {
                raise();
            } catch (Tarnix::hresult_error error) {
                caught = typeid(error) == typeid(Tarnix::hresult_error) && error.code == code;
            }
        }
        check(caught, kind, "catch (T) by value of the thrown type");
    }
    // catch (...), calling the module again inside the handler, keeping the
    // exception in an exception_ptr and rethrowing it later.
    {
        bool caught = false, calledInside = false;
        std::exception_ptr kept;
        try {
            raise();
        } catch (...) {
            caught = true;
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_R4;
            calledInside = call<int32_t>(parameters, parameter_slot::getParameter, L"Amount", &value) == 0;
            kept = std::current_exception();
        }
        check(caught, kind, "catch (...)");
        check(calledInside, kind, "the module answers a call made inside the handler");
        check(bool(kept), kind, "std::current_exception keeps the exception");
        bool rethrown = false;
        try {
            std::rethrow_exception(kept);
        } catch (const std::bad_alloc&) {
            rethrown = outOfMemory;
        } catch (const Tarnix::hresult_error& error) {
            rethrown = !outOfMemory && error.code == code;
        } catch (...) {
        }
        check(rethrown, kind, "std::rethrow_exception brings back the same type");
    }
}

// A VARIANT of a type that VariantCopy refuses: setParameter raises hresult_error.
void raiseWithBadVariant(void* parameters)
{
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x7fff;
    call<int32_t>(parameters, parameter_slot::setParameter, L"Amount", &bad);
}

// Structured exception handling around the same call: the host's __except sees
// the C++ exception code.
unsigned long codeSeenByExcept(void* parameters)
{
    unsigned long code = 0;
    __try {
        raiseWithBadVariant(parameters);
    } __except (code = _exception_code(), 1) {
    }
    return code;
}

void proveShippedModuleStyles()
{
    LoadedModule module(shippedModule);
    if (!check(module.isOpen(), "shipped module", "Prismend.efx loads and exports getFilterFactory"))
        return;
    void* filter = newFilter(module.factory(), L"Vignetting");
    if (!check(filter != nullptr, "shipped module", "newFilterInstance(Vignetting)"))
        return;
    void* parameters = parametersOf(filter);
    proveCatchStyles("hresult_error from a refused VARIANT", [&] { raiseWithBadVariant(parameters); }, false,
                     dispBadVarType, parameters);
    check(codeSeenByExcept(parameters) == 0xE06D7363, "__try/__except", "sees the C++ exception code 0xE06D7363");
    check(call<unsigned long>(filter, filter_slot::Release) == 0, "shipped module", "Release after the exceptions");
}

void proveOutOfMemoryStyles()
{
    LoadedModule module(faultsModule);
    Faults faults(module);
    if (!check(module.isOpen() && faults.present(), "faults module", "PrismendFaults.efx loads with its controls"))
        return;
    void* factory = module.factory();
    void* filter = newFilter(factory, L"Vignetting");
    void* parameters = parametersOf(filter);
    proveCatchStyles("bad_alloc from newFilterInstance", [&] {
        faults.arm(allocations, 1);
        newFilter(factory, L"Perspective Distortion");
    }, true, 0, parameters);
    faults.arm(0, 0);
    call<unsigned long>(filter, filter_slot::Release);
}

// ---- frames ----

void compareWithMinGWFrames()
{
    LoadedModule module(shippedModule);
    RunRecord record;
    Scenario scenario(record, nullptr);
    scenario.run(module);
    wchar_t path[520];
    wchar_t name[64];
    int at = 0;
    for (const char* c = frame_cases::digestFileName; *c; ++c)
        name[at++] = wchar_t(*c);
    name[at] = 0;
    pathBeside(path, name);
    char* text = readFile(path);
    if (!check(text != nullptr, "frames", "the conformance test's digest file is there"))
        return;
    for (int i = 0; i < frame_cases::caseCount; ++i) {
        char line[96];
        const char* label = frame_cases::cases[i].label;
        int n = 0;
        while (label[n]) {
            line[n] = label[n];
            ++n;
        }
        line[n++] = '\t';
        for (int d = 15; d >= 0; --d)
            line[n++] = "0123456789abcdef"[(record.digests[i] >> (4 * d)) & 15];
        line[n++] = '\n';
        line[n] = 0;
        bool found = false;
        for (const char* p = text; *p && !found; ++p)
            found = (p == text || p[-1] == '\n') && memcmp(p, line, size_t(n)) == 0;
        check(found, label, "the frame equals the MinGW-built conformance test's");
    }
    free(text);
}

// ---- forced failures ----

// A process survives only about a thousand loads and unloads of the module (under
// Wine its static run time then aborts in a one-time initialisation), so the
// failures are forced in child processes of this program, a range of calls each.
constexpr uint64_t callsPerProcess = 300;

// The failure-free run of the faults module, and how many calls of the kind it makes.
bool cleanRun(int kind, RunRecord& clean, int64_t& cleanLive, uint64_t& total)
{
    LoadedModule module(faultsModule);
    Faults faults(module);
    if (!module.isOpen() || !faults.present())
        return false;
    faults.arm(kind, 0);
    Scenario scenario(clean, nullptr);
    scenario.run(module);
    total = faults.calls(kind);
    cleanLive = faults.live();
    return true;
}

// In a child: calls first..last of the kind fail in turn, one per fresh load.
// Exit code 0: all as required, 2: as required but none left as an exception, 1: not.
int sweepRange(int kind, uint64_t first, uint64_t last)
{
    const char* kindName = kind == allocations ? "allocation failures" : "VARIANT failures";
    RunRecord clean;
    int64_t cleanLive = 0;
    uint64_t total = 0;
    if (!check(cleanRun(kind, clean, cleanLive, total), kindName, "PrismendFaults.efx loads with its controls"))
        return 1;
    uint64_t raised = 0, bad = 0;
    for (uint64_t n = first; n <= last && n <= total; ++n) {
        LoadedModule module(faultsModule);
        Faults faults(module);
        faults.arm(kind, n);
        RunRecord record;
        Scenario scenario(record, &clean);
        scenario.run(module);
        const RunOutcome& o = scenario.outcome;
        const int raises = o.badAllocs + o.resultErrors;
        bool ok = faults.fired() && o.otherExceptions == 0 && o.unwindMisses == 0 && o.wrongTexts == 0 && o.gaveUp == 0 &&
                  raises + o.reportedFailures <= 1 && faults.live() == cleanLive;
        if (kind == allocations)
            ok = ok && o.resultErrors == 0;
        else
            ok = ok && o.badAllocs == 0 && (o.resultErrors == 0 || o.lastCode == faults.reportedCode());
        for (int i = 0; i < frame_cases::caseCount; ++i)
            ok = ok && record.digests[i] == clean.digests[i];
        raised += uint64_t(raises);
        if (!ok) {
            ++bad;
            print("FAILED: ");
            print(kindName);
            print(": failure of call ");
            printNumber(n);
            print(", ");
            print(faults.failedFunction());
            print(" (fired ");
            printNumber(uint64_t(faults.fired()));
            print(", raised ");
            printNumber(uint64_t(raises));
            print(", other exceptions ");
            printNumber(uint64_t(o.otherExceptions));
            print(", unwind misses ");
            printNumber(uint64_t(o.unwindMisses));
            print(", live ");
            printNumber(uint64_t(faults.live()));
            print(" of ");
            printNumber(uint64_t(cleanLive));
            print(")\n");
        }
    }
    return bad ? 1 : raised ? 0 : 2;
}

// Runs this program as a child for one range; its exit code.
DWORD runChild(int kind, uint64_t first, uint64_t last)
{
    wchar_t program[520];
    GetModuleFileNameW(nullptr, program, 520);
    wchar_t commandLine[600];
    int at = 0;
    const auto append = [&](const wchar_t* text) {
        while (*text && at < 590)
            commandLine[at++] = *text++;
    };
    const auto appendNumber = [&](uint64_t value) {
        wchar_t digits[24];
        int d = 23;
        digits[d] = 0;
        do {
            digits[--d] = wchar_t(L'0' + value % 10);
            value /= 10;
        } while (value);
        append(digits + d);
    };
    append(L"msvc_host sweep ");
    appendNumber(uint64_t(kind));
    append(L" ");
    appendNumber(first);
    append(L" ");
    appendNumber(last);
    commandLine[at] = 0;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, 1, 0, nullptr, nullptr, &startup, &process))
        return 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

void sweep(int kind, const char* kindName)
{
    RunRecord clean;
    int64_t cleanLive = 0;
    uint64_t total = 0;
    if (!check(cleanRun(kind, clean, cleanLive, total) && total > 0, kindName, "a failure-free run makes such calls"))
        return;
    bool allAsRequired = true, someRaised = false;
    for (uint64_t first = 1; first <= total; first += callsPerProcess) {
        const DWORD code = runChild(kind, first, first + callsPerProcess - 1);
        allAsRequired = allAsRequired && (code == 0 || code == 2);
        someRaised = someRaised || code == 0;
    }
    check(allAsRequired, kindName, "every forced failure is caught as the host's type, repeated, and leaks nothing");
    check(someRaised, kindName, "forced failures leave the module as exceptions");
    print(kindName);
    print(": each of ");
    printNumber(total);
    print(" calls failed in turn\n");
}

// Whether the command line holds the word, with a space before it.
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
