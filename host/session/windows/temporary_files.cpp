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
    for (std::atomic<const wchar_t*>& slot : temporaries::slots)
        if (const wchar_t* name = slot.load())
            DeleteFileW(name);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void rememberTemporary(const wchar_t* name)
{
    static const bool installed = SetConsoleCtrlHandler(removeTemporariesAndEnd, TRUE);
    (void)installed;
    temporaries::remember(name);
}

void forgetTemporary(const wchar_t* name) { temporaries::forget(name); }

} // namespace prismend
