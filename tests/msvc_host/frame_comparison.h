// The frames of the shared cases against those of the MinGW-built conformance test.
#pragma once

#include "module_files.h"
#include "scenario.h"

namespace host {

// Runs the shared cases through the shipped module with no expected record, so the scenario just
// records its digests. For each case it then builds the line the digest file should hold and
// searches the whole text for it, so the order of the lines there does not matter.
inline void compareWithMinGWFrames()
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
        // Highest four bits first, with leading zeros kept: a digest of 0x2f gives fourteen zeros,
        // then 2f.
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

} // namespace host
