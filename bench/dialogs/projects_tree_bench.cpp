// The project tree opening a project that holds 1,000 subprojects, as the
// tree-based dialogs show it (offscreen): the subprojects read, each one's
// expand button decided by the look-ahead, and the first screen drawn. No peer
// opens such a tree, so the time is set against its budget of 100 ms. Median
// of several runs, each in a new tree over the same database session.
#include "AddInBench.h"

#include "vss/vssengine.h"
#include "QVNProjectsView.h"
#include "QVNVSSDb.h"
#include "SourceSafeTypeLib_TLB.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 7;
constexpr int kProjects = 1000;
constexpr double kBudgetMs = 100;

// $/Parent with the subprojects P0000 ... P0999, each holding three files;
// every other one also holds a subproject, found by the look-ahead after the files.
std::string makeDatabase(const fs::path& folder)
{
    const std::string ini = vss::Database::create(folder.string());
    vss::Database db(ini);
    db.logOn("Admin", "");
    vss::Database::Batch batch(db);
    const vss::Item parent = db.newProject(db.item("$/", false), "Parent", "");
    for (int i = 0; i < kProjects; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%04d", i);
        const vss::Item project = db.newProject(parent, name, "");
        for (const char* file : {"a.pas", "b.pas", "c.pas"})
            db.addFileContent(project, file, vss::Bytes{'x'}, false, "");
        if (i % 2 == 0)
            db.newProject(project, "Sub", "");
    }
    batch.commit();
    return ini;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path top = fs::temp_directory_path() / ("projects-tree-bench-" + std::to_string(getpid()));
    isolateIn(top);
    QApplication application(argc, argv);

    std::vector<double> times;
    const bool done = runIn(top, [&] {
        registerAutomation();
        const std::string ini = makeDatabase(top / "db");
        auto database = CoVSSDatabase::Create();
        database->Open(ini, "Admin", "");
        TVSSDatabase component;
        component.AttachDatabase(database);
        for (int run = 0; run < kRuns; ++run) {
            // As the tree-based dialogs set it up.
            TQVNProjectsView view;
            view.ReadAhead = true;
            view.ReadAheadCount = 20;
            view.HandleF5 = true;
            view.resize(300, 600);
            view.show();
            view.SetVSSDatabase(&component);
            QApplication::processEvents();
            TQVNTreeNode* parent = view.NodeOfPath(QStringLiteral("$/Parent"));
            if (view.PathOfNode(parent) != QStringLiteral("$/Parent/") || parent->Loaded)
                throw Failure("$/Parent is not shown unopened");

            const auto start = std::chrono::steady_clock::now();
            parent->Expand(false);
            view.viewport()->repaint();
            times.push_back(millisecondsSince(start));

            int buttons = 0;
            for (int i = 0; i < parent->Count(); ++i)
                buttons += parent->Item(i)->HasChildren() ? 1 : 0;
            if (parent->Count() != kProjects || buttons != kProjects / 2)
                throw Failure("the tree shows " + std::to_string(parent->Count()) + " subprojects, " +
                              std::to_string(buttons) + " with a button");
        }
    });
    if (!done)
        return 1;
    const double ours = median(times);
    std::printf("The project tree opening a project of %d subprojects (look-ahead 20), offscreen; median of %d runs\n",
                kProjects, kRuns);
    std::printf("%-52s %9s  %-24s %9s  %s\n", "measurement", "ms", "budget", "budget ms", "ours / budget");
    std::printf("%-52s %9.1f  %-24s %9.1f  %9.2f\n", "open a node of 1,000 subprojects, first screen drawn", ours,
                "(no peer)", kBudgetMs, ours / kBudgetMs);
    return 0;
}
