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
#include "BenchSupport.h"
#include "ProjectTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 5;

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

// The child: logs on, then (with Status) answers the status; prints the
// files not Current and its peak memory since log-on.
int child(const std::string& ini, bool status)
{
    auto database = vssapi::makeDatabase(6);
    database->Open(ini, "bench", "bench-password");
    // The log-on's own peak (its password hash) is not the status's.
    resetPeakMemory();
    const int notCurrent = status ? statusOf(database->VSSItem("$/App", false)) : 0;
    std::printf("%d %ld\n", notCurrent, memoryKb("VmHWM:"));
    return 0;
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
    isolateIn(top);
    const std::string self = fs::canonical("/proc/self/exe").string();
    const bool done = runIn(top, [&] {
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
        run({"git", "init", "-q"}, log, gitTree);
        run({"git", "add", "-A"}, log, gitTree);
        run({"git", "commit", "-q", "-m", "First version"}, log, gitTree);
        run({"svnadmin", "create", (top / "repo").string()}, log, top);
        const std::string url = "file://" + (top / "repo").string() + "/App";
        run({"svn", "-q", "--non-interactive", "import", "-m", "First version", source.string(), url}, log, top);
        run({"svn", "-q", "--non-interactive", "checkout", url, wc.string()}, log, top);
        for (const fs::path& tree : {work, gitTree, wc})
            changeProject(tree);

        Samples samples;
        long logOnPeak = 0, statusPeak = 0;
        auto database = vssapi::makeDatabase(6);
        database->Open(ini, "bench", "bench-password");
        const auto project = database->VSSItem("$/App", false);
        for (int i = 0; i < kRuns; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const int notCurrent = statusOf(project);
            samples["in process"].push_back(millisecondsSince(start));
            if (notCurrent != kEdited)
                throw Failure("the status found " + std::to_string(notCurrent) + " files not current, not " +
                              std::to_string(kEdited));
            samples["process"].push_back(run({self, "--child", ini, "status"}, log, top));
            const auto [childNotCurrent, peak] = childOutput(log);
            if (childNotCurrent != kEdited)
                throw Failure("the status process found " + std::to_string(childNotCurrent) + " files not current");
            statusPeak = std::max(statusPeak, peak);
            run({self, "--child", ini, "logon"}, log, top);
            logOnPeak = std::max(logOnPeak, childOutput(log).second);
            samples["git status"].push_back(run({"git", "status", "--porcelain"}, log, gitTree));
            samples["svn status"].push_back(run({"svn", "status", "-q"}, log, wc));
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
    });
    return done ? 0 : 1;
}
