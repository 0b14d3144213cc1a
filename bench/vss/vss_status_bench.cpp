// Status of a bound Delphi-like project of 10,000 files (units, forms and
// includes in nested folders, about 70 MB; 200 files touched without a
// change and 200 edited) through the stand-in's status path, the calls the
// add-in makes through SSAPI.DLL for every file (Items, LocalSpec, Deleted,
// IsDifferent, IsCheckedOut), against git status --porcelain and svn status
// on the same tree: inside one process after log-on, and as a whole process
// (start, log-on, status, exit). Also the memory the status takes above a
// process that only logs on. Medians of several runs, printed with the
// ratios ours / peer.
#include "Automation.h"
#include "ProjectTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kRuns = 5;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Spawned {
    double ms = 0;
    long maxRssKb = 0;
};

// Runs a program in Folder with its output in Log; stops the benchmark when it fails.
Spawned run(const std::vector<std::string>& args, const fs::path& folder, const fs::path& log)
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
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    fs::current_path(here);
    if (spawned != 0)
        throw Failure("cannot run " + args[0] + ": " + std::strerror(spawned) + " (scripts/setup installs the peers)");
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Spawned result{msSince(start), usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        throw Failure(args[0] + " failed: " + text.substr(0, 2000));
    }
    return result;
}

// The add-in's questions for every file below Project, through the automation
// objects; the number of files not Current.
int statusOf(const std::shared_ptr<IVSSItem>& project)
{
    int notCurrent = 0;
    const std::function<void(const std::shared_ptr<IVSSItems>&)> walk = [&](const std::shared_ptr<IVSSItems>& items) {
        const int count = items->Count();
        for (int i = 1; i <= count; ++i) {
            const auto item = items->Item(i);
            if (item->Type() == VSSITEM_PROJECT) {
                walk(item->Items(false));
                continue;
            }
            const std::string local = item->LocalSpec();
            struct stat info {};
            if (::stat(local.c_str(), &info) != 0 || item->Deleted() || item->IsDifferent(local))
                ++notCurrent;
            item->IsCheckedOut();
        }
    };
    walk(project->Items(false));
    return notCurrent;
}

long peakRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The child: logs on, then (with Status) answers the status; prints the
// files not Current and its peak memory since log-on.
int child(const std::string& ini, bool status)
{
    auto database = vssapi::makeDatabase(6);
    database->Open(ini, "bench", "bench-password");
    // The log-on's own peak (its password hash) is not the status's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int notCurrent = status ? statusOf(database->VSSItem("$/App", false)) : 0;
    std::printf("%d %ld\n", notCurrent, peakRssKb());
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::pair<int, long> childOutput(const fs::path& log)
{
    std::ifstream in(log);
    int notCurrent = -1;
    long peak = 0;
    in >> notCurrent >> peak;
    return {notCurrent, peak};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child")
        return child(argv[2], std::string(argv[3]) == "status");

    const fs::path top = fs::temp_directory_path() / ("vss-status-bench-" + std::to_string(getpid()));
    fs::create_directories(top);
    setenv("HOME", top.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        setenv(name, "bench", 1);
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        setenv(name, "bench@example.org", 1);
    const std::string self = fs::canonical("/proc/self/exe").string();
    try {
        const fs::path source = top / "source", work = top / "work", gitTree = top / "git", wc = top / "wc";
        const fs::path log = top / "log";
        writeProject(source);
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(source))
            if (entry.is_regular_file())
                bytes += entry.file_size();

        // The stand-in: every file added, the working folder set, fetched there.
        const std::string ini = makeProjectDatabase(top / "db", work, "bench", "bench-password");
        // git and svn over the same tree.
        fs::copy(source, gitTree, fs::copy_options::recursive);
        run({"git", "init", "-q"}, gitTree, log);
        run({"git", "add", "-A"}, gitTree, log);
        run({"git", "commit", "-q", "-m", "First version"}, gitTree, log);
        run({"svnadmin", "create", (top / "repo").string()}, top, log);
        const std::string url = "file://" + (top / "repo").string() + "/App";
        run({"svn", "-q", "--non-interactive", "import", "-m", "First version", source.string(), url}, top, log);
        run({"svn", "-q", "--non-interactive", "checkout", url, wc.string()}, top, log);
        for (const fs::path& tree : {work, gitTree, wc})
            changeProject(tree);

        std::map<std::string, std::vector<double>> samples;
        long logOnPeak = 0, statusPeak = 0;
        auto database = vssapi::makeDatabase(6);
        database->Open(ini, "bench", "bench-password");
        const auto project = database->VSSItem("$/App", false);
        for (int i = 0; i < kRuns; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const int notCurrent = statusOf(project);
            samples["in process"].push_back(msSince(start));
            if (notCurrent != kEdited)
                throw Failure("the status found " + std::to_string(notCurrent) + " files not current, not " +
                              std::to_string(kEdited));
            samples["process"].push_back(run({self, "--child", ini, "status"}, top, log).ms);
            const auto [childNotCurrent, peak] = childOutput(log);
            if (childNotCurrent != kEdited)
                throw Failure("the status process found " + std::to_string(childNotCurrent) + " files not current");
            statusPeak = std::max(statusPeak, peak);
            run({self, "--child", ini, "logon"}, top, log);
            logOnPeak = std::max(logOnPeak, childOutput(log).second);
            samples["git status"].push_back(run({"git", "status", "--porcelain"}, gitTree, log).ms);
            samples["svn status"].push_back(run({"svn", "status", "-q"}, wc, log).ms);
        }
        const double inProcess = median(samples["in process"]), process = median(samples["process"]);
        const double git = median(samples["git status"]), svn = median(samples["svn status"]);
        std::printf("Status of %zu files (%.1f MB in %d folders; %d touched, %d edited); median of %d runs, "
                    "wall-clock ms\n",
                    projectFiles().size(), static_cast<double>(bytes) / 1e6, kProjectFolders, kTouched,
                    kEdited, kRuns);
        std::printf("%-44s %9s  %-24s %9s  %s\n", "measurement", "ss ms", "peer", "peer ms", "ss / peer");
        std::printf("%-44s %9.1f  %-24s %9.1f  %9.2f\n", "status after log-on, in process", inProcess,
                    "git status --porcelain", git, inProcess / git);
        std::printf("%-44s %9.1f  %-24s %9.1f  %9.2f\n", "start, log on, status, exit", process, "svn status", svn,
                    process / svn);
        std::printf("memory of the status above a process that only logs on: %.1f MB (peak %.1f MB against %.1f MB)\n",
                    static_cast<double>(statusPeak - logOnPeak) / 1024.0, static_cast<double>(statusPeak) / 1024.0,
                    static_cast<double>(logOnPeak) / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(top);
        return 1;
    }
    fs::remove_all(top);
    return 0;
}
