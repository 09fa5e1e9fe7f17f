// The private copy of a module that the English names come from: it loads, and nothing
// of it is left in the temporary folder afterwards, whether the load succeeded or not;
// files the copy did not make stay as they were.
#include "host/session/module_copy.h"
#include "host/session/module_host.h"
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using prismend::ModuleCopy;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Points the process's temporary folder at `folder` for the object's lifetime.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const fs::path& folder)
    {
#ifdef _WIN32
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        SetEnvironmentVariableW(L"TEMP", folder.c_str());
#else
        if (const char* previous = std::getenv("TMPDIR"))
            saved = previous, hadOne = true;
        setenv("TMPDIR", folder.c_str(), 1);
#endif
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;
    ~TemporaryFolderAt()
    {
#ifdef _WIN32
        SetEnvironmentVariableW(L"TMP", nullptr);
        SetEnvironmentVariableW(L"TEMP", nullptr);
#else
        if (hadOne)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
#endif
    }

private:
    std::string saved;
    bool hadOne = false;
};

class ModuleCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
#ifdef _WIN32
        const std::string process = std::to_string(GetCurrentProcessId());
#else
        const std::string process = std::to_string(getpid());
#endif
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder = fs::temp_directory_path() / ("prismend_module_copy_" + process + "_" + name);
        temporary = folder / prismend::pathOf("Temp-Üß-一時");
        fs::remove_all(folder);
        fs::create_directories(temporary);
        // Names a copy could be given, which it must not take for its own.
        for (const char* name : {"pri1.tmp", "pri2.efx", "prismend-module-abcdef"})
            writeFile(temporary / name, "not the copy's");
        pointed.emplace(temporary);
    }
    void TearDown() override
    {
        pointed.reset();
        if (!HasFailure())
            fs::remove_all(folder);
    }

    // The files of the temporary folder, each with what it holds.
    std::vector<std::string> leftInTemporary() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(temporary))
            files.push_back(prismend::textOf(entry.path().filename()) + ": " + readFile(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    }

    const std::vector<std::string> untouched = {"pri1.tmp: not the copy's", "pri2.efx: not the copy's",
                                                "prismend-module-abcdef: not the copy's"};
    fs::path folder, temporary;
    std::optional<TemporaryFolderAt> pointed;
};

TEST_F(ModuleCopyTest, LoadsAndLeavesNothingBehind)
{
    // The module from a folder whose name is not ASCII, into another such folder.
    const fs::path source = folder / prismend::pathOf("Module-レンズ-Bühne");
    fs::create_directories(source);
    const fs::path module = source / prismend::pathOf(PRISMEND_MODULE_FILE);
    fs::copy_file(prismend::pathOf(prismend::ModuleHost::defaultModulePath()), module);
    {
        const ModuleCopy copy(prismend::textOf(module));
        EXPECT_NE(copy.symbol("getFilterFactory"), nullptr);
    }
    EXPECT_EQ(leftInTemporary(), untouched);
}

struct FailedCopy {
    const char* name;
    const char* file;     // in the test's folder; empty: none
    const char* contents; // null: no such file
    const char* message;
};

const FailedCopy failedCopies[] = {
    {"MissingFile", "missing.efx", nullptr, "cannot copy "},
    {"NoModule", "text.efx", "not a module", "cannot load a copy of "},
};

class FailedModuleCopy : public ModuleCopyTest, public ::testing::WithParamInterface<FailedCopy> {};

TEST_P(FailedModuleCopy, LeavesNothingBehind)
{
    const FailedCopy& c = GetParam();
    const fs::path file = folder / c.file;
    if (c.contents)
        writeFile(file, c.contents);
    try {
        const ModuleCopy copy(prismend::textOf(file));
        ADD_FAILURE() << c.name << ": the copy loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind(c.message + prismend::textOf(file), 0), 0u)
            << c.name << ": " << error.what();
    }
    EXPECT_EQ(leftInTemporary(), untouched) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedModuleCopy, ::testing::ValuesIn(failedCopies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
