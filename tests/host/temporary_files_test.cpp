// Temporaries are removed by every signal that ends the program and that it may catch.
#include "host/session/temporary_files.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct SignalCase {
    const char* name;
    int signal;
};

const SignalCase signalCases[] = {
    {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT}, {"SIGABRT", SIGABRT}, {"SIGUSR1", SIGUSR1},
    {"SIGUSR2", SIGUSR2}, {"SIGPIPE", SIGPIPE},     {"SIGALRM", SIGALRM}, {"SIGTERM", SIGTERM}, {"SIGXCPU", SIGXCPU},
    {"SIGXFSZ", SIGXFSZ}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGIO", SIGIO},     {"SIGPWR", SIGPWR},
    {"SIGSYS", SIGSYS},   {"SIGSEGV", SIGSEGV},     {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},
    {"SIGTRAP", SIGTRAP}, {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", 0},      {"SIGRTMAX", -1},
};

class EndingSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignals, RemoveTheTemporariesAndEndTheProgramAsTheSignalWould)
{
    const SignalCase& c = GetParam();
    const int signal = c.signal == 0 ? SIGRTMIN : c.signal < 0 ? SIGRTMAX : c.signal;
    struct sigaction current {};
    ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        GTEST_SKIP() << c.name << " has a handler of this build's run time (a sanitizer's), which is left to it";

    const fs::path folder = fs::temp_directory_path() / ("temporary_files_test_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path kept = folder / "kept", first = folder / ".prismend-first", second = folder / ".prismend-second";
    for (const fs::path& file : {kept, first, second})
        std::ofstream(file) << "bytes";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prismend::rememberTemporary(kept.c_str());
        prismend::rememberTemporary(first.c_str());
        prismend::rememberTemporary(second.c_str());
        prismend::forgetTemporary(kept.c_str()); // committed: no longer a temporary
        raise(signal);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << c.name << ": status " << status;
    EXPECT_FALSE(fs::exists(first)) << c.name;
    EXPECT_FALSE(fs::exists(second)) << c.name;
    EXPECT_TRUE(fs::exists(kept)) << c.name << ": a forgotten name is left alone";
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignals, ::testing::ValuesIn(signalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal that arrives after the file is made and before its name is remembered.
class WhileCreating : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("temporary_files_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
        file = folder / ".prismend-made";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs `body` in a child process; expects it to end by SIGINT with the file gone.
    void expectRemovedOnInterrupt(void (*body)(const char*)) const
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            body(file.c_str());
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
        EXPECT_FALSE(fs::exists(file));
    }

    fs::path folder, file;
};

void make(const char* name) { std::ofstream(name) << "bytes"; }

TEST_F(WhileCreating, SignalToTheCreatingThreadWaitsForTheName)
{
    expectRemovedOnInterrupt([](const char* name) {
        const prismend::CreatingTemporary creating;
        make(name);
        raise(SIGINT);
        prismend::rememberTemporary(name);
    });
}

// Whether a signal sent to the process waits for a thread to take it.
bool pendingForTheProcess(int signal)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// The handler starts on the main thread while another one is between making the file
// and remembering it: that one goes on only once the main thread has taken the signal.
TEST_F(WhileCreating, HandlerOnAnotherThreadWaitsForTheName)
{
    expectRemovedOnInterrupt([](const char* name) {
        static const char* made;
        made = name;
        pthread_t creator;
        pthread_create(
            &creator, nullptr,
            [](void*) -> void* {
                const prismend::CreatingTemporary creating;
                make(made);
                kill(getpid(), SIGINT); // blocked on this thread: the main thread takes it
                while (pendingForTheProcess(SIGINT)) {
                }
                prismend::rememberTemporary(made);
                return nullptr;
            },
            nullptr);
        pthread_join(creator, nullptr);
    });
}

TEST(EndingSignals, IgnoredAtStartStayIgnored)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGHUP, SIG_IGN); // as under nohup
        prismend::rememberTemporary("/nonexistent/.prismend-x");
        raise(SIGHUP);
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

} // namespace
