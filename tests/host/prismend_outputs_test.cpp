// Where prismend writes: never over a non-file, a link or one of its inputs.
#include "tests/host/prismend_fixture.h"

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <regex>

namespace {

using namespace hosttest;

// Gives the tests below two small grey pictures in io and a helper for refusals; they run prismend
// on these and then look at the exit status, the error text and what the folders hold. Targets are
// prepared first and their state recorded, so that a refused run can be shown to have changed
// nothing. A successful run has to leave its result and no temporary beside it. The parameterised
// fixtures derive from this one and so share both pictures.
class Outputs : public Prismend {
protected:
    void SetUp() override
    {
        Prismend::SetUp();
        writePicture("io/a.png", flat(PixelFormat::Y800, 16, 12, {90}));
        writePicture("io/b.png", flat(PixelFormat::Y800, 16, 12, {120}));
    }

    // Runs and expects exit 2 with an error matching `message`.
    void refused(const std::vector<std::string>& args, const std::string& message, const std::string& what) const
    {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << what << ": " << r.err;
        // The pattern is searched for anywhere in the error output, so the leading "prismend: "
        // may be left out, while a closing \n pins the end of the message. Callers pass a regular
        // expression, so a dot in a file name has to be escaped.
        EXPECT_TRUE(std::regex_search(r.err, std::regex(message))) << what << ": " << r.err;
    }
};

// --- Targets that are not a regular file ------------------------------------------

struct NonFileCase {
    // Serves as the test's name and also selects the set-up in the test body: a name other than
    // Fifo and LinkToFifo gets a link to nothing.
    const char* name;
    const char* message;
};

const NonFileCase nonFileCases[] = {
    {"Fifo", R"(cannot write \S*target: it is a FIFO, not a file to replace\n)"},
    {"LinkToFifo", R"(cannot write \S*target: it is a FIFO, not a file to replace\n)"},
    {"DanglingLink", R"(cannot write \S*target: it is a symbolic link to nothing\n)"},
};

class NonFileTargets : public Outputs, public ::testing::WithParamInterface<NonFileCase> {};

TEST_P(NonFileTargets, AreRefusedAndLeftAsTheyWere)
{
    const NonFileCase& c = GetParam();
    const std::string name = c.name;
    if (tool().windows)
        GTEST_SKIP() << "FIFOs and symbolic links are POSIX kinds of file, which a Windows program does not see";
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    if (name == "Fifo")
        fs::rename(path("fifo"), path("target"));
    else
        fs::create_symlink(name == "LinkToFifo" ? path("fifo") : path("nothing"), path("target"));
    // symlink_status looks at the link itself. Following it would report a FIFO for LinkToFifo and
    // no file for DanglingLink, and a link replaced by something else could go unnoticed.
    const fs::file_status before = fs::symlink_status(path("target"));

    refused({"apply", "Vignetting", path("io/a.png"), "-o", path("target")}, c.message, name);
    EXPECT_EQ(fs::symlink_status(path("target")).type(), before.type()) << name;
    if (fs::is_symlink(before)) {
        EXPECT_EQ(fs::read_symlink(path("target")), name == "LinkToFifo" ? path("fifo") : path("nothing")) << name;
    }
    EXPECT_FALSE(fs::exists(path("nothing"))) << name << ": nothing created through the link";
    for (const std::string& file : filesIn(folder))
        EXPECT_EQ(file.rfind(".prismend", 0), std::string::npos) << name << ": temporary " << file << " left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonFileTargets, ::testing::ValuesIn(nonFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the fifth target is bad. A tool that checked each target just before writing it would
// already have put p1.png to p4.png into results when it stopped.
TEST_F(Outputs, EveryTargetIsCheckedBeforeTheFirstIsWritten)
{
    if (tool().windows)
        GTEST_SKIP() << "FIFOs and symbolic links are POSIX kinds of file, which a Windows program does not see";
    std::vector<std::string> args = {"apply", "Vignetting"};
    for (const char* name : {"p1", "p2", "p3", "p4", "p5"}) {
        writePicture(std::string("io/") + name + ".png", flat(PixelFormat::Y800, 16, 12, {90}));
        args.push_back(path(std::string("io/") + name + ".png"));
    }
    fs::create_directory(path("results"));
    fs::create_symlink(path("nothing"), path("results/p5.png"));
    args.insert(args.end(), {"-o", path("results")});
    refused(args, R"(cannot write \S*results/p5\.png: it is a symbolic link to nothing\n)", "the fifth target");
    EXPECT_EQ(filesIn(path("results")), std::vector<std::string>{"p5.png"}) << "nothing written";
}

TEST_F(Outputs, LinkIsFollowedAndTheFileItNamesReplacedInItsFolder)
{
    if (tool().windows)
        GTEST_SKIP() << "a POSIX symbolic link is no link to a Windows program, which replaces the name it is given";
    fs::create_directory(path("real"));
    // The old contents are no PNG, so the width of 16 read back further down can come only from
    // the new result.
    writeFile(path("real/picture.png"), "old");
    fs::create_symlink(path("real/picture.png"), path("io/link.png"));
    succeed({"apply", "Vignetting", path("io/a.png"), "-o", path("io/link.png")});
    ASSERT_TRUE(fs::is_symlink(path("io/link.png"))) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(path("io/link.png")), path("real/picture.png"));
    EXPECT_EQ(prismend::readPng(path("real/picture.png")).width, 16) << "the file it names holds the result";
    EXPECT_EQ(filesIn(path("real")), std::vector<std::string>{"picture.png"}) << "no temporary left";
    EXPECT_EQ(filesIn(path("io")), (std::vector<std::string>{"a.png", "b.png", "link.png"}));
}

// A rename over a read-only file needs write permission on the folder alone, and root passes
// permission bits anyway, so the system by itself would not stop this replacement. The test
// expects the file's own mode to decide, with contents and mode unchanged.
TEST_F(Outputs, ReadOnlyFileIsRefusedWhoeverTheUser)
{
    writeFile(path("out.png"), "old");
    ASSERT_EQ(chmod(path("out.png").c_str(), 0444), 0);
    const RunResult r = run({"apply", "Vignetting", path("io/a.png"), "-o", path("out.png")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write " + path("out.png").string() + ": Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(path("out.png")), "old");
    struct stat status {};
    ASSERT_EQ(stat(path("out.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

TEST_F(Outputs, ReplacementKeepsModeAndOwner)
{
    if (tool().windows)
        GTEST_SKIP() << "Windows keeps no POSIX mode or owner";
    writeFile(path("out.png"), "old");
    // 0640 differs from the 0600 of a mkstemp file and from the 0644 that 0666 gives under a umask
    // of 022, so a result that merely kept such a mode would show.
    ASSERT_EQ(chmod(path("out.png").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    // Giving a file to another owner needs root. Without it the test can only check that the owner
    // is still the running user.
    if (root) {
        ASSERT_EQ(chown(path("out.png").c_str(), 12345, 23456), 0);
    }
    succeed({"apply", "Vignetting", path("io/a.png"), "-o", path("out.png")});
    struct stat status {};
    ASSERT_EQ(stat(path("out.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, root ? 12345u : geteuid());
    if (root) {
        EXPECT_EQ(status.st_gid, 23456u);
    }
    EXPECT_EQ(prismend::readPng(path("out.png")).width, 16);
}

TEST_F(Outputs, FileSizeLimitSignalLeavesNoTemporary)
{
    if (tool().windows)
        GTEST_SKIP() << "SIGXFSZ is a POSIX signal, which a Windows program does not get";
    // The limit below takes effect only if the PNG grows past 4096 bytes. Varied bytes serve that
    // end, since they compress less well than a flat picture would; the first three are 0, 187 and
    // 119.
    Picture noise = flat(PixelFormat::RGB24, 128, 128, {0});
    for (size_t i = 0; i < noise.pixels.size(); ++i)
        noise.pixels[i] = uint8_t(i * 2654435761u >> 13);
    writePicture("io/noise.png", noise);
    // Only the child writes while the limit holds; the test waits.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit before = limit;
    // Just the soft limit is lowered: a process may raise it again up to the hard limit without
    // privileges, which the restoring call after the run relies on. The child inherits the limit.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const RunResult r = run({"apply", "Vignetting", path("io/noise.png"), "-o", path("out.png")});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    // 128 plus the signal's number is the shell's way to report death by a signal; with SIGXFSZ
    // 25, as on x86 Linux, that is 153.
    EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"io"}) << "no temporary left";
}

// An interrupt (SIGINT; under Wine the console's Ctrl+C event) while the result is
// being written, as soon as its temporary file appears: the child is stopped while the
// test looks, so that the temporary seen is still there when the interrupt is sent.
TEST_F(Outputs, InterruptWhileWritingLeavesNoTemporary)
{
    succeed({"chart", path("io/large.png"), "--size", "8000x8000", "--format", "y800"});
    const auto temporaryIn = [&](const fs::path& where) {
        for (const std::string& name : filesIn(where))
            if (name.rfind(".prismend-", 0) == 0 || (name.rfind("pri", 0) == 0 && name.ends_with(".tmp")))
                return true;
        return false;
    };
    bool interrupted = false;
    const RunResult r = run({"apply", "Vignetting", path("io/large.png"), "-o", path("out.png")}, {}, [&](pid_t child) {
        const auto running = [&] {
            siginfo_t info{};
            // With WNOHANG, waitid returns 0 and leaves si_pid 0 while the child has not ended.
            // WNOWAIT leaves an ended child to be reaped by run, which would otherwise lose its
            // exit status.
            return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        };
        while (running() && !temporaryIn(folder))
            usleep(2000); // a poll, not a synchronisation: the stop below is that
        siginfo_t stopped{}; // left waitable for the run's own wait
        // SIGSTOP need not have taken effect when kill returns, so the wait makes sure of it.
        // WEXITED is asked for as well because a child that ended first never stops; its si_code
        // is then not CLD_STOPPED and the callback gives up.
        if (kill(child, SIGSTOP) != 0 ||
            waitid(P_PID, id_t(child), &stopped, WSTOPPED | WEXITED | WNOWAIT) != 0 || stopped.si_code != CLD_STOPPED)
            return;
        // The temporary may have been renamed between the poll and the stop, hence the second look
        // while the child stands still. SIGINT stays pending in the stopped child until SIGCONT,
        // which is sent even when no interrupt was, or run would wait for a stopped process.
        interrupted = temporaryIn(folder) && kill(child, SIGINT) == 0;
        kill(child, SIGCONT);
    });
    if (!interrupted)
        GTEST_SKIP() << "the result was written before the test saw its temporary: " << r.err;
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(path("out.png")));
    // A file that the handler removed while the writer held it open goes when the last
    // handle closes; under Wine the wineserver closes the ended process's handles, which
    // may come just after the process has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(tool().windows ? 20 : 0);
    // Off Windows the deadline is the present moment, so the loop does not wait and a leftover
    // fails at once.
    while (temporaryIn(folder) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    std::string left;
    for (const std::string& name : filesIn(folder))
        left += " " + name;
    EXPECT_FALSE(temporaryIn(folder)) << "no temporary left; the folder holds" << left << "; " << r.err;
}

// A temporary named by adding to the target's name would pass the 255-byte limit and could not be
// created, so its name has to be formed otherwise.
TEST_F(Outputs, NamesAsLongAsTheFileSystemTakes)
{
    const std::string name = std::string(251, 'n') + ".png"; // 255 bytes, the longest name
    succeed({"apply", "Vignetting", path("io/a.png"), "-o", path(name)});
    EXPECT_EQ(prismend::readPng(path(name)).width, 16);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"io", name}));
}

TEST_F(Outputs, StandardOutput)
{
    succeed({"apply", "Vignetting", path("io/a.png"), "-o", path("file.png")});
    EXPECT_EQ(succeed({"apply", "Vignetting", path("io/a.png"), "-o", "-"}), readFile(path("file.png")));
    succeed({"chart", path("chart.png"), "--size", "32x24"});
    EXPECT_EQ(succeed({"chart", "-", "--size", "32x24"}), readFile(path("chart.png")));
    refused({"apply", "Vignetting", path("io/a.png"), path("io/b.png"), "-o", "-"},
            "several inputs need a folder, not standard output", "two inputs to -");
}

// --- An output that is one of the inputs --------------------------------------------

struct SameFileCase {
    const char* name;
    std::vector<std::string> args; // names in the test's folder; "{folder}" the folder itself
};

// A comparison of text would catch SamePath but not OtherSpelling, which needs the path resolved,
// nor the links, which need the files' identity. With a folder as target the clash appears once
// the input's name is added: io plus a.png. SettingsFile shows that a settings file counts as an
// input, and sheet takes its output as the first name.
const SameFileCase sameFileCases[] = {
    {"SamePath", {"apply", "Vignetting", "io/a.png", "-o", "io/a.png"}},
    {"OtherSpelling", {"apply", "Vignetting", "io/a.png", "-o", "io/./a.png"}},
    {"HardLink", {"apply", "Vignetting", "io/a.png", "-o", "io/hard.png"}},
    {"SymbolicLink", {"apply", "Vignetting", "io/a.png", "-o", "io/soft.png"}},
    {"IntoTheInputsFolder", {"apply", "Vignetting", "io/a.png", "io/b.png", "-o", "io"}},
    {"OneInputIntoItsFolder", {"apply", "Vignetting", "io/a.png", "-o", "io/"}},
    {"SettingsFile", {"apply", "Vignetting", "--settings", "io/settings.txt", "io/a.png", "-o", "io/settings.txt"}},
    {"Sheet", {"sheet", "io/a.png", "io/a.png"}},
};

class SameFile : public Outputs, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedBeforeAnythingIsRead)
{
    const SameFileCase& c = GetParam();
    fs::create_hard_link(path("io/a.png"), path("io/hard.png"));
    fs::create_symlink(path("io/a.png"), path("io/soft.png"));
    writeFile(path("io/settings.txt"), "Amount\nFLOAT\n0.8\n");
    const std::string a = readFile(path("io/a.png")), b = readFile(path("io/b.png"));
    std::vector<std::string> args;
    // Arguments with a slash, and the bare io, become paths in the test's folder; commands, filter
    // names and options pass unchanged.
    for (const std::string& arg : c.args)
        args.push_back(arg.find('/') != std::string::npos || arg == "io" ? path(arg).string() : arg);

    refused(args, R"(cannot write \S+: it is the input \S+, which is never overwritten\n)", c.name);
    EXPECT_EQ(readFile(path("io/a.png")), a) << c.name;
    EXPECT_EQ(readFile(path("io/b.png")), b) << c.name;
    EXPECT_EQ(readFile(path("io/settings.txt")), "Amount\nFLOAT\n0.8\n") << c.name;
    EXPECT_EQ(filesIn(path("io")), (std::vector<std::string>{"a.png", "b.png", "hard.png", "settings.txt", "soft.png"}))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Spellings, SameFile, ::testing::ValuesIn(sameFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- -o and folders --------------------------------------------------------------------

TEST_F(Outputs, OneInputIntoAFolderNamedWithASlash)
{
    fs::create_directory(path("results"));
    succeed({"apply", "Vignetting", path("io/a.png"), "-o", path("results").string() + "/"});
    EXPECT_EQ(filesIn(path("results")), std::vector<std::string>{"a.png"});
    succeed({"apply", "Vignetting", path("io/a.png"), "-o", path("new").string() + "/"});
    EXPECT_EQ(filesIn(path("new")), std::vector<std::string>{"a.png"}) << "a missing folder is made, as for several";
    refused({"apply", "Vignetting", path("io/a.png"), "-o", path("nowhere/out.png")},
            R"(cannot write \S*nowhere/out\.png: No such file or directory \(there is no folder \S*nowhere\)\n)",
            "a file in a missing folder");
    EXPECT_FALSE(fs::exists(path("missing")));
    EXPECT_FALSE(fs::exists(path("nowhere")));
}

TEST_F(Outputs, SeveralInputsNeedAFolder)
{
    refused({"apply", "Vignetting", path("io/a.png"), path("io/b.png"), "-o", path("x.png")},
            R"(several inputs need a folder, and this name reads as a file's)", "a file name");
    EXPECT_FALSE(fs::exists(path("x.png"))) << "no folder named like a picture";
    // The folder's name has a dot like a file's, yet the closing slash settles that a folder is
    // meant, and it gets created.
    succeed({"apply", "Vignetting", path("io/a.png"), path("io/b.png"), "-o", path("new.folder").string() + "/"});
    EXPECT_EQ(filesIn(path("new.folder")), (std::vector<std::string>{"a.png", "b.png"}));
}

} // namespace
