// Test entry point: each test process runs inside a fresh temporary folder, so
// registry stores, data folders, runtime files and SourceSafe databases of one
// test never meet another's or the user's.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvntest {

static fs::path g_root;

const fs::path& sandboxRoot() { return g_root; }

fs::path makeDir(const std::string& name)
{
    fs::path dir = g_root / "work" / name;
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QString readText(const fs::path& file) { return QString::fromStdString(readFile(file)); }

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace qvntest

namespace {

void setEnv(const char* name, const fs::path& value)
{
    fs::create_directories(value);
    ::setenv(name, value.c_str(), 1);
}

class SandboxCleanup : public testing::Environment {
public:
    void TearDown() override
    {
        if (!std::getenv("QVN_KEEP_TEST_DIR")) {
            std::error_code ec;
            fs::remove_all(qvntest::g_root, ec);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "qvntest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 2;
    qvntest::g_root = pattern;
    fs::permissions(qvntest::g_root, fs::perms::owner_all, fs::perm_options::replace);

    setEnv("HOME", qvntest::g_root / "home");
    setEnv("XDG_CONFIG_HOME", qvntest::g_root / "config");
    setEnv("XDG_DATA_HOME", qvntest::g_root / "data");
    setEnv("XDG_CACHE_HOME", qvntest::g_root / "cache");
    setEnv("XDG_RUNTIME_DIR", qvntest::g_root / "runtime");
    setEnv("QVN_REGISTRY_DIR", qvntest::g_root / "registry");
    setEnv("TMPDIR", qvntest::g_root / "tmp");
    ::unsetenv("SSUSER");
    ::unsetenv("SSPWD");
    ::unsetenv("SSDIR");
    ::setenv("QVN_BUILD_DIR", QVN_DEFAULT_BUILD_DIR, 0);
    ::setenv("QVN_SOURCE_DIR", QVN_DEFAULT_SOURCE_DIR, 0);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(qvntest::g_root / "work");
    fs::current_path(qvntest::g_root / "work");

    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new SandboxCleanup);
    return RUN_ALL_TESTS();
}
