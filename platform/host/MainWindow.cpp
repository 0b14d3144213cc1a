/*
 * Builds the IDE's main window with its menus, toolbars, component palette and status line, and
 * turns the user's commands into calls on the Ide. Nearly everything hangs on named actions: the
 * menus create them, the toolbars find them again by name, and toolbar toggles are paired with
 * their bars by name as well. Construction therefore has a fixed order: pictures, menus, toolbars,
 * and the saved placement last. Commands run through one error handler that shows what they throw.
 * Bars that add-ins make later are placed from the saved layout once control is back in the event
 * loop, and closing the window closes the modules, stores the placement and ends the application.
 */
#include "MainWindow.h"

#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "vcl/Dialogs.h"
#include "EditWindow.h"
#include "Ide.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "Placement.h"
#include "vcl/Prompts.h"
#include "Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace host {

namespace {

// Image indexes of the IDE's own pictures.
enum Picture { picNew, picOpen, picSave, picSaveAll, picOpenProject, picAdd, picRemove, picToggle, picRun, picHelp };

// Red and blue are equal, so the value is the same in Windows' blue-green-red order and in Qt's;
// it must match the fill colour in picture().
constexpr unsigned MaskColor = 0xFF00FF; // fuchsia, as Windows colour value

// Our own 16x16 pictures, drawn on the mask colour.
QPixmap picture(Picture which)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(255, 0, 255));
    QPainter p(&pixmap);
    const QColor paper(255, 255, 255), ink(40, 40, 40), folder(230, 190, 60), disk(40, 70, 160);
    // A sheet 10 wide and 13 high with its top right corner cut off, placed with its top left
    // corner at x, y.
    auto page = [&](int x, int y) {
        p.setPen(ink);
        p.setBrush(paper);
        p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 7, y), QPoint(x + 10, y + 3), QPoint(x + 10, y + 13), QPoint(x, y + 13)}));
    };
    switch (which) {
    case picNew:
        page(3, 1);
        break;
    case picOpen:
    case picOpenProject:
        p.setPen(ink);
        p.setBrush(folder);
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        if (which == picOpenProject) {
            p.setBrush(QColor(200, 40, 40));
            p.drawEllipse(8, 7, 6, 6);
        }
        break;
    case picSave:
    case picSaveAll:
        // Save All draws the rear disk first, shifted by 3 to start at (4, 4), and then the front
        // one over it at (1, 1). Save draws the front one alone.
        for (int i = which == picSaveAll ? 1 : 0; i >= 0; --i) {
            const int o = i * 3;
            p.setPen(ink);
            p.setBrush(disk);
            p.drawRect(1 + o, 1 + o, 11, 11);
            p.setBrush(paper);
            p.drawRect(3 + o, 1 + o, 7, 4);
        }
        break;
    case picAdd:
    case picRemove:
        page(1, 1);
        p.setPen(QPen(which == picAdd ? QColor(20, 150, 20) : QColor(200, 20, 20), 2));
        // The horizontal bar serves both pictures: red it is the minus of Remove, and green with
        // the upright line below it becomes the plus of Add.
        p.drawLine(9, 11, 15, 11);
        if (which == picAdd)
            p.drawLine(12, 8, 12, 14);
        break;
    case picToggle:
        page(1, 1);
        p.setBrush(QColor(160, 200, 240));
        p.drawRect(7, 6, 8, 8);
        break;
    case picRun:
        p.setPen(QColor(0, 120, 0));
        p.setBrush(QColor(40, 190, 40));
        p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
        break;
    case picHelp:
        p.setPen(ink);
        p.setBrush(QColor(250, 240, 140));
        p.drawEllipse(1, 1, 13, 13);
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    return pixmap;
}

// A component's picture on the palette: a small framed glyph.
QIcon paletteIcon(const QString& className)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The hue follows from the class name, so a class has the same tint wherever its icon is
    // drawn; the remainder keeps it within 0 to 359 as fromHsv needs.
    const uint hash = qHash(className);
    const QColor tint = QColor::fromHsv(static_cast<int>(hash % 360), 90, 230);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(tint);
    p.drawRoundedRect(2, 3, 19, 17, 3, 3);
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    // Skips the leading T and takes two letters: "TButton" shows "Bu".
    p.drawText(QRect(2, 3, 19, 17), Qt::AlignCenter, className.mid(1, 2));
    return QIcon(pixmap);
}

} // namespace

