#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

const char* const kFolderNames[kFolders] = {"Forms", "Units", "Data", "Reports"};

namespace {

// The program and its first arguments, enough to tell which step it was.
std::string commandLine(const Args& args)
{
    std::string line = args[0];
    for (size_t i = 1; i < std::min<size_t>(args.size(), 5); ++i)
        line += " " + args[i];
    return line;
}

[[noreturn]] void fail(const std::string& what, const fs::path& log)
{
    std::string message = what + " failed; its output:";
    std::ifstream in(log);
    std::string line;
    for (int n = 0; n < 20 && std::getline(in, line); ++n)
        message += "\n  " + line;
    throw Failure(message);
}

} // namespace

// Every file of the tree, as a path relative to the tree's root.
std::vector<fs::path> treeFiles()
{
    std::vector<fs::path> files;
    for (const char* folder : kFolderNames)
        for (int i = 1; i <= kFilesPerFolder; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Unit%03d.pas", i);
            files.push_back(fs::path(folder) / name);
        }
    return files;
}

std::string fileText(const fs::path& file, bool changed)
{
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(file.string())));
    std::uniform_int_distribution<int> value(0, 99999);
    std::string text = "unit " + file.stem().string() + ";\n";
    for (int line = 1; line < kLines; ++line) {
        if (changed && line == kLines / 2)
            text += "  Changed := True; // edited in the change round\n";
        else
            text += "  Result := Compute(" + std::to_string(line) + ", " + std::to_string(value(random)) +
                    ");\n";
    }
    if (changed)
        text += "end.\n";
    return text;
}

void writeTree(const fs::path& root, bool changed)
{
    for (const fs::path& file : treeFiles()) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::binary | std::ios::trunc) << fileText(file, changed);
    }
}

// A timing means nothing unless the tool did the work: a fetched tree must hold
// every file as the change round left it.
void expectChangedTree(const fs::path& root, const char* tool)
{
    for (const fs::path& file : treeFiles()) {
        std::ifstream in(root / file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text != fileText(file, true))
            throw Failure(std::string(tool) + " left " + (root / file).string() +
                          " without the changed text");
    }
}

Spawned spawn(const Args& args, const fs::path& log, const fs::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw Failure("cannot run " + args[0] + ": " + std::strerror(spawned) +
                      " (scripts/setup installs the peers)");
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const Spawned result{millisecondsSince(start), usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(commandLine(args), log);
    return result;
}

double run(const Args& args, const fs::path& log, const fs::path& folder) { return spawn(args, log, folder).ms; }

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long memoryKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double svn(Args args, const fs::path& log)
{
    const Args options = {"svn", "-q", "--non-interactive"};
    args.insert(args.begin(), options.begin(), options.end());
    return run(args, log);
}

SvnRound svnRound(const fs::path& dir)
{
    const fs::path repo = dir / "repo", work = dir / "work", wc = dir / "wc";
    SvnRound round{"file://" + repo.string() + "/work", dir / "svn.log"};
    fs::create_directories(dir);
    run({"svnadmin", "create", repo.string()}, round.log);
    writeTree(work, false);
    round.import = svn({"import", "-m", "First version", work.string(), round.url}, round.log);
    round.checkout = svn({"checkout", round.url, wc.string()}, round.log);
    writeTree(wc, true);
    round.commit = svn({"commit", "-m", "Change round", wc.string()}, round.log);
    return round;
}

void isolateIn(const fs::path& top)
{
    fs::create_directories(top);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QVN_REGISTRY_DIR", "XDG_RUNTIME_DIR"}) {
        fs::create_directories(top / name);
        setenv(name, (top / name).c_str(), 1);
    }
    fs::permissions(top / "XDG_RUNTIME_DIR", fs::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C", 1);
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        setenv(name, "bench", 1);
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        setenv(name, "bench@example.org", 1);
    // No garbage collection behind a commit: it would run during the timings
    // and pack objects away while the run's folder is removed.
    setenv("GIT_CONFIG_COUNT", "1", 1);
    setenv("GIT_CONFIG_KEY_0", "gc.auto", 1);
    setenv("GIT_CONFIG_VALUE_0", "0", 1);
    fs::current_path(top);
}

bool runIn(const fs::path& top, const std::function<void()>& body)
{
    bool done = true;
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        done = false;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(top);
    return done;
}

bool runAll(const fs::path& top, int runs, const std::function<void(const fs::path& runDir)>& oneRun)
{
    return runIn(top, [&] {
        for (int i = 0; i < runs; ++i) {
            const fs::path runDir = top / ("run" + std::to_string(i));
            oneRun(runDir);
            fs::remove_all(runDir);
        }
    });
}

} // namespace bench
