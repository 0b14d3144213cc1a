// The add-in's Get and Check In executors against svn on the generated tree of
// 1,000 units: a Get into an empty folder through the get executor against
// svn checkout, and a check-in of every file, changed, through the check-in
// executor (each check-in durable) against svn commit (file:// repository).
// The executors are timed inside one process after log-on, with the IDE and
// its progress window as a user has them; svn as whole processes. Median of
// several runs, each in a fresh folder, printed with the ratios ours / peer.
#include "BenchSupport.h"

#include "host/Ide.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "vss/vssengine.h"
#include "IDEHelpers.h"
#include "QVNDBManagerImpl.h"
#include "QVNExecute.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "uQVNExecuteFactory.h"
#include "uQVNRegistry.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 5;
const char* const kGet = "get into an empty folder";
const char* const kCheckIn = "check in every file, changed";

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

vss::Bytes bytesOf(const std::string& text) { return vss::Bytes(text.begin(), text.end()); }

// SSAPI.DLL registered as the add-in finds it, in this run's own registry.
void registerAutomation()
{
    void* library = ::dlopen(SSAPI_PATH, RTLD_NOW);
    const auto registerServer = library ? reinterpret_cast<int (*)()>(::dlsym(library, "DllRegisterServer")) : nullptr;
    if (!registerServer || registerServer() != 0)
        throw Failure(std::string("cannot register ") + SSAPI_PATH);
}

// The executor's run over every file of the tree below Folder; a run that
// shows its execute log (a file failed) stops the benchmark.
double runExecutor(TQVNExecute& executor, const fs::path& folder)
{
    TQVNItemList list;
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& file : treeFiles()) {
        std::shared_ptr<IQVNItem> item;
        ItemsManager->GetFileItem(QString::fromStdString((folder / file).string()), item);
        list.Add(item);
    }
    bool failed = false;
    vcl::setModalHandler([&](QDialog*) {
        failed = true;
        return vcl::mrOk;
    });
    executor.Run(list, QStringLiteral("Change round"));
    const double time = millisecondsSince(start);
    if (failed)
        throw Failure("the executor logged failures");
    return time;
}

void runAddIn(const fs::path& dir, Samples& samples)
{
    const std::string ini = vss::Database::create((dir / "db").string());
    const fs::path work = dir / "work";
    {
        vss::Database db(ini);
        db.logOn("Admin", "");
        const vss::Item root = db.newProject(db.item("$/", false), "work", "");
        for (const char* folder : kFolderNames)
            db.newProject(root, folder, "");
        for (const fs::path& file : treeFiles())
            db.addFileContent(db.item("$/work/" + file.parent_path().string(), false), file.filename().string(),
                              bytesOf(fileText(file, false)), false, "");
    }
    const QString iniPath = QString::fromStdString(ini);
    QVNRegFactory->CreateRegUser()->SetUserName(iniPath, QStringLiteral("Admin"));
    TQVNDBManagerImpl databases;
    TQVNItemsManagerImpl items;
    DBManager = &databases;
    ItemsManager = &items;
    items.SetFolderMapping(QString::fromStdString(work.string()), iniPath, QStringLiteral("$/work"));
    fs::create_directories(work);

    // The folders of the tree are asked about once: Yes to All.
    auto prompts = std::make_shared<vcl::ScriptedPrompts>();
    prompts->expectMessageDialog(QStringLiteral("not found, create\\?$"), vcl::mrYesToAll);
    {
        vcl::ScopedPrompts scoped(prompts);
        samples["get executor"].push_back(runExecutor(*QVNExecuteFactory->CreateGet(), work));
    }
    if (!prompts->failures().isEmpty())
        throw Failure(prompts->failures().join('\n').toStdString());

    {
        vss::Database db(ini);
        db.logOn("Admin", "");
        for (const fs::path& file : treeFiles())
            db.checkout(db.item("$/work/" + file.generic_string(), false), "", (work / file).string(), 0);
    }
    writeTree(work, true);
    samples["check-in executor"].push_back(runExecutor(*QVNExecuteFactory->CreateCheckIn(), work));
    vss::Database db(ini);
    for (const fs::path& file : treeFiles())
        if (db.content(db.item("$/work/" + file.generic_string(), false)) != bytesOf(fileText(file, true)))
            throw Failure("the check-in executor left " + file.string() + " without its changed text");
    DBManager = nullptr;
    ItemsManager = nullptr;
}

void runSvn(const fs::path& dir, Samples& samples)
{
    const SvnRound round = svnRound(dir);
    samples["svn checkout"].push_back(round.checkout);
    samples["svn commit"].push_back(round.commit);
}

struct Row {
    const char* measurement;
    const char* ours;
    const char* peer;
};

} // namespace

int main(int argc, char** argv)
{
    const fs::path top = fs::temp_directory_path() / ("executor-bench-" + std::to_string(getpid()));
    fs::create_directories(top);
    // The add-in, the IDE and the peers keep their settings in this run's folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QVN_REGISTRY_DIR", "XDG_RUNTIME_DIR"})
        setenv(name, (top / name).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(top / "XDG_RUNTIME_DIR");
    fs::permissions(top / "XDG_RUNTIME_DIR", fs::perms::owner_all);
    setenv("LC_ALL", "C", 1);
    fs::current_path(top);
    QApplication application(argc, argv);

    Samples samples;
    const auto ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
    QVNItemHooks().SaveInIDE = &TIDEHelper::SaveFile;
    QVNItemHooks().ReloadInIDE = &TIDEHelper::ReloadFile;
    const bool done = runAll(top, kRuns, [&](const fs::path& runDir) {
        registerAutomation();
        runAddIn(runDir / "addin", samples);
        runSvn(runDir / "svn", samples);
    });
    QVNItemHooks() = TQVNItemHooks();
    ide->shutdown();
    if (!done)
        return 1;

    const Row rows[] = {
        {kGet, "get executor", "svn checkout"},
        {kCheckIn, "check-in executor", "svn commit"},
    };
    std::printf("The add-in's executors against svn: %d files in %d folders, %d lines each; "
                "median of %d runs, wall-clock ms\n",
                kFolders * kFilesPerFolder, kFolders, kLines, kRuns);
    std::printf("%-30s %-18s %9s  %-14s %9s  %s\n", "measurement", "ours", "ms", "peer", "peer ms", "ours / peer");
    for (const Row& row : rows) {
        const double ours = median(samples[row.ours]), peer = median(samples[row.peer]);
        std::printf("%-30s %-18s %9.1f  %-14s %9.1f  %9.2f\n", row.measurement, row.ours, ours, row.peer, peer,
                    ours / peer);
    }
    return 0;
}