MainWindow::MainWindow(Ide& ide)
    : m_ide(ide), m_actions(new vcl::ActionList(this)), m_images(new vcl::ImageList(this)),
      m_openDialog(new vcl::OpenDialog(this)), m_openProjectDialog(new vcl::OpenDialog(this))
{
    vcl::setClassName(this, QStringLiteral("TAppBuilder"));
    setObjectName(QStringLiteral("AppBuilder"));
    m_actions->setObjectName(QStringLiteral("ActionList1"));
    m_images->setObjectName(QStringLiteral("ImageList1"));
    m_actions->SetImages(m_images);
    m_openDialog->setObjectName(QStringLiteral("OpenFileDialog"));
    vcl::setClassName(m_openDialog, QStringLiteral("TOpenDialog"));
    m_openDialog->Title = QStringLiteral("Open");
    m_openProjectDialog->setObjectName(QStringLiteral("OpenProjectDialog"));
    vcl::setClassName(m_openProjectDialog, QStringLiteral("TOpenDialog"));
    m_openProjectDialog->Title = QStringLiteral("Open Project");
    const bool delphi = ide.profile().delphi;
    // A filter alternates descriptions and patterns, separated by a bar, with semicolons between
    // the patterns of one entry. Save As reuses this filter, and Save Project As the one of the
    // project dialog, so a change here shows there too.
    m_openDialog->Filter = delphi ? QStringLiteral("Delphi file (*.pas;*.dpr;*.dfm;*.bpg)|*.pas;*.dpr;*.dfm;*.bpg|"
                                                   "Type library (*.tlb)|*.tlb|Any file (*.*)|*.*")
                                  : QStringLiteral("C++Builder file (*.cpp;*.h;*.bpr;*.dfm;*.bpg)|*.cpp;*.h;*.bpr;*.dfm;*.bpg|"
                                                   "Type library (*.tlb)|*.tlb|Any file (*.*)|*.*");
    m_openProjectDialog->Filter = delphi ? QStringLiteral("Delphi project (*.dpr;*.bpg)|*.dpr;*.bpg|Any file (*.*)|*.*")
                                         : QStringLiteral("C++Builder project (*.bpr;*.bpg)|*.bpr;*.bpg|Any file (*.*)|*.*");

    // The order matters. Actions refer to pictures by their index in the list, and the toolbars
    // look up actions that buildMenus has made.
    buildImages();
    buildMenus();
    buildToolBars();

    // The component palette, as the IDE's main window shows it under the menus.
    auto* palette = new QTabWidget(this);
    palette->setObjectName(QStringLiteral("TabControl"));
    // Pages in tab order and classes in button order. The class names are plain text here, used
    // for the icon and the tool tip; no class is looked up by them.
    const QList<QPair<QString, QStringList>> pages{
        {QStringLiteral("Standard"), {"TMainMenu", "TPopupMenu", "TLabel", "TEdit", "TMemo", "TButton", "TCheckBox",
                                      "TRadioButton", "TListBox", "TComboBox", "TScrollBar", "TGroupBox", "TPanel"}},
        {QStringLiteral("Additional"), {"TBitBtn", "TSpeedButton", "TMaskEdit", "TStringGrid", "TImage", "TShape", "TBevel"}},
        {QStringLiteral("Win32"), {"TTabControl", "TPageControl", "TImageList", "TRichEdit", "TTrackBar", "TProgressBar",
                                   "TTreeView", "TListView", "TStatusBar", "TToolBar"}},
        {QStringLiteral("System"), {"TTimer", "TPaintBox", "TMediaPlayer"}},
        {QStringLiteral("Data Access"), {"TDataSource", "TTable", "TQuery", "TDatabase"}},
        {QStringLiteral("Dialogs"), {"TOpenDialog", "TSaveDialog", "TFontDialog", "TColorDialog", "TPrintDialog"}},
    };
    for (const auto& [page, classes] : pages) {
        auto* strip = new QWidget(palette);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(1);
        for (const QString& component : classes) {
            auto* button = new QToolButton(strip);
            button->setAutoRaise(true);
            button->setIcon(paletteIcon(component));
            button->setIconSize(QSize(24, 24));
            // The tool tip leaves out the leading T, so "TButton" reads "Button".
            button->setToolTip(component.mid(1));
            row->addWidget(button);
        }
        // Takes up the spare width, which keeps the buttons together at the left.
        row->addStretch(1);
        palette->addTab(strip, page);
    }
    setCentralWidget(palette);
    // The status line's own text: a menu entry's hint covers it while the
    // mouse is over the entry, and it shows again after.
    m_statusText = new QLabel(QStringLiteral("Ready"), statusBar());
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(m_statusText, 1);
    // Sets the first title by hand, since the signal connected next speaks up just for later
    // changes.
    updateTitle();
    connect(&ide, &Ide::modulesChanged, this, &MainWindow::updateTitle);
    // A starting size that a stored placement can still replace. Restoring comes last because it
    // searches the window's children for the toolbars made above.
    resize(1000, 150);
    restorePlacement();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildImages()
{
    // The Picture values are used as image indexes. That holds because the list is still empty
    // here and is filled in the enum's order, so a new picture needs its place in the enum and, if
    // it comes after picHelp, a new end for this loop.
    for (int i = picNew; i <= picHelp; ++i)
        m_images->AddMasked(picture(static_cast<Picture>(i)), MaskColor);
}

// Makes a command that menus and toolbars can share. The name must be unique among the actions,
// because toolbar buttons and toolbar toggles are found by it; an image of -1 means no picture.
vcl::Action* MainWindow::action(const QString& name, const QString& caption, const QString& category, int image,
                                std::function<void()> run, const QKeySequence& shortcut)
{
    auto* a = new vcl::Action(this);
    a->setObjectName(name);
    a->setText(caption);
    a->Category = category;
    QString hint = caption;
    // The hint is the caption without its access key mark and dots: "&Open..." gives "Open".
    a->SetHint(hint.remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    a->SetActionList(m_actions);
    a->SetImageIndex(image);
    // The main window's keys work in every window of the IDE (the editor
    // too) unless a modal dialog is up, as the IDE's.
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Without a run function the caller attaches its own handlers, as Lock Controls and the
    // toolbar toggles do. With one, whatever it throws ends in reportErrors and does not travel up
    // into Qt's event handling.
    if (run)
        a->OnExecute = [this, run](QObject*) { reportErrors(run); };
    return a;
}

vcl::MenuItem* MainWindow::menu(const QString& name, const QString& caption)
{
    auto* m = new vcl::MenuItem(this);
    m->setObjectName(name);
    m->SetCaption(caption);
    m->Add(new vcl::MenuItem(this)); // makes the sub-menu; replaced by the real items
    m->Clear();
    menuBar()->addAction(m);
    return m;
}

vcl::MenuItem* MainWindow::item(vcl::MenuItem* parent, const QString& name, vcl::Action* a)
{
    auto* i = new vcl::MenuItem(this);
    i->setObjectName(name);
    // The entry takes its caption, picture and state from the action, so a toolbar button on the
    // same action stays in step with it.
    i->SetAction(a);
    parent->Add(i);
    return i;
}

void MainWindow::separator(vcl::MenuItem* parent, const QString& name)
{
    auto* i = new vcl::MenuItem(this);
    i->setObjectName(name);
    // A caption of a single dash is the VCL's way to ask for a dividing line.
    i->SetCaption(QStringLiteral("-"));
    parent->Add(i);
}

// Runs a command and gives false when it threw. This is where an IdeError thrown deep inside a
// command, such as "No project is open", becomes visible to the user.
bool MainWindow::reportErrors(const std::function<void()>& run)
{
    try {
        run();
        return true;
    } catch (...) {
        // The handler is given just the sender, so it has to be called inside the catch block,
        // while the exception is still the current one.
        vcl::Application::instance().HandleException(this);
        return false;
    }
}

void MainWindow::buildMenus()
{
    // Asks for the edit window at each command instead of once, so the command acts on the window
    // in front at that time. The Ide keeps its first edit window for its whole life, so there is
    // one to use.
    auto editor = [this] { return m_ide.editWindow(); };

    vcl::MenuItem* file = menu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    // Built by hand because it opens a sub-menu and has no action of its own.
    vcl::MenuItem* newMenu = new vcl::MenuItem(this);
    newMenu->setObjectName(QStringLiteral("FileNewItem"));
    newMenu->SetCaption(QStringLiteral("&New"));
    file->Add(newMenu);
    item(newMenu, QStringLiteral("FileNewApplicationItem"),
         action(QStringLiteral("FileNewApplicationCommand"), QStringLiteral("&Application"), QStringLiteral("File"), picNew,
                [this] { m_ide.newProject(); }));
    item(newMenu, QStringLiteral("FileNewUnitItem"),
         action(QStringLiteral("FileNewUnitCommand"), QStringLiteral("&Unit"), QStringLiteral("File"), picNew,
                [this] { m_ide.newUnit(); }));
    item(file, QStringLiteral("FileOpenItem"),
         action(QStringLiteral("FileOpenCommand"), QStringLiteral("&Open..."), QStringLiteral("File"), picOpen,
                [this] { fileOpen(); }, QKeySequence(Qt::CTRL | Qt::Key_O)));
    vcl::Action* openProjectAction =
        action(QStringLiteral("FileOpenProjectCommand"), QStringLiteral("Open P&roject..."), QStringLiteral("File"),
               picOpenProject, [this] { openProject(); }, QKeySequence(Qt::CTRL | Qt::Key_F11));
    openProjectAction->SetHint(QStringLiteral("Open Project"));
    item(file, QStringLiteral("FileOpenProjectItem"), openProjectAction);
    separator(file, QStringLiteral("N1"));
    item(file, QStringLiteral("FileSaveItem"),
         action(QStringLiteral("FileSaveCommand"), QStringLiteral("&Save"), QStringLiteral("File"), picSave,
                [this] { fileSave(); }, QKeySequence(Qt::CTRL | Qt::Key_S)));
    item(file, QStringLiteral("FileSaveAsItem"),
         action(QStringLiteral("FileSaveAsCommand"), QStringLiteral("Save &As..."), QStringLiteral("File"), -1,
                [this] { fileSaveAs(); }));
    item(file, QStringLiteral("FileSaveProjectAsItem"),
         action(QStringLiteral("FileSaveProjectAsCommand"), QStringLiteral("Sa&ve Project As..."), QStringLiteral("File"), -1,
                [this] { saveProjectAs(); }));
    item(file, QStringLiteral("FileSaveAllItem"),
         action(QStringLiteral("FileSaveAllCommand"), QStringLiteral("Sav&e All"), QStringLiteral("File"), picSaveAll,
                [this] {
                    // modules() returns a copy of the list, so the loop is not disturbed if saving
                    // changes the Ide's own list. Unmodified modules are passed over, and the
                    // others are saved under their present names.
                    for (const auto& module : m_ide.modules())
                        if (module->modified())
                            m_ide.saveModule(module.get());
                },
                QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S)));
    item(file, QStringLiteral("FileCloseItem"),
         action(QStringLiteral("FileCloseCommand"), QStringLiteral("&Close"), QStringLiteral("File"), -1,
                [this] { fileClose(); }));
    item(file, QStringLiteral("FileCloseAllItem"),
         action(QStringLiteral("FileCloseAllCommand"), QStringLiteral("C&lose All"), QStringLiteral("File"), -1,
                [this] { m_ide.closeAll(); }));
    separator(file, QStringLiteral("N2"));
    item(file, QStringLiteral("FileExitItem"),
         action(QStringLiteral("FileExitCommand"), QStringLiteral("E&xit"), QStringLiteral("File"), -1, [this] { close(); }));

    vcl::MenuItem* editMenu = menu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    item(editMenu, QStringLiteral("EditUndoItem"),
         action(QStringLiteral("EditUndoCommand"), QStringLiteral("&Undo"), QStringLiteral("Edit"), -1,
                [editor] { editor()->undo(); }, QKeySequence(Qt::CTRL | Qt::Key_Z)));
    item(editMenu, QStringLiteral("EditRedoItem"),
         action(QStringLiteral("EditRedoCommand"), QStringLiteral("&Redo"), QStringLiteral("Edit"), -1,
                [editor] { editor()->redo(); }, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z)));
    separator(editMenu, QStringLiteral("N3"));
    item(editMenu, QStringLiteral("EditSelectAllItem"),
         action(QStringLiteral("EditSelectAllCommand"), QStringLiteral("Select &All"), QStringLiteral("Edit"), -1,
                [editor] { editor()->selectAll(); }));
    separator(editMenu, QStringLiteral("N4"));
    vcl::Action* lock = action(QStringLiteral("EditLockControlsCommand"), QStringLiteral("&Lock Controls"),
                               QStringLiteral("Edit"), -1, nullptr);
    // The action has no run function: the menu entry does the toggling, and OnUpdate copies the
    // Ide's state into the check mark whenever the actions are updated.
    lock->setCheckable(true);
    lock->OnUpdate = [this, lock](QObject*) { lock->setChecked(m_ide.controlsLocked()); };
    vcl::MenuItem* lockItem = item(editMenu, QStringLiteral("EditLockControlsItem"), lock);
    // Toggling is the item's own handler, so a hook can take it over and call it.
    lockItem->OnClick = [this, lock](QObject*) {
        m_ide.setControlsLocked(!m_ide.controlsLocked());
        // The mark is read back from the Ide, which holds the state, so the two agree as soon as
        // the click is over.
        lock->setChecked(m_ide.controlsLocked());
    };

    vcl::MenuItem* search = menu(QStringLiteral("SearchMenu"), QStringLiteral("&Search"));
    item(search, QStringLiteral("SearchFindItem"),
         action(QStringLiteral("SearchFindCommand"), QStringLiteral("&Find..."), QStringLiteral("Search"), -1,
                [editor] { editor()->find(); }, QKeySequence(Qt::CTRL | Qt::Key_F)));
    item(search, QStringLiteral("SearchAgainItem"),
         action(QStringLiteral("SearchAgainCommand"), QStringLiteral("&Search Again"), QStringLiteral("Search"), -1,
                [editor] { editor()->findAgain(); }, QKeySequence(Qt::Key_F3)));
    item(search, QStringLiteral("SearchIncrementalItem"),
         action(QStringLiteral("SearchIncrementalCommand"), QStringLiteral("&Incremental Search"), QStringLiteral("Search"), -1,
                [editor] { editor()->startIncrementalSearch(); }, QKeySequence(Qt::CTRL | Qt::Key_E)));

    vcl::MenuItem* view = menu(QStringLiteral("ViewMenu"), QStringLiteral("&View"));
    item(view, QStringLiteral("ViewPrjMgrItem"),
         action(QStringLiteral("ViewPrjMgrCommand"), QStringLiteral("&Project Manager"), QStringLiteral("View"), -1,
                [this] {
                    m_ide.projectManager()->show();
                    // show() alone does not bring a window forward that is already visible behind
                    // others.
                    m_ide.projectManager()->raise();
                },
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F11)));
    item(view, QStringLiteral("ViewToDoListItem"),
         action(QStringLiteral("ViewToDoListCommand"), QStringLiteral("To-&Do List"), QStringLiteral("View"), -1, [this] {
             // The list is collected anew before the window appears, so it does not open with old
             // items.
             m_ide.toDoWindow()->refresh();
             m_ide.toDoWindow()->show();
             m_ide.toDoWindow()->raise();
         }));
    item(view, QStringLiteral("ViewToggleFormItem"),
         action(QStringLiteral("ViewToggleFormCommand"), QStringLiteral("Toggle Form/&Unit"), QStringLiteral("View"),
                picToggle, [this] { m_ide.toggleFormUnit(); },
                QKeySequence(Qt::Key_F12)));
    item(view, QStringLiteral("ViewNewEditorItem"),
         action(QStringLiteral("ViewNewEditorCommand"), QStringLiteral("New &Edit Window"), QStringLiteral("View"), -1,
                [this] { m_ide.newEditWindow(); }));
    separator(view, QStringLiteral("N5"));
    vcl::MenuItem* toolbars = new vcl::MenuItem(this);
    toolbars->setObjectName(QStringLiteral("ViewToolbarsItem"));
    toolbars->SetCaption(QStringLiteral("&Toolbars"));
    view->Add(toolbars);
    toolbars->Add(new vcl::MenuItem(this)); // makes the sub-menu; filled when it opens
    toolbars->Clear();
    // The entries are worked out at each opening, so a bar that an add-in has made since then is
    // listed as well.
    toolbars->OnClick = [this, toolbars](QObject*) { listToolBarToggles(toolbars, QStringLiteral("View")); };
    // These two calls create just the actions. The bars do not exist yet, which does no harm
    // because the handlers look a bar up by name when they run; the menu entries follow when the
    // sub-menu opens.
    toolBarToggle(QStringLiteral("Standard"), QStringLiteral("&Standard"));
    toolBarToggle(QStringLiteral("View"), QStringLiteral("&View"));

    vcl::MenuItem* project = menu(QStringLiteral("ProjectMenu"), QStringLiteral("&Project"));
    item(project, QStringLiteral("ProjectAddItem"),
         action(QStringLiteral("ProjectAddCommand"), QStringLiteral("&Add to Project..."), QStringLiteral("Project"), picAdd,
                [this] { addToProject(); }, QKeySequence(Qt::SHIFT | Qt::Key_F11)));
    item(project, QStringLiteral("ProjectRemoveItem"),
         action(QStringLiteral("ProjectRemoveCommand"), QStringLiteral("&Remove from Project..."), QStringLiteral("Project"),
                picRemove, [this] { removeFromProject(); }));

    vcl::MenuItem* run = menu(QStringLiteral("RunMenu"), QStringLiteral("&Run"));
    vcl::Action* runAction = action(QStringLiteral("RunRunCommand"), QStringLiteral("&Run"), QStringLiteral("Run"), picRun,
                                    nullptr, QKeySequence(Qt::Key_F9));
    runAction->setEnabled(false); // there is no compiler behind this IDE
    item(run, QStringLiteral("RunRunItem"), runAction);

    menu(QStringLiteral("ComponentMenu"), QStringLiteral("&Component"));
    menu(QStringLiteral("DatabaseMenu"), QStringLiteral("&Database"));
    vcl::MenuItem* tools = menu(QStringLiteral("ToolsMenu"), QStringLiteral("&Tools"));
    item(tools, QStringLiteral("ToolsEditorOptionsItem"),
         action(QStringLiteral("ToolsEditorOptionsCommand"), QStringLiteral("&Editor Options..."), QStringLiteral("Tools"), -1,
                [this] { showEditorOptions(m_ide, this); }));
    vcl::MenuItem* help = menu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    item(help, QStringLiteral("HelpAboutItem"),
         action(QStringLiteral("HelpAboutCommand"), QStringLiteral("&About..."), QStringLiteral("Help"), picHelp, [this] {
             vcl::prompts().messageBox(QStringLiteral("qvn-ide: %1 for Quorvane").arg(m_ide.profile().title),
                                       m_ide.profile().productIdentifier, vcl::MB_OK | vcl::MB_ICONINFORMATION);
         }));

    // Menus update their actions before they open.
    for (QAction* top : menuBar()->actions())
        if (auto* topItem = qobject_cast<vcl::MenuItem*>(top))
            connect(topItem->SubMenu(), &QMenu::aboutToShow, this, [this] { m_actions->UpdateAll(); });
}

