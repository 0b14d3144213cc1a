#pragma once
// What the SourceSafe benchmarks share: the generated tree of 1,000 Delphi-like
// units they all work on, running a peer program with its wall-clock time, and
// the median of the runs.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 250;
constexpr int kLines = 50;
extern const char* const kFolderNames[kFolders];

using Args = std::vector<std::string>;
// Each measurement's times, one per run, by names such as "svn get".
using Samples = std::map<std::string, std::vector<double>>;

// Stops the benchmark; main removes its folder and reports the message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every file of the tree, as a path relative to the tree's root.
std::vector<fs::path> treeFiles();
// A file's text, before or after the change round.
std::string fileText(const fs::path& file, bool changed);
void writeTree(const fs::path& root, bool changed);
// A timing means nothing unless the tool did the work: a fetched tree must hold
// every file as the change round left it.
void expectChangedTree(const fs::path& root, const char* tool);

// One program's run: its wall-clock time and its peak memory.
struct Spawned {
    double ms = 0;
    long maxRssKb = 0;
};
// Runs one program in Folder (empty: this process's folder) with no standard
// input and its output in Log; stops the benchmark when it fails.
Spawned spawn(const Args& args, const fs::path& log, const fs::path& folder = {});
// The same; its wall-clock time in milliseconds.
double run(const Args& args, const fs::path& log, const fs::path& folder = {});

double millisecondsSince(std::chrono::steady_clock::time_point start);
// A line of this process's /proc status in kB ("VmRSS:", "VmHWM:").
long memoryKb(const char* key);
// The peak ("VmHWM:") starts again from what the process holds now.
void resetPeakMemory();
double median(std::vector<double> values);

// Makes Top this run's folder: the peers, the IDE and the add-in keep their
// settings there (HOME, the XDG folders, the registry store), in the C
// locale, with a git identity of their own and Qt without a screen; it
// becomes the current folder.
void isolateIn(const fs::path& top);

// svn -q --non-interactive with Args; its time as run gives it.
double svn(Args args, const fs::path& log);
// svn over the tree in Dir: a file:// repository made and the tree imported,
// checked out, changed in every file and committed, each step timed.
struct SvnRound {
    std::string url; // of the tree in the repository
    fs::path log;
    double import = 0, checkout = 0, commit = 0;
};
SvnRound svnRound(const fs::path& dir);

// Runs Body, then removes Top. False, the reason printed, when it failed.
bool runIn(const fs::path& top, const std::function<void()>& body);
// Runs OneRun Runs times, each with a fresh folder below Top (the tools
// take turns in every run, so a slow moment of the machine hits them alike),
// then removes Top. False, the reason printed, when a run failed.
bool runAll(const fs::path& top, int runs, const std::function<void(const fs::path& runDir)>& oneRun);

} // namespace bench
