// The item list over the bound 10,000-file project, against its budgets (no
// peer opens such a list): from the builder's list to the first painted
// screen, the first sort by status against the status pass over the same
// rows, a second sort, the rows End reads, the rows a tick reads, and the
// memory all of it takes. The list is the dialogs' file list (TQVNListView
// with the "Name" and "Status" columns) fed from the builder's items, each
// row's status asked when the row is first needed. Median of several runs.
#include "AddInBench.h"
#include "ProjectTree.h"

#include "host/Ide.h"
#include "QVNFileListBuilder.h"
#include "QVNListView.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 5;
constexpr double kOpenBudgetMs = 100, kSecondSortBudgetMs = 50, kMemoryBudgetMb = 20;

// The file list as the dialogs lay it out, counting the rows it asks for.
class FileList : public QObject {
public:
    explicit FileList(const TQVNItemList& items) : FItems(items)
    {
        FView.resize(480, 320);
        FView.AddColumn(QStringLiteral("Name"), 225);
        FView.AddColumn(QStringLiteral("Status"), 120);
        FView.SetRowSelect(true);
        FView.SetMultiSelect(true);
        FView.SetHideSelection(false);
        FView.OnItemDataNeeded = [this](int index, QString& caption, std::int16_t&, QStringList& subItems) {
            ++FRowsRead;
            const auto item = FItems.Items(index);
            caption = QFileInfo(item->GetLocalFileName()).fileName();
            subItems << QVNFileStatus(item);
        };
        FView.viewport()->installEventFilter(this);
    }

    // Fills the list and shows it; returns once its first screen is painted.
    void Open()
    {
        FView.SetCount(FItems.Count());
        FView.show();
        while (!FPainted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // As the user clicking the column's heading.
    void ClickHeading(int column)
    {
        QHeaderView* header = FView.header();
        const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        Repaint();
    }
    void PressKey(Qt::Key key)
    {
        QTest::keyClick(&FView, key);
        Repaint();
    }
    int RowsShown() const { return FView.VisibleRowCount(); }
    int RowsRead() const { return FRowsRead; }
    int CheckedCount() const { return FView.CheckedCount(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            FPainted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    void Repaint() { FView.viewport()->repaint(); }

    const TQVNItemList& FItems;
    TQVNListView FView;
    int FRowsRead = 0;
    bool FPainted = false;
};

} // namespace

int main(int argc, char** argv)
{
    const fs::path top = fs::temp_directory_path() / ("item-list-bench-" + std::to_string(getpid()));
    isolateIn(top);
    QApplication application(argc, argv);
    const auto ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));

    Samples samples;
    long above = 0;
    int shown = 0, readAtOpen = 0, readByEnd = 0, readByTick = 0;
    const bool done = runIn(top, [&] {
        registerAutomation();
        const fs::path work = top / "work";
        const std::string ini = makeProjectDatabase(top / "db", work, "Admin", "");
        changeProject(work);
        const AddInSession addIn(ini, work, QStringLiteral("$/App"));
        const OpenProject bound = openProject(ini, QStringLiteral("$/App"));
        for (int i = 0; i < kRuns; ++i) {
            auto start = std::chrono::steady_clock::now();
            const TQVNItemList items = buildAllFiles(bound.Project);
            samples["builder"].push_back(millisecondsSince(start));
            if (items.Count() != static_cast<int>(projectFiles().size()))
                throw Failure("the builder listed " + std::to_string(items.Count()) + " files");

            resetPeakMemory();
            const long before = memoryKb("VmRSS:");
            {
                FileList list(items);
                start = std::chrono::steady_clock::now();
                list.Open();
                samples["open"].push_back(millisecondsSince(start));
                shown = list.RowsShown();
                readAtOpen = list.RowsRead();

                list.PressKey(Qt::Key_End);
                readByEnd = list.RowsRead() - readAtOpen;

                const int beforeTick = list.RowsRead();
                list.PressKey(Qt::Key_Space);
                readByTick = list.RowsRead() - beforeTick;
                if (list.CheckedCount() != 1)
                    throw Failure("Space ticked " + std::to_string(list.CheckedCount()) + " rows");

                start = std::chrono::steady_clock::now();
                list.ClickHeading(1);
                samples["first sort"].push_back(millisecondsSince(start));
                start = std::chrono::steady_clock::now();
                list.ClickHeading(1);
                samples["second sort"].push_back(millisecondsSince(start));
                if (list.RowsRead() != items.Count())
                    throw Failure("the sort read " + std::to_string(list.RowsRead()) + " rows");
                above = std::max(above, memoryKb("VmHWM:") - before);
            }

            // The status pass over the same rows, after the list: the caches
            // are warm for it, not for the list.
            start = std::chrono::steady_clock::now();
            const int notCurrent = countNotCurrent(items);
            samples["status pass"].push_back(millisecondsSince(start));
            if (notCurrent != kEdited)
                throw Failure(std::to_string(notCurrent) + " files not current");
        }
    });
    ide->shutdown();
    if (!done)
        return 1;

    const double builder = median(samples["builder"]), open = median(samples["open"]),
                 firstSort = median(samples["first sort"]), secondSort = median(samples["second sort"]),
                 statusPass = median(samples["status pass"]);
    const double memory = static_cast<double>(above) / 1024.0;
    std::printf("The item list over %zu files (the file list fed by the all-files builder); median of %d runs, "
                "wall-clock ms\n",
                projectFiles().size(), kRuns);
    std::printf("%-52s %9s  %-30s %9s  %s\n", "measurement", "ms", "budget", "budget ms", "ours / budget");
    auto row = [](const char* what, double ours, const char* budget, double limit) {
        std::printf("%-52s %9.1f  %-30s %9.1f  %9.2f\n", what, ours, budget, limit, ours / limit);
    };
    std::printf("%-52s %9.1f  (the builder's own time)\n", "all-files builder", builder);
    row("builder's list to the first painted screen", open, "100 ms", kOpenBudgetMs);
    row("first sort by status (reads every row)", firstSort, "status pass, same rows", statusPass);
    row("first sort by status, against builder and status", firstSort, "builder + status pass", builder + statusPass);
    row("second sort by status", secondSort, "50 ms", kSecondSortBudgetMs);
    std::printf("rows on screen %d; read at opening %d; End read %d more (budget %d: one screenful more than shown, "
                "ratio %.2f); a tick read %d (budget 0)\n",
                shown, readAtOpen, readByEnd, 2 * shown, readByEnd / (2.0 * shown), readByTick);
    std::printf("memory of the list above the builder's list: %.1f MB (budget %.0f MB, ratio %.2f)\n", memory,
                kMemoryBudgetMb, memory / kMemoryBudgetMb);
    return 0;
}
