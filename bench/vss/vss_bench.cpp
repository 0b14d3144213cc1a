// The SourceSafe stand-in against svn (file:// repository) and RCS on the same
// generated tree of 1,000 files: adding them, one round of check-out, change and
// check-in, and a Get into an empty folder. Whole-process wall-clock times, the
// median of several runs, each run in a fresh folder; printed with the ratios
// ours / peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 250;
constexpr int kLines = 50;
constexpr int kRuns = 5;
const char* const kFolderNames[kFolders] = {"Forms", "Units", "Data", "Reports"};
const char* const kAdd = "add the files";
const char* const kRound = "check out, change, check in";
const char* const kGet = "get into an empty folder";

using Args = std::vector<std::string>;

// Stops the benchmark; main removes its folder and reports the message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

Args withFiles(Args args, const fs::path& root)
{
    for (const fs::path& file : treeFiles())
        args.push_back((root / file).string());
    return args;
}

// Each measurement's times, one per run, by names such as "svn get".
using Samples = std::map<std::string, std::vector<double>>;

void runSourceSafe(const fs::path& dir, const fs::path& ss, const fs::path& ssadmin, Samples& samples)
{
    const fs::path db = dir / "db", work = dir / "work", log = dir / "ss.log";
    // ssadmin logs on as Admin, whose password is empty in a new database.
    for (const char* name : {"SSDIR", "SSUSER", "SSPWD"})
        unsetenv(name);
    run({ssadmin.string(), "create", db.string()}, log);
    run({ssadmin.string(), "-s" + db.string(), "adduser", "bench", "bench-password"}, log);
    setenv("SSDIR", db.c_str(), 1);
    setenv("SSUSER", "bench", 1);
    setenv("SSPWD", "bench-password", 1);
    writeTree(work, false);

    samples["ss add"].push_back(run({ss.string(), "Add", work.string(), "-R", "-C-", "-I-"}, log));
    run({ss.string(), "Workfold", "$/work", work.string(), "-I-"}, log);
    const double checkout = run({ss.string(), "Checkout", "$/work", "-R", "-C-", "-I-"}, log);
    writeTree(work, true);
    const double checkin = run({ss.string(), "Checkin", "$/work", "-R", "-CChange round", "-I-"}, log);
    samples["ss round"].push_back(checkout + checkin);
    samples["ss get"].push_back(
        run({ss.string(), "Get", "$/work", "-R", "-GL" + (dir / "get").string(), "-I-"}, log));
    expectChangedTree(dir / "get", "ss Get");
}

void runSvn(const fs::path& dir, Samples& samples)
{
    const fs::path repo = dir / "repo", work = dir / "work", log = dir / "svn.log";
    const std::string url = "file://" + repo.string() + "/work";
    run({"svnadmin", "create", repo.string()}, log);
    writeTree(work, false);

    const Args svn = {"svn", "-q", "--non-interactive"};
    auto svnRun = [&](Args args) {
        args.insert(args.begin(), svn.begin(), svn.end());
        return run(args, log);
    };
    samples["svn add"].push_back(svnRun({"import", "-m", "First version", work.string(), url}));
    const fs::path wc = dir / "wc";
    const double checkout = svnRun({"checkout", url, wc.string()});
    writeTree(wc, true);
    const double commit = svnRun({"commit", "-m", "Change round", wc.string()});
    samples["svn round"].push_back(checkout + commit);
    samples["svn get"].push_back(svnRun({"checkout", url, (dir / "get").string()}));
    samples["svn export"].push_back(svnRun({"export", url, (dir / "export").string()}));
    expectChangedTree(dir / "get", "svn checkout");
    expectChangedTree(dir / "export", "svn export");
}

// RCS keeps each file's history in the RCS folder beside it; ci and co take
// every file of the tree in one process.
void runRcs(const fs::path& dir, Samples& samples)
{
    const fs::path work = dir / "work", log = dir / "rcs.log";
    writeTree(work, false);
    for (const char* folder : kFolderNames)
        fs::create_directories(work / folder / "RCS");

    samples["rcs add"].push_back(
        run(withFiles({"ci", "-q", "-u", "-t-First version", "-mFirst version"}, work), log));
    const double checkout = run(withFiles({"co", "-q", "-l"}, work), log);
    writeTree(work, true);
    const double checkin = run(withFiles({"ci", "-q", "-u", "-mChange round"}, work), log);
    samples["rcs round"].push_back(checkout + checkin);
    // ci -u leaves the checked-in text in place: a failed check-in would have left the file writeable.
    for (const fs::path& file : treeFiles())
        if ((fs::status(work / file).permissions() & fs::perms::owner_write) != fs::perms::none)
            throw Failure("ci left " + (work / file).string() + " checked out");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Row {
    const char* measurement;
    double ours;
    const char* peer;
    double peerTime;
};

} // namespace

int main()
{
    const fs::path ss = fs::path(SS_EXE_PATH), ssadmin = fs::path(SSADMIN_PATH);
    const fs::path top = fs::temp_directory_path() / ("vss-bench-" + std::to_string(getpid()));
    fs::create_directories(top);
    // The peers read their settings from the home folder: keep them to this one.
    setenv("HOME", top.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    fs::current_path(top);

    Samples samples;
    try {
        for (int i = 0; i < kRuns; ++i) {
            // The tools take turns in every run, so a slow moment of the machine hits them alike.
            const fs::path runDir = top / ("run" + std::to_string(i));
            for (const char* tool : {"ss", "svn", "rcs"})
                fs::create_directories(runDir / tool);
            runSourceSafe(runDir / "ss", ss, ssadmin, samples);
            runSvn(runDir / "svn", samples);
            runRcs(runDir / "rcs", samples);
            fs::remove_all(runDir);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(top);
        return 1;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(top);

    auto m = [&](const char* key) { return median(samples[key]); };
    const Row rows[] = {
        {kAdd, m("ss add"), "svn import", m("svn add")},
        {kAdd, m("ss add"), "RCS ci -u", m("rcs add")},
        {kRound, m("ss round"), "svn checkout + commit", m("svn round")},
        {kRound, m("ss round"), "RCS co -l + ci -u", m("rcs round")},
        {kGet, m("ss get"), "svn checkout", m("svn get")},
        {kGet, m("ss get"), "svn export", m("svn export")},
    };
    std::printf("SourceSafe stand-in against its peers: %d files in %d folders, %d lines each; "
                "median of %d runs, wall-clock ms\n",
                kFolders * kFilesPerFolder, kFolders, kLines, kRuns);
    std::printf("%-30s %9s  %-22s %9s  %s\n", "measurement", "ss ms", "peer", "peer ms", "ss / peer");
    for (const Row& row : rows)
        std::printf("%-30s %9.1f  %-22s %9.1f  %9.2f\n", row.measurement, row.ours, row.peer, row.peerTime,
                    row.ours / row.peerTime);
    // The aim: never slower than the slowest peer of a measurement.
    for (const char* measurement : {kAdd, kRound, kGet}) {
        double slowest = 0, ours = 0;
        for (const Row& row : rows)
            if (row.measurement == measurement) {
                slowest = std::max(slowest, row.peerTime);
                ours = row.ours;
            }
        if (ours > slowest)
            std::printf("%s: ss is slower than the slowest peer (%.2f x)\n", measurement, ours / slowest);
    }
    return 0;
}
