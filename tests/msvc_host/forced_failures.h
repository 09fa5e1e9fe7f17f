// Every allocation and every VARIANT operation of a whole run, failed once in turn
// through PrismendFaults.efx.
#pragma once

#include "module_files.h"
#include "scenario.h"

namespace host {

// A process survives only about a thousand loads and unloads of the module (under
// Wine its static run time then aborts in a one-time initialisation), so the
// failures are forced in child processes of this program, a range of calls each.
inline constexpr uint64_t callsPerProcess = 300;

// The failure-free run of the faults module, and how many calls of the kind it makes.
inline bool cleanRun(int kind, RunRecord& clean, int64_t& cleanLive, uint64_t& total)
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
inline int sweepRange(int kind, uint64_t first, uint64_t last)
{
    const char* kindName = kind == allocations ? "allocation failures" : "VARIANT failures";
    RunRecord clean;
    int64_t cleanLive = 0;
    uint64_t total = 0;
    if (!check(cleanRun(kind, clean, cleanLive, total), kindName, "PrismendFaults.efx loads with its controls"))
        return 1;
    uint64_t raised = 0, answered = 0, bad = 0;
    for (uint64_t n = first; n <= last && n <= total; ++n) {
        LoadedModule module(faultsModule);
        Faults faults(module);
        faults.arm(kind, n);
        RunRecord record;
        Scenario scenario(record, &clean);
        scenario.run(module);
        const RunOutcome& o = scenario.outcome;
        const int raises = o.badAllocs + o.resultErrors;
        bool ok = faults.fired() && o.otherExceptions == 0 && o.unwindMisses == 0 && o.wrongTexts == 0 &&
            o.gaveUp == 0 && raises + o.reportedFailures <= 1 && faults.live() == cleanLive;
        if (kind == allocations)
            ok = ok && o.resultErrors == 0;
        else
            ok = ok && o.badAllocs == 0 && (o.resultErrors == 0 || o.lastCode == faults.reportedCode());
        for (int i = 0; i < frame_cases::caseCount; ++i)
            ok = ok && record.digests[i] == clean.digests[i];
        raised += uint64_t(raises);
        answered += uint64_t(o.reportedFailures);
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
    print(kindName);
    print(", calls ");
    printNumber(first);
    print(" to ");
    printNumber(last < total ? last : total);
    print(": ");
    printNumber(raised);
    print(" caught as exceptions, ");
    printNumber(answered);
    print(" answered as failures, the rest without effect on the run\n");
    return bad ? 1 : raised ? 0 : 2;
}

// Runs this program as a child for one range; its exit code.
inline DWORD runChild(int kind, uint64_t first, uint64_t last)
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
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, 1, 0, nullptr, nullptr, &startup, &process)) {
        print("cannot start a child: error ");
        printNumber(GetLastError());
        print("\n");
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

inline void sweep(int kind, const char* kindName)
{
    RunRecord clean;
    int64_t cleanLive = 0;
    uint64_t total = 0;
    if (!check(cleanRun(kind, clean, cleanLive, total) && total > 0, kindName, "a failure-free run makes such calls"))
        return;
    bool allAsRequired = true, someRaised = false;
    for (uint64_t first = 1; first <= total; first += callsPerProcess) {
        const uint64_t last = first + callsPerProcess - 1;
        const DWORD code = runChild(kind, first, last);
        if (code != 0 && code != 2) {
            print("FAILED: ");
            print(kindName);
            print(": the child for calls ");
            printNumber(first);
            print(" to ");
            printNumber(last);
            print(" ended with code 0x");
            printNumber(code, 16);
            print("\n");
        }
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

} // namespace host