void MainWindow::buildToolBars()
{
    // makeBar creates its bars by class name, so the class has to be registered before the first
    // one is made.
    vcl::registerClass<vcl::ToolBar>(QStringLiteral("TToolBar"));
    auto makeBar = [this](const QString& name, const QString& caption, const QStringList& actions) {
        auto* bar = qobject_cast<vcl::ToolBar*>(vcl::createComponent(QStringLiteral("TToolBar"), this));
        bar->setObjectName(name);
        bar->SetCaption(caption);
        bar->SetImages(m_images);
        bar->DockSite = false;
        bar->DragKind = vcl::DragKind::dkDock;
        bar->DragMode = vcl::DragMode::dmAutomatic;
        bar->Constraints = {0, 22, 0, 0};
        bar->ApplyConstraints();
        bar->OnGetSiteInfo = [](QObject*, QWidget*, QPoint&, bool& canDock) { canDock = true; };
        // The status text tells of a drag in progress, and OnEndDock puts "Ready" back.
        bar->OnStartDock = [this](QObject*) { showStatus(QStringLiteral("Docking...")); };
        bar->OnEndDock = [this](QObject*, QObject*, int, int) { showStatus(QStringLiteral("Ready")); };
        for (const QString& actionName : actions) {
            // A dash in the list stands for a separator; anything else is the name of an action.
            if (actionName == QLatin1String("-")) {
                bar->addSeparator();
                continue;
            }
            auto* button = new vcl::ToolButton(bar);
            // Finds the action that buildMenus made, so the button and the menu entry share one
            // handler, one picture and one enabled state. A renamed action must be renamed in
            // these lists too.
            button->SetAction(m_actions->Find(actionName));
            bar->InsertControl(button, -1);
        }
        bar->SetParent(this);
        return bar;
    };
    vcl::ToolBar* standard = makeBar(QStringLiteral("StandardToolBar"), QStringLiteral("Standard"),
                                     {QStringLiteral("FileNewUnitCommand"), QStringLiteral("FileOpenCommand"),
                                      QStringLiteral("FileSaveCommand"), QStringLiteral("FileSaveAllCommand"),
                                      QStringLiteral("FileOpenProjectCommand"), QStringLiteral("-"),
                                      QStringLiteral("ProjectAddCommand"), QStringLiteral("ProjectRemoveCommand")});
    vcl::ToolBar* view = makeBar(QStringLiteral("ViewToolBar"), QStringLiteral("View"),
            {QStringLiteral("ViewToggleFormCommand"), QStringLiteral("RunRunCommand"), QStringLiteral("HelpAboutCommand")});
    // Both bars share this one popup, which is filled just before it opens. The prefix "Toolbars"
    // gives its entries other names than those in the View menu: "ToolbarsStandardItem" beside
    // "ViewStandardItem".
    auto* popup = new vcl::PopupMenu(this);
    popup->setObjectName(QStringLiteral("ToolbarsPopupMenu"));
    popup->OnPopup = [this, popup](QObject*) { listToolBarToggles(popup->Items(), QStringLiteral("Toolbars")); };
    standard->SetPopupMenu(popup);
    view->SetPopupMenu(popup);
}

