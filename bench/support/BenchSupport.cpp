#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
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

// Runs one program with no standard input and its output in Log; returns its
// wall-clock time in milliseconds and stops the benchmark when it fails.
double run(const Args& args, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(commandLine(args), log);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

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

bool runAll(const fs::path& top, int runs, const std::function<void(const fs::path& runDir)>& oneRun)
{
    bool done = true;
    try {
        for (int i = 0; i < runs; ++i) {
            const fs::path runDir = top / ("run" + std::to_string(i));
            oneRun(runDir);
            fs::remove_all(runDir);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        done = false;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(top);
    return done;
}

} // namespace bench
