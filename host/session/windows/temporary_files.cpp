// On Windows: a console control handler, which the system runs on a thread of its own
// while the program's threads go on. The files are opened with FILE_SHARE_DELETE (OutputFile),
// so they can be removed while open; they go when the program ends.
#include "host/session/temporary_files_common.h"

#include <windows.h>

namespace prismend {

namespace {

// Ends the program at once, as the system's handler would, with its status: nothing of
// the program runs on, so nothing is written after the files went.
BOOL WINAPI removeTemporariesAndEnd(DWORD)
{
    // A temporary being created is remembered before its creator lets go.
    while (temporaries::creating.load() > 0)
        SwitchToThread();
    for (std::atomic<const wchar_t*>& slot : temporaries::slots)
        if (const wchar_t* name = slot.load())
            DeleteFileW(name);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void installHandler()
{
    static const bool installed = SetConsoleCtrlHandler(removeTemporariesAndEnd, TRUE);
    (void)installed;
}

} // namespace

void rememberTemporary(const wchar_t* name)
{
    installHandler();
    temporaries::remember(name);
}

// The handler runs on a thread of its own, never on the one that creates.
CreatingTemporary::CreatingTemporary()
{
    installHandler();
    temporaries::creating.fetch_add(1);
}

CreatingTemporary::~CreatingTemporary() { temporaries::creating.fetch_sub(1); }

void forgetTemporary(const wchar_t* name) { temporaries::forget(name); }

} // namespace prismend