// Derives both names from one word: "Standard" gives the action "ViewStandardCommand" and the bar
// "StandardToolBar". toolBarToggles relies on this pairing, so neither pattern can change alone.
vcl::Action* MainWindow::toolBarToggle(const QString& bar, const QString& caption)
{
    const QString barName = bar + QStringLiteral("ToolBar");
    vcl::Action* toggle = action(QStringLiteral("View%1Command").arg(bar), caption, QStringLiteral("View"), -1, nullptr);
    toggle->setCheckable(true);
    // Keeps the bar's name and not a pointer, since the bar may be made after the toggle or be
    // gone by the time of the click. Without a bar the click does nothing.
    toggle->OnExecute = [this, barName](QObject*) {
        if (vcl::ToolBar* found = m_ide.ToolBar(barName))
            found->setVisible(!found->isVisible());
    };
    toggle->OnUpdate = [this, toggle, barName](QObject*) {
        vcl::ToolBar* found = m_ide.ToolBar(barName);
        // A bar that cannot be found counts as hidden.
        toggle->setChecked(found && found->isVisible());
    };
    return toggle;
}

QList<vcl::Action*> MainWindow::toolBarToggles() const
{
    // "View<X>Command" toggles the bar "<X>ToolBar", whoever made either.
    static const QRegularExpression toggleName(QStringLiteral("^View(.+)Command$"), QRegularExpression::CaseInsensitiveOption);
    QList<vcl::Action*> toggles;
    // The name alone is not enough, the bar must exist too. "ViewPrjMgrCommand" fits the pattern,
    // but it is left out as long as there is no bar called "PrjMgrToolBar".
    for (vcl::Action* candidate : m_actions->Actions())
        if (const auto match = toggleName.match(candidate->objectName());
            match.hasMatch() && m_ide.ToolBar(match.captured(1) + QStringLiteral("ToolBar")))
            toggles.append(candidate);
    return toggles;
}

