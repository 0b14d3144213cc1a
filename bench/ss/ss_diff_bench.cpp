// SS.EXE Diff against GNU diff (and git's own xdiff, for reference) on the same
// two generated 100,000-line files: whole-process wall-clock time, best of
// several runs, printed as ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 100000;
constexpr int kRuns = 5;

// The right file differs from the left in about 2% of its lines: changed,
// inserted and deleted lines scattered through the file.
void generate(const fs::path& left, const fs::path& right)
{
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> word(0, 99999);
    std::uniform_int_distribution<int> edit(0, 149);
    std::ofstream l(left), r(right);
    for (int i = 0; i < kLines; ++i) {
        std::string line = "  Result := Compute(" + std::to_string(i) + ", " +
                           std::to_string(word(random)) + "); // line " + std::to_string(i);
        switch (edit(random)) {
        case 0: r << line << " changed\n"; break;
        case 1: r << "  Inserted(" << i << ");\n" << line << '\n'; break;
        case 2: break; // deleted on the right
        default: r << line << '\n';
        }
        l << line << '\n';
    }
}

double runOnce(const std::vector<std::string>& args, const fs::path& stdoutFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    // diff and git diff exit 1 when the files differ.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double best(const std::vector<std::string>& args, const fs::path& out)
{
    double fastest = 1e300;
    for (int i = 0; i < kRuns; ++i)
        fastest = std::min(fastest, runOnce(args, out));
    return fastest;
}

} // namespace

int main()
{
    const fs::path ss = fs::path(SS_EXE_PATH);
    fs::path dir = fs::temp_directory_path() / ("ss-diff-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    generate(dir / "left.pas", dir / "right.pas");
    const std::string left = (dir / "left.pas").string(), right = (dir / "right.pas").string();

    double ssTime = best({ss.string(), "Diff", left, right, "-I-", "-Ds",
                          "-O&" + (dir / "ss.txt").string()},
                         dir / "ss.out");
    double diffTime = best({"diff", left, right}, dir / "diff.txt");
    double gitTime = best({"git", "diff", "--no-index", "--no-color", "-U0", left, right}, dir / "git.txt");
    std::printf("SS.EXE Diff, %d lines: %.1f ms; GNU diff: %.1f ms (ratio %.2f); "
                "git diff: %.1f ms (ratio %.2f)\n",
                kLines, ssTime, diffTime, ssTime / diffTime, gitTime, ssTime / gitTime);
    fs::remove_all(dir);
    return 0;
}
