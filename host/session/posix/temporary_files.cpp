// Natively: a handler for every signal whose default action ends the program, unless
// the program started with it ignored (as under nohup) or another handler (a
// sanitizer's) has it. The handler is async-signal-safe: atomic loads, sched_yield,
// unlink, raise.
#include "host/session/temporary_files_common.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace prismend {

namespace {

extern "C" void removeTemporariesAndEnd(int signal)
{
    // A thread making a temporary blocks every signal, so this runs on another thread:
    // the name comes once that one has remembered it.
    while (temporaries::creating.load() > 0)
        sched_yield();
    for (std::atomic<const char*>& slot : temporaries::slots)
        if (const char* name = slot.load())
            unlink(name);
    // SA_RESETHAND has restored the default action, which the signal takes once the
    // handler returns (a fault repeats its instruction).
    raise(signal);
}

void installHandlers()
{
    static const bool installed = [] {
        const int ending[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,  SIGFPE,
                              SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask);
        const auto install = [&](int signal) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
                current.sa_handler == SIG_DFL)
                sigaction(signal, &action, nullptr);
        };
        for (int signal : ending)
            install(signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            install(signal);
        return true;
    }();
    (void)installed;
}

} // namespace

void rememberTemporary(const char* name)
{
    installHandlers();
    temporaries::remember(name);
}

void forgetTemporary(const char* name) { temporaries::forget(name); }

namespace {

thread_local sigset_t maskBeforeCreating;

} // namespace

CreatingTemporary::CreatingTemporary()
{
    installHandlers();
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &maskBeforeCreating);
    temporaries::creating.fetch_add(1);
}

CreatingTemporary::~CreatingTemporary()
{
    temporaries::creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &maskBeforeCreating, nullptr);
}

} // namespace prismend
