// The SourceSafe engine against hostile input and damaged or restricted
// stores: SrcSafe.ini includes, damaged content, read-only databases,
// destroyed content, links in working folders, file modes and durability.
#include "VssTestSupport.h"

#include "EngineUtil.h"
#include "Sqlite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using vsstest::codeOf;
using vsstest::newDatabase;
using vsstest::readText;
using vsstest::writeText;

namespace {

std::unique_ptr<vss::Database> logOn(const std::string& ini, const std::string& user = "Admin",
                                     const std::string& password = "")
{
    auto db = std::make_unique<vss::Database>(ini);
    db->logOn(user, password);
    return db;
}

// The message of the VSSError a call raises; empty when it succeeds.
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VSSError& e) {
        return e.Message();
    }
    return {};
}

// Runs Body in a child process with at most 1 GB of memory that is killed
// after Seconds; its exit code comes back, or -1 when it crashed or had to be killed.
int runInChild(const std::function<int()>& body, int seconds = 20)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit memory{1L << 30, 1L << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        int code = 3;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Whatever an include names, opening the database ends soon with a clear error.
TEST(VssHostileIni, IncludesEndWithAClearErrorNeverAHangOrCrash)
{
    const std::string ini = newDatabase("hostile-ini");
    const fs::path extra = qvntest::makeDir("hostile-ini-extra");
    const std::string fifo = (extra / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string big = (extra / "big.ini").string();
    writeText(big, std::string(2 << 20, ';'));
    const std::string folder = extra.string();
    // A chain of 10,000 files, each including the next.
    const int chain = 10000;
    for (int i = 0; i < chain; ++i)
        writeText((extra / ("c" + std::to_string(i) + ".ini")).string(),
                  "#INCLUDE " + (extra / ("c" + std::to_string(i + 1) + ".ini")).string() + "\n");
    writeText((extra / ("c" + std::to_string(chain) + ".ini")).string(), "Multiple_Checkouts = Yes\n");
    // Every file includes the next one twice: 2^15 reads without a limit on their number.
    for (int i = 0; i < 15; ++i) {
        const std::string next = (extra / ("w" + std::to_string(i + 1) + ".ini")).string();
        writeText((extra / ("w" + std::to_string(i) + ".ini")).string(), "#INCLUDE " + next + "\n#INCLUDE " + next + "\n");
    }
    writeText((extra / "w15.ini").string(), "; end\n");

    struct Case {
        std::string include;
        std::string message; // a part of the error
    };
    const std::vector<Case> cases{
        {"/dev/zero", "/dev/zero is not a regular file"},
        {"/dev/urandom", "/dev/urandom is not a regular file"},
        {fifo, fifo + " is not a regular file"},
        {folder, folder + " is not a regular file"},
        {big, big + " is larger than 1024 KB"},
        {(extra / "c0.ini").string(), "nest deeper than 16 files"},
        {(extra / "w0.ini").string(), "read more than 256 files"},
    };
    for (const Case& c : cases) {
        writeText(ini, "Data_Path = data\n#INCLUDE " + c.include + "\n");
        // The child answers 0 when the error carries the expected text.
        const int code = runInChild([&] {
            const std::string message = errorOf([&] { vss::Database db(ini); });
            return message.find(c.message) != std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.include << (code < 0 ? ": crashed or hung" : ": another error");
    }
    // Within the bounds, includes still work.
    writeText(ini, "Data_Path = data\n#INCLUDE " + (extra / ("c" + std::to_string(chain - 15) + ".ini")).string() + "\n");
    EXPECT_TRUE(vss::Database(ini).ini().multipleCheckouts());
}