// Brings a menu's entries in line with the present toggles. It serves the View menu's sub-menu and
// the bars' popup, and the prefix keeps their entry names apart.
void MainWindow::listToolBarToggles(vcl::MenuItem* list, const QString& prefix)
{
    const QList<vcl::Action*> toggles = toolBarToggles();
    QList<vcl::Action*> listed;
    // Collects the actions behind the present entries in order, so a toggle that is new, gone or
    // in another place makes the lists differ and the menu is built again.
    for (int i = 0; i < list->Count(); ++i)
        listed.append(list->Items(i)->GetAction());
    // The entries stay while the toggles do: an entry being chosen is never freed under it.
    if (listed == toggles)
        return list->UpdateItems();
    list->Clear();
    for (vcl::Action* toggle : toggles) {
        auto* entry = new vcl::MenuItem(this);
        QString name = toggle->objectName();
        // Cuts "View" (4 letters) from the front and "Command" (7) from the end:
        // "ViewStandardCommand" has 19 letters, so 8 are taken from position 4, which is
        // "Standard".
        entry->setObjectName(prefix + name.mid(4, name.size() - 4 - 7) + QStringLiteral("Item"));
        entry->SetAction(toggle);
        list->Add(entry);
    }
    // New entries need their check marks brought up to date as well before the menu shows.
    list->UpdateItems();
}

