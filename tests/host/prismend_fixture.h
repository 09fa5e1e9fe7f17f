// prismend run as a child process on the built module, in a folder of the test's own.
#pragma once

#include "host/pictures/posix/png_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

namespace fs = std::filesystem;
using prismend::Picture;
using prismend::PixelFormat;

// The memory that this test and every prismend it runs may take, so that a picture
// whose claimed size were believed fails fast instead of making the machine swap.
// Natively it is a limit on the writable memory of the test process (RLIMIT_DATA, which
// counts no mere address-space reservations), which its children inherit.
constexpr uint64_t memoryCapBytes = uint64_t(2) << 30;
bool memoryCapIsProcessLimit();

// Sanitizers map vast shadow ranges and cannot run under such a limit; there the cap
// is their allocation limit, given to prismend in its environment.
std::vector<std::string> sanitizerMemoryCap();

// The tool the tests run: the native prismend of this build, or another one named by
// PRISMEND_TOOL (prismend.exe) with the program that runs it in PRISMEND_TOOL_RUNNER
// (wine).
struct Tool {
    std::string file;
    std::string runner; // empty: the file runs itself
    bool windows = false;
};
const Tool& tool();

struct RunResult {
    int status = -1;
    std::string out, err;
};

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each test works in a folder of its own.
class Prismend : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        folder = fs::temp_directory_path() / ("prismend_test_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(folder);
        fs::create_directories(folder / "io");
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(folder);
    }

    fs::path path(const std::string& name) const { return folder / name; }

    // A file in `where` as the tool names it in its messages: prismend.exe joins a folder
    // and a name with the Windows separator.
    std::string shownIn(const fs::path& where, const std::string& name) const
    {
        return where.string() + (tool().windows ? "\\" : "/") + name;
    }

    // Runs prismend with these arguments and the environment plus `extraEnvironment`;
    // no shell is involved. `whileRunning`, if given, is called with the child's id
    // before it is waited for.
    RunResult run(const std::vector<std::string>& given, const std::vector<std::string>& extraEnvironment = {},
                  const std::function<void(pid_t)>& whileRunning = {}) const
    {
        std::vector<std::string> args = given, environment = extraEnvironment;
        if (tool().windows)
            languageAsLocale(args, environment);
        for (const std::string& limit : sanitizerMemoryCap())
            environment.push_back(limit);
        // The first of a name wins, and the others are left out: a shell (Wine's start
        // script) would take the last.
        const auto named = [&](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            return std::any_of(environment.begin(), environment.end(),
                               [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        };
        for (char** entry = environ; *entry; ++entry)
            if (!named(*entry))
                environment.push_back(*entry);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        std::vector<std::string> all;
        if (!tool().runner.empty())
            all.push_back(tool().runner);
        all.push_back(tool().file);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        RunResult result = spawn(argv, envp, whileRunning);
        // prismend prints a message with every failing status; status 1 with nothing printed
        // at all under a runner is Wine failing to start the program (about one start in a
        // thousand on a busy machine), which a second start mends.
        const auto notStarted = [&] {
            return !tool().runner.empty() && result.status == 1 && result.out.empty() && result.err.empty();
        };
        for (int retry = 0; retry < 2 && notStarted(); ++retry)
            result = spawn(argv, envp, whileRunning);
        return result;
    }

    RunResult spawn(const std::vector<char*>& argv, const std::vector<char*>& envp,
                    const std::function<void(pid_t)>& whileRunning) const
    {
        const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        RunResult result;
        if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            if (whileRunning)
                whileRunning(child);
            int status = 0;
            waitpid(child, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readFile(out);
        result.err = readFile(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // Runs and expects success; returns stdout.
    std::string succeed(const std::vector<std::string>& args) const
    {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << joined(args) << "\n" << r.err;
        return r.out;
    }

    // Wine ignores the thread language that --lang sets: there the module's names follow
    // the locale of the process, which prismend.exe is given for the language asked.
    static void languageAsLocale(std::vector<std::string>& args, std::vector<std::string>& environment)
    {
        static const std::map<std::string, std::string> locales = {{"de", "de_DE.UTF-8"},
                                                                   {"en", "C.UTF-8"},
                                                                   {"fr", "fr_FR.UTF-8"},
                                                                   {"ja", "ja_JP.UTF-8"},
                                                                   {"ru", "ru_RU.UTF-8"}};
        const auto lang = std::find(args.begin(), args.end(), "--lang");
        if (lang == args.end() || lang + 1 == args.end() || !locales.count(lang[1]))
            return; // none, or one the tool refuses
        environment.insert(environment.begin(), "LC_ALL=" + locales.at(lang[1]));
        args.erase(lang, lang + 2);
    }

    static std::string joined(const std::vector<std::string>& args)
    {
        std::string text = "prismend";
        for (const std::string& a : args)
            text += " " + a;
        return text;
    }

    fs::path writePicture(const std::string& name, const Picture& picture) const
    {
        prismend::writePng(path(name), picture);
        return path(name);
    }

    std::vector<std::string> filesIn(const fs::path& where) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

inline Picture flat(PixelFormat format, int32_t width, int32_t height, std::vector<uint8_t> pixel)
{
    Picture picture = prismend::makePicture(format, width, height);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = pixel[i % pixel.size()];
    return picture;
}

inline std::vector<uint8_t> pixelAt(const Picture& picture, int32_t x, int32_t y)
{
    const size_t size = prismend::bytesPerPixel(picture.format);
    const auto* p = picture.pixels.data() + size_t(y) * picture.lineBytes() + size_t(x) * size;
    return std::vector<uint8_t>(p, p + size);
}

// The start of `text`, as long as `prefix`, for comparing with it.
inline std::string startOf(const std::string& text, const std::string& prefix) { return text.substr(0, prefix.size()); }

inline std::string describe(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes)
        text += std::to_string(b) + " ";
    return text;
}
} // namespace hosttest
