// Pulling down the SourceSafe menu on the bound 10,000-file project, against
// its budget (no peer has such a menu): from the pull-down to the menu
// painted, with a unit of the project in front, its entries deciding their
// enabling and captions afresh as every opening makes them. The first
// opening after log-on (the project's binding and the file's item looked
// up) and the median of the later ones.
#include "AddInBench.h"
#include "ProjectTree.h"

#include "host/Ide.h"
#include "host/MainWindow.h"
#include "QVNGlobals.h"
#include "QVNMenuManager.h"
#include "QVNModuleManagerImpl.h"
#include "QVNProjectManagerImpl.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace bench;

namespace {

constexpr int kRuns = 15;
constexpr double kOpenBudgetMs = 50;

// Counts the menu's paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Pulls the menu down under its place in the bar; the milliseconds until it is painted.
double pullDown(QMenuBar* bar, vcl::MenuItem* root)
{
    QMenu* menu = root->SubMenu();
    PaintWatch watch(menu);
    const auto start = std::chrono::steady_clock::now();
    menu->popup(bar->mapToGlobal(bar->actionGeometry(root).bottomLeft()));
    while (!watch.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (millisecondsSince(start) > 10000)
            throw Failure("the menu was never painted");
    }
    const double ms = millisecondsSince(start);
    menu->hide();
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path top = fs::temp_directory_path() / ("menu-bench-" + std::to_string(getpid()));
    isolateIn(top);
    QApplication application(argc, argv);
    const auto ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
    ide->mainWindow()->show();

    double first = 0;
    std::vector<double> later;
    QString checkOutCaption;
    const bool done = runIn(top, [&] {
        registerAutomation();
        const fs::path work = top / "work";
        const std::string ini = makeProjectDatabase(top / "db", work, "Admin", "");
        const AddInSession addIn(ini, work, QStringLiteral("$/App"));
        // Timed after log-on, as the other benchmarks are.
        const OpenProject loggedOn = openProject(ini, QStringLiteral("$/App"));
        const fs::path unit = work / projectFiles().front();
        const QString project = QString::fromStdString((work / "App.dpr").string());
        QFile dpr(project);
        if (!dpr.open(QIODevice::WriteOnly))
            throw Failure("cannot write the project file");
        dpr.write("program App;\r\n\r\nuses\r\n  Forms;\r\n\r\nbegin\r\n  Application.Run;\r\nend.\r\n");
        dpr.close();
        ide->openFile(project);
        ide->openFile(QString::fromStdString(unit.string()));

        ProjectManager = std::make_shared<TQVNProjectManagerImpl>();
        ModuleManager = std::make_shared<TQVNModuleManagerImpl>();
        {
            TQVNMenuManagerImpl menu;
            vcl::MenuItem* root = menu.Menu()->MnuSourceSafe->Items();
            QMenuBar* bar = ide->mainWindow()->menuBar();
            first = pullDown(bar, root);
            for (int i = 0; i < kRuns; ++i)
                later.push_back(pullDown(bar, root));
            checkOutCaption = vcl::findMenuItem(root, QStringLiteral("QVNMnuCheckOutCurrentFile"))->Caption();
            if (!vcl::findMenuItem(root, QStringLiteral("QVNMnuFiles"))->isEnabled())
                throw Failure("the project is not bound");
        }
        ModuleManager.reset();
        ProjectManager.reset();
    });
    ide->shutdown();
    if (!done)
        return 1;

    const double median_ = median(later);
    std::printf("The SourceSafe menu pulled down on the bound %zu-file project (\"%s\"), wall-clock ms\n",
                projectFiles().size(), qPrintable(checkOutCaption));
    std::printf("%-52s %9s  %-30s %9s  %s\n", "measurement", "ms", "budget", "budget ms", "ours / budget");
    auto row = [](const char* what, double ours) {
        std::printf("%-52s %9.1f  %-30s %9.1f  %9.2f\n", what, ours, "50 ms", kOpenBudgetMs, ours / kOpenBudgetMs);
    };
    row("first pull-down to painted (binding, item look-up)", first);
    row("later pull-downs to painted (median)", median_);
    return 0;
}