void MainWindow::showStatus(const QString& text) { m_statusText->setText(text); }

void MainWindow::updateTitle()
{
    auto project = m_ide.activeProject();
    // Both values go into one arg call, which fills the places in a single pass, so a project name
    // that contains "%1" is left as it is.
    setWindowTitle(project ? QStringLiteral("%1 - %2").arg(m_ide.profile().title, project->displayName())
                           : m_ide.profile().title);
}

void MainWindow::fileOpen()
{
    if (!m_openDialog->Execute(this))
        return;
    // openFile throws when a file cannot be opened. That ends the loop, and the files after it in
    // the selection are not opened.
    for (const QString& file : m_openDialog->Files)
        m_ide.openFile(file);
}

void MainWindow::openProject()
{
    // The dialog comes before anything is closed, so cancelling it leaves the open modules alone.
    // If the user then keeps one of them open, closeAll gives false and the new project is not
    // loaded.
    if (!m_openProjectDialog->Execute(this))
        return;
    // Opening a project replaces what is open.
    if (!m_ide.closeAll())
        return;
    m_ide.openFile(m_openProjectDialog->FileName);
}

namespace {

// Only asks for a name and saves nothing. The dialog starts in the folder of the proposed file.
QString askSaveName(const QString& title, const QString& proposed, const QString& filter)
{
    vcl::FileDialogOptions options;
    options.title = title;
    options.fileName = proposed;
    options.initialFolder = QFileInfo(proposed).absolutePath();
    options.filter = filter;
    // A cancelled dialog gives an empty list, for which value(0) returns an empty string; the
    // callers test for that.
    return vcl::prompts().saveFileDialog(options).value(0);
}

} // namespace

