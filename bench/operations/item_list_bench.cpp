// The item list dialog over the bound 10,000-file project, against its
// budgets (no peer opens such a dialog): from the builder's list to the
// first painted screen, the first sort by status against the status pass
// over the same rows, a second sort, the rows End reads, the rows a tick
// reads, and the memory all of it takes. The dialog is the Get dialog
// (TFrmItemListView from the form factory, initialized with the builder's
// list and a Get executor), shown offscreen and worked through Qt's events.
// Median of several runs.
#include "AddInBench.h"
#include "ProjectTree.h"

#include "host/Ide.h"
#include "QVNExecute.h"
#include "QVNFileListBuilder.h"
#include "QVNListView.h"
#include "uFrmItemListView.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFormFactory.h"

#include <QApplication>
#include <QEvent>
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

// The Get dialog over a list, counting the rows its file list asks for.
class ItemListDialog : public QObject {
public:
    ItemListDialog(const std::shared_ptr<IQVNProject>& project, TQVNItemList& items, TQVNExecute& get)
        : FForm(QVNFormFactory->CreateItemListView(project)), FList(*FForm->lvFileList)
    {
        const auto read = FList.OnItemDataNeeded.handler();
        FList.OnItemDataNeeded = [this, read](int index, QString& caption, std::int16_t& image, QStringList& subItems) {
            ++FRowsRead;
            read(index, caption, image, subItems);
        };
        FList.viewport()->installEventFilter(this);
        FForm->SetTitle(QStringLiteral("Get Latest Version"));
        FForm->Initialize(items, get);
    }
    ~ItemListDialog() override { delete FForm; }

    // Shows the dialog; returns once its file list's first screen is painted.
    void Open()
    {
        FForm->show();
        const auto start = std::chrono::steady_clock::now();
        while (!FPainted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (millisecondsSince(start) > 10000)
                throw Failure("the file list was never painted");
        }
    }
    // As the user clicking the column's heading.
    void ClickHeading(int column)
    {
        QHeaderView* header = FList.header();
        const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        Repaint();
    }
    void PressKey(Qt::Key key)
    {
        QTest::keyClick(&FList, key);
        Repaint();
    }
    int RowsShown() const { return FList.VisibleRowCount(); }
    int RowsRead() const { return FRowsRead; }
    int CheckedCount() const { return FList.CheckedCount(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            FPainted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    void Repaint() { FList.viewport()->repaint(); }

    TFrmItemListView* FForm;
    TQVNListView& FList;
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
    int shown = 0, readAtOpen = 0, readByEnd = 0, readByTick = 0, ticked = 0;
    const bool done = runIn(top, [&] {
        registerAutomation();
        const fs::path work = top / "work";
        const std::string ini = makeProjectDatabase(top / "db", work, "Admin", "");
        changeProject(work);
        const AddInSession addIn(ini, work, QStringLiteral("$/App"));
        const OpenProject bound = openProject(ini, QStringLiteral("$/App"));
        for (int i = 0; i < kRuns; ++i) {
            auto start = std::chrono::steady_clock::now();
            TQVNItemList items = buildAllFiles(bound.Project);
            samples["builder"].push_back(millisecondsSince(start));
            if (items.Count() != static_cast<int>(projectFiles().size()))
                throw Failure("the builder listed " + std::to_string(items.Count()) + " files");

            resetPeakMemory();
            const long before = memoryKb("VmRSS:");
            {
                start = std::chrono::steady_clock::now();
                const std::unique_ptr<TQVNExecute> get = QVNExecuteFactory->CreateGet();
                ItemListDialog list(bound.Project, items, *get);
                list.Open();
                samples["open"].push_back(millisecondsSince(start));
                shown = list.RowsShown();
                readAtOpen = list.RowsRead();

                list.PressKey(Qt::Key_End);
                readByEnd = list.RowsRead() - readAtOpen;

                const int beforeTick = list.RowsRead();
                list.PressKey(Qt::Key_Space);
                readByTick = list.RowsRead() - beforeTick;
                ticked = list.CheckedCount();
                if (ticked < 1)
                    throw Failure("Space ticked no row");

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
    std::printf("The Get dialog over the all-files builder's %zu files; median of %d runs, wall-clock ms\n",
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
                "ratio %.2f); a tick read %d (budget 0; checked after it, associated files included: %d)\n",
                shown, readAtOpen, readByEnd, 2 * shown, readByEnd / (2.0 * shown), readByTick, ticked);
    std::printf("memory of the dialog above the builder's list: %.1f MB (budget %.0f MB, ratio %.2f)\n", memory,
                kMemoryBudgetMb, memory / kMemoryBudgetMb);
    return 0;
}
