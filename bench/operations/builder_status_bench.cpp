// The add-in's status of the bound 10,000-file Delphi-like project: the
// all-files builder over it and the status text of every file, inside one
// process after log-on, against git status --porcelain on the same tree, with
// the memory the build and status take above that process after log-on.
// Median of several runs, printed with the ratio ours / peer.
#include "AddInBench.h"
#include "ProjectTree.h"

#include "host/Ide.h"
#include "QVNFileListBuilder.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 5;

} // namespace

int main(int argc, char** argv)
{
    const fs::path top = fs::temp_directory_path() / ("builder-status-bench-" + std::to_string(getpid()));
    isolateIn(top);
    QApplication application(argc, argv);
    const auto ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));

    Samples samples;
    long above = 0;
    const bool done = runIn(top, [&] {
        registerAutomation();
        const fs::path work = top / "work", gitTree = top / "git", log = top / "log";
        const std::string ini = makeProjectDatabase(top / "db", work, "Admin", "");
        writeProject(gitTree);
        run({"git", "init", "-q"}, log, gitTree);
        run({"git", "add", "-A"}, log, gitTree);
        run({"git", "commit", "-q", "-m", "First version"}, log, gitTree);
        changeProject(work);
        changeProject(gitTree);

        const AddInSession addIn(ini, work, QStringLiteral("$/App"));
        const OpenProject bound = openProject(ini, QStringLiteral("$/App"));
        for (int i = 0; i < kRuns; ++i) {
            resetPeakMemory();
            const long before = memoryKb("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            const TQVNItemList list = buildAllFiles(bound.Project);
            const int notCurrent = countNotCurrent(list);
            samples["builder"].push_back(millisecondsSince(start));
            above = std::max(above, memoryKb("VmHWM:") - before);
            if (list.Count() != static_cast<int>(projectFiles().size()) || notCurrent != kEdited)
                throw Failure("the builder listed " + std::to_string(list.Count()) + " files, " +
                              std::to_string(notCurrent) + " not current");
            samples["git status"].push_back(run({"git", "status", "--porcelain"}, log, gitTree));
        }
    });
    ide->shutdown();
    if (!done)
        return 1;
    const double ours = median(samples["builder"]), git = median(samples["git status"]);
    std::printf("The add-in's status of %zu files (%d touched, %d edited); median of %d runs, wall-clock ms\n",
                projectFiles().size(), kTouched, kEdited, kRuns);
    std::printf("%-52s %9s  %-24s %9s  %s\n", "measurement", "ms", "peer", "peer ms", "ours / peer");
    std::printf("%-52s %9.1f  %-24s %9.1f  %9.2f\n", "all-files builder and every file's status, in process", ours,
                "git status --porcelain", git, ours / git);
    std::printf("memory of the build and status above the process after log-on: %.1f MB\n",
                static_cast<double>(above) / 1024.0);
    return 0;
}
