// The SourceSafe stand-in against svn (file:// repository) and RCS on the same
// generated tree of 1,000 files: adding them, one round of check-out, change
// and check-in (and its check-in alone), and a Get into an empty folder.
// Whole-process wall-clock times, the median of several runs, each run in a
// fresh folder; printed with the ratios ours / peer.
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kRuns = 5;
const char* const kAdd = "add the files";
const char* const kRound = "check out, change, check in";
const char* const kCheckin = "check in 1,000 changed files";
const char* const kGet = "get into an empty folder";

Args withFiles(Args args, const fs::path& root)
{
    for (const fs::path& file : treeFiles())
        args.push_back((root / file).string());
    return args;
}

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
    samples["ss checkin"].push_back(checkin);
    samples["ss get"].push_back(
        run({ss.string(), "Get", "$/work", "-R", "-GL" + (dir / "get").string(), "-I-"}, log));
    expectChangedTree(dir / "get", "ss Get");
}

void runSvn(const fs::path& dir, Samples& samples)
{
    const SvnRound round = svnRound(dir);
    samples["svn add"].push_back(round.import);
    samples["svn round"].push_back(round.checkout + round.commit);
    samples["svn checkin"].push_back(round.commit);
    samples["svn get"].push_back(svn({"checkout", round.url, (dir / "get").string()}, round.log));
    samples["svn export"].push_back(svn({"export", round.url, (dir / "export").string()}, round.log));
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
    samples["rcs checkin"].push_back(checkin);
    // ci -u leaves the checked-in text in place: a failed check-in would have left the file writeable.
    for (const fs::path& file : treeFiles())
        if ((fs::status(work / file).permissions() & fs::perms::owner_write) != fs::perms::none)
            throw Failure("ci left " + (work / file).string() + " checked out");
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
    // The peers read their settings from the home folder: keep them to this run's.
    isolateIn(top);

    Samples samples;
    const bool done = runAll(top, kRuns, [&](const fs::path& runDir) {
        for (const char* tool : {"ss", "svn", "rcs"})
            fs::create_directories(runDir / tool);
        runSourceSafe(runDir / "ss", ss, ssadmin, samples);
        runSvn(runDir / "svn", samples);
        runRcs(runDir / "rcs", samples);
    });
    if (!done)
        return 1;

    auto m = [&](const char* key) { return median(samples[key]); };
    const Row rows[] = {
        {kAdd, m("ss add"), "svn import", m("svn add")},
        {kAdd, m("ss add"), "RCS ci -u", m("rcs add")},
        {kRound, m("ss round"), "svn checkout + commit", m("svn round")},
        {kRound, m("ss round"), "RCS co -l + ci -u", m("rcs round")},
        {kCheckin, m("ss checkin"), "svn commit", m("svn checkin")},
        {kCheckin, m("ss checkin"), "RCS ci -u", m("rcs checkin")},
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
    for (const char* measurement : {kAdd, kRound, kCheckin, kGet}) {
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