void MainWindow::fileSave()
{
    if (auto module = m_ide.currentModule()) {
        // A module whose file is not on disk yet, such as a new unit never saved, has to be given
        // a name first.
        if (!QFileInfo::exists(module->GetFileName()))
            return fileSaveAs();
        m_ide.saveModule(module.get());
    }
}

void MainWindow::fileSaveAs()
{
    auto module = m_ide.currentModule();
    if (!module)
        return;
    // completeBaseName drops just the last extension: "Unit1.pas" is offered as "Unit1", and
    // "Main.Form.pas" as "Main.Form".
    const QString name = askSaveName(QStringLiteral("Save %1 As").arg(QFileInfo(module->GetFileName()).completeBaseName()),
                                     module->GetFileName(), m_openDialog->Filter);
    if (!name.isEmpty())
        m_ide.saveModule(module.get(), name);
}

void MainWindow::saveProjectAs()
{
    // Goes by the active project and not by the current module, so it works while a unit is in
    // front.
    auto project = m_ide.activeProject();
    if (!project)
        return;
    const QString name = askSaveName(QStringLiteral("Save %1 As").arg(project->displayName()), project->GetFileName(),
                                     m_openProjectDialog->Filter);
    if (!name.isEmpty())
        m_ide.saveModule(project.get(), name);
}

