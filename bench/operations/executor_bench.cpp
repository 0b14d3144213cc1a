// The add-in's Get and Check In executors against svn on the generated tree of
// 1,000 units: a Get into an empty folder through the get executor against
// svn checkout, and a check-in of every file, changed, through the check-in
// executor (each check-in durable) against svn commit (file:// repository).
// The executors are timed inside one process after log-on, with the IDE and
// its progress window as a user has them; svn as whole processes. Median of
// several runs, each in a fresh folder, printed with the ratios ours / peer.
#include "AddInBench.h"

#include "host/Ide.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "vss/vssengine.h"
#include "IDEHelpers.h"
#include "QVNExecute.h"
#include "QVNGlobals.h"
#include "uQVNExecuteFactory.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 5;
const char* const kGet = "get into an empty folder";
const char* const kCheckIn = "check in every file, changed";

vss::Bytes bytesOf(const std::string& text) { return vss::Bytes(text.begin(), text.end()); }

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
    const AddInSession addIn(ini, work, QStringLiteral("$/work"));
    fs::create_directories(work);
    // Logged on before the runs are timed, as the user is when giving the command.
    std::shared_ptr<IQVNDatabase> session;
    DBManager->GetDatabase(QString::fromStdString(ini), session);
    if (!session)
        throw Failure("cannot log on to " + ini);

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
    isolateIn(top);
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
