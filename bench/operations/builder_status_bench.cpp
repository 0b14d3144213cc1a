// The add-in's status of the bound 10,000-file Delphi-like project: the
// all-files builder over it and the status text of every file, inside one
// process after log-on, against git status --porcelain on the same tree, with
// the memory the build and status take above that process after log-on.
// Median of several runs, printed with the ratio ours / peer.
#include "BenchSupport.h"
#include "ProjectTree.h"

#include "host/Ide.h"
#include "vss/vssengine.h"
#include "IDEHelpers.h"
#include "QVNDBManagerImpl.h"
#include "QVNFileListBuilder.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "uQVNFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNRegistry.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 5;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void registerAutomation()
{
    void* library = ::dlopen(SSAPI_PATH, RTLD_NOW);
    const auto registerServer = library ? reinterpret_cast<int (*)()>(::dlsym(library, "DllRegisterServer")) : nullptr;
    if (!registerServer || registerServer() != 0)
        throw Failure(std::string("cannot register ") + SSAPI_PATH);
}

// A line of /proc/self/status in kB (VmRSS, VmHWM).
long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path top = fs::temp_directory_path() / ("builder-status-bench-" + std::to_string(getpid()));
    fs::create_directories(top);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QVN_REGISTRY_DIR", "XDG_RUNTIME_DIR"})
        setenv(name, (top / name).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(top / "XDG_RUNTIME_DIR");
    fs::permissions(top / "XDG_RUNTIME_DIR", fs::perms::owner_all);
    setenv("LC_ALL", "C", 1);
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        setenv(name, "bench", 1);
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        setenv(name, "bench@example.org", 1);
    fs::current_path(top);
    QApplication application(argc, argv);
    const auto ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));

    Samples samples;
    long above = 0;
    bool done = true;
    try {
        registerAutomation();
        const fs::path work = top / "work", gitTree = top / "git", log = top / "log";
        const std::string ini = makeProjectDatabase(top / "db", work, "Admin", "");
        writeProject(gitTree);
        run({"git", "-C", gitTree.string(), "init", "-q"}, log);
        run({"git", "-C", gitTree.string(), "add", "-A"}, log);
        run({"git", "-C", gitTree.string(), "commit", "-q", "-m", "First version"}, log);
        changeProject(work);
        changeProject(gitTree);

        const QString iniPath = QString::fromStdString(ini);
        QVNRegFactory->CreateRegUser()->SetUserName(iniPath, QStringLiteral("Admin"));
        TQVNDBManagerImpl databases;
        TQVNItemsManagerImpl items;
        DBManager = &databases;
        ItemsManager = &items;
        items.SetFolderMapping(QString::fromStdString(work.string()), iniPath, QStringLiteral("$/App"));
        std::shared_ptr<IQVNDatabase> session;
        DBManager->GetDatabase(iniPath, session);
        std::shared_ptr<IQVNProject> project;
        QVNFactory->CreateProject(session->GetVSSItem(QStringLiteral("$/App"), false), session->GetVSSDatabase(),
                                  project);
        for (int i = 0; i < kRuns; ++i) {
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = statusKb("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            const auto builder = QVNFileListBuilderFactory->CreateAllFiles();
            builder->SetContext(project, nullptr);
            builder->SetExecute(nullptr);
            TQVNItemList list;
            builder->Build(list);
            int notCurrent = 0;
            for (int n = 0; n < list.Count(); ++n)
                notCurrent += QVNFileStatus(list.Items(n)) == QVNStatusCurrent ? 0 : 1;
            samples["builder"].push_back(millisecondsSince(start));
            above = std::max(above, statusKb("VmHWM:") - before);
            if (list.Count() != static_cast<int>(projectFiles().size()) || notCurrent != kEdited)
                throw Failure("the builder listed " + std::to_string(list.Count()) + " files, " +
                              std::to_string(notCurrent) + " not current");
            samples["git status"].push_back(run({"git", "-C", gitTree.string(), "status", "--porcelain"}, log));
        }
        project.reset();
        session.reset();
        DBManager = nullptr;
        ItemsManager = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        done = false;
    }
    ide->shutdown();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(top);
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