void MainWindow::fileClose()
{
    // The shared pointer keeps the module alive until the call is over, even when the Ide drops it
    // from its list. Passing false means the closing is not forced.
    if (auto module = m_ide.currentModule())
        m_ide.closeModule(module.get(), false);
}

void MainWindow::addToProject()
{
    auto project = m_ide.activeProject();
    // Thrown from a menu command, so reportErrors catches it and the user sees the text.
    if (!project)
        throw IdeError(QStringLiteral("No project is open"));
    vcl::FileDialogOptions options;
    options.title = QStringLiteral("Add to Project");
    options.initialFolder = QFileInfo(project->GetFileName()).absolutePath();
    options.filter = m_ide.profile().delphi ? QStringLiteral("Delphi unit (*.pas)|*.pas|Any file (*.*)|*.*")
                                            : QStringLiteral("C++Builder unit (*.cpp)|*.cpp|Any file (*.*)|*.*");
    options.multiSelect = true;
    // A cancelled dialog returns no files and nothing is added. Several files are handed over one
    // by one in the order the dialog gives them.
    for (const QString& file : vcl::prompts().openFileDialog(options))
        m_ide.addToProject(project.get(), file);
}

void MainWindow::removeFromProject()
{
    auto project = m_ide.activeProject();
    if (!project)
        throw IdeError(QStringLiteral("No project is open"));
    QString chosen;
    // The file selected in the Project Manager, else the current one.
    const QString selected = m_ide.projectManager()->selectedFile();
    // A selection counts just when the active project holds that file. With a file of another
    // project selected, the choice falls to the current module, which has to pass the same test.
    if (!selected.isEmpty() && project->holds(selected))
        chosen = selected;
    else if (auto module = m_ide.currentModule(); module && project->holds(module->GetFileName()))
        chosen = module->GetFileName();
    if (chosen.isEmpty())
        throw IdeError(QStringLiteral("Select a unit of the project to remove"));
    // Any answer but OK leaves the project as it is.
    if (vcl::prompts().messageBox(QStringLiteral("Remove %1 from the project?").arg(QFileInfo(chosen).fileName()),
                                  m_ide.profile().productIdentifier, vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION) != vcl::IDOK)
        return;
    m_ide.removeFromProject(project.get(), chosen);
}

void MainWindow::restorePlacement()
{
    // The qualifier is needed: inside the class the plain name means this method, which takes no
    // arguments.
    host::restorePlacement(this, m_ide.profile());
    // The saved layout is kept in a member because bars that turn up later are placed from it too.
    m_savedToolBars = readToolBars(m_ide.profile());
    placeNewToolBars();
}

// Handles each toolbar name once. It runs at the end of construction for the window's own bars,
// and again after children have been added.
void MainWindow::placeNewToolBars()
{
    bool saved = false;
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        const QString name = bar->objectName();
        // A bar without a name cannot be matched to the saved layout. It is not marked as placed,
        // so a later pass takes it up once it has its name.
        if (name.isEmpty() || m_placedToolBars.contains(name))
            continue;
        m_placedToolBars.insert(name);
        // One new bar that the saved layout knows is enough to ask for a restore.
        saved = saved || m_savedToolBars.names.contains(name);
    }
    // restoreState finds bars by object name and lays out all those in the saved state, not just
    // the new one. It is therefore left out when no newcomer has a place there, so bars the user
    // has moved stay put.
    if (saved)
        restoreState(m_savedToolBars.layout);
}

bool MainWindow::event(QEvent* event)
{
    // An add-in names and docks its bar after making it: place it once that
    // is done. (A child being added is not yet of its class.)
    if (event->type() == QEvent::ChildAdded && !m_placingPending) {
        // One pass serves all the children added before control returns to the event loop: three
        // bars made in a row start one timer, not three.
        m_placingPending = true;
        // A zero timer fires once the code now running has returned to the event loop; by then the
        // new child is fully constructed. With this as context the call is dropped if the window
        // goes first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the placing, so a child added during it starts another pass.
            m_placingPending = false;
            placeNewToolBars();
        });
    }
    return QMainWindow::event(event);
}

void MainWindow::savePlacement() { host::savePlacement(this, m_ide.profile()); }

// The one way out for the window, also for the Exit command. When the user keeps a module open,
// the event is refused and neither placement nor toolbars are stored.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_ide.closeAll()) {
        event->ignore();
        return;
    }
    // The layout is stored while the windows still exist in the state the user left them.
    savePlacement();
    saveToolBars(this, m_ide.profile());
    // Of the edit windows, the one in front is the one whose placement is stored.
    for (QWidget* window : {static_cast<QWidget*>(m_ide.editWindow()), static_cast<QWidget*>(m_ide.projectManager())})
        if (window)
            host::savePlacement(window, m_ide.profile());
    event->accept();
    // Other windows of the IDE may still be open, so the application is told to quit and does not
    // wait for the last of them to close.
    QApplication::quit();
}

} // namespace host
