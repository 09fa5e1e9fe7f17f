// A whole host run through the module: factory, both filters, parameters, settings
// text and the frames of every case. Each step that an exception interrupts is
// caught as the host would catch it and repeated; a run records what it saw.
#pragma once

#include "contract/prismend_exceptions.h"
#include "module_driver.h"

namespace host {

inline constexpr int maxSteps = 256;

struct RunRecord {
    long statuses[maxSteps];
    int steps = 0;
    uint64_t digests[frame_cases::caseCount];
};

struct RunOutcome {
    int badAllocs = 0;
    int resultErrors = 0;
    int otherExceptions = 0;
    int reportedFailures = 0; // a step that answered a failure instead of raising
    int unwindMisses = 0;     // a host object of the step not destroyed before the catch
    int wrongTexts = 0;
    long lastCode = 0; // of the last hresult_error caught
    int gaveUp = 0;
};

// A host object that lives in each attempt: its destructor must run during the unwinding.
class Sentinel {
public:
    explicit Sentinel(bool& gone) : gone(gone) {}
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
    ~Sentinel() { gone = true; }

private:
    bool& gone;
};

class Scenario {
public:
    // With `expected` the steps must answer as recorded there; without, they are recorded.
    Scenario(RunRecord& record, const RunRecord* expected) : record(record), expected(expected) {}

    void run(const LoadedModule& module)
    {
        void* factory = nullptr;
        step([&] { return (factory = module.factory()) != nullptr ? 1L : 0L; });
        if (!factory)
            return;
        for (uint32_t index = 0; index < 3; ++index) {
            unsigned char descriptor[592];
            step([&] { return long(call<bool>(factory, factory_slot::describeFilter, index, descriptor)); });
        }
        for (int i = 0; i < frame_cases::caseCount; ++i)
            runCase(factory, i);
    }

    RunOutcome outcome;

private:
    void runCase(void* factory, int index)
    {
        const frame_cases::Case& c = frame_cases::cases[index];
        void* filter = nullptr;
        step([&] { return (filter = newFilter(factory, c.filter)) != nullptr ? 1L : 0L; });
        if (!filter)
            return;
        void* parameters = parametersOf(filter);
        for (int s = 0; s < c.settingCount; ++s)
            step([&] { return long(setParameter(parameters, c.settings[s])); });
        step([&] {
            FrameFormat* types = nullptr;
            int32_t count = 0;
            const HRESULT result = call<HRESULT>(filter, filter_slot::GetInputTypes, &types, &count);
            CoTaskMemFree(types);
            return long(result) + count;
        });
        step([&] {
            if (c.settingCount == 0)
                return 0L;
            VARIANT value;
            VariantInit(&value);
            value.vt = c.settings[0].isLong ? VT_I4 : VT_R4;
            const int32_t result = call<int32_t>(parameters, parameter_slot::getParameter, c.settings[0].name, &value);
            return long(result) * 1000 + (c.settings[0].isLong ? long(value.lVal) : long(value.fltVal * 100));
        });
        step([&] {
            wchar_t* text = nullptr;
            int32_t result = call<int32_t>(parameters, parameter_slot::getSettingsText, &text);
            if (result == 0 && text)
                result = 100 + call<int32_t>(parameters, parameter_slot::setSettingsText, text);
            CoTaskMemFree(text);
            return long(result);
        });
        HostFrame source(c, true);
        HostFrame destination(c, false);
        step([&] { return long(call<HRESULT>(filter, filter_slot::TransformFrame, &source, &destination)); });
        record.digests[index] = destination.digest();
        step([&] { return long(call<unsigned long>(filter, filter_slot::Release)); });
    }

    template <class Op>
    void step(Op op)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            bool sentinelGone = false;
            try {
                Sentinel sentinel(sentinelGone);
                const long status = op();
                if (!expected) {
                    if (record.steps < maxSteps)
                        record.statuses[record.steps++] = status;
                    return;
                }
                if (record.steps < expected->steps && status == expected->statuses[record.steps]) {
                    ++record.steps;
                    return;
                }
                ++outcome.reportedFailures;
            } catch (const std::bad_alloc& error) {
                ++outcome.badAllocs;
                outcome.wrongTexts += strcmp(error.what(), "bad allocation") != 0;
                outcome.unwindMisses += !sentinelGone;
            } catch (const Tarnix::hresult_error& error) {
                ++outcome.resultErrors;
                outcome.lastCode = error.code;
                outcome.wrongTexts += strcmp(error.what(), "variant operation failed") != 0;
                outcome.unwindMisses += !sentinelGone;
            } catch (...) {
                ++outcome.otherExceptions;
            }
        }
        ++outcome.gaveUp;
        ++record.steps;
    }

    RunRecord& record;
    const RunRecord* expected;
};

} // namespace host
