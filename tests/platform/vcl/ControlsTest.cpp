#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "vcl/Component.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QSizeGrip>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QPushButton>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolBar>

using namespace vcl;

class Controls : public testing::Test {
protected:
    void SetUp() override { qvntest::app(); }
};

TEST_F(Controls, ComponentsByNameClassAndControlId)
{
    QWidget form;
    setClassName(&form, QStringLiteral("TEditWindow"));
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("Edit1"));
    setControlId(edit, 1152);
    auto* menu = new PopupMenu(&form);
    menu->setObjectName(QStringLiteral("EditorLocalMenu"));

    EXPECT_EQ(className(&form), QStringLiteral("TEditWindow"));
    EXPECT_TRUE(isClass(&form, QStringLiteral("TEDITWINDOW")));
    EXPECT_EQ(className(edit), QStringLiteral("QLineEdit"));
    EXPECT_EQ(className(menu), QStringLiteral("PopupMenu")); // namespace dropped
    EXPECT_EQ(findComponent(&form, QStringLiteral("editorlocalmenu")), menu);
    EXPECT_EQ(findComponentOfClass(&form, QStringLiteral("popupmenu")), menu);
    EXPECT_EQ(findControl(&form, 1152), edit);
    EXPECT_EQ(findControl(&form, 1148), nullptr);
}

TEST_F(Controls, NewComponentOfTheSameClass)
{
    registerClass<ToolBar>(QStringLiteral("TToolBar"));
    QWidget owner;
    auto* standard = qobject_cast<ToolBar*>(createComponent(QStringLiteral("TToolBar"), &owner));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(className(standard), QStringLiteral("TToolBar"));
    QObject* copy = newOfSameClass(standard, &owner);
    ASSERT_NE(qobject_cast<ToolBar*>(copy), nullptr);
    EXPECT_EQ(copy->parent(), &owner);
    EXPECT_EQ(createComponent(QStringLiteral("TNoSuchClass"), &owner), nullptr);
}

TEST_F(Controls, StatusBarPanelsAndOwnerDrawing)
{
    StatusBar bar;
    bar.resize(400, 20);
    StatusPanel* first = bar.AddPanel();
    first->Width = 100;
    StatusPanel* second = bar.AddPanel();
    second->Width = 153;
    second->Style = PanelStyle::psOwnerDraw;
    second->Bevel = PanelBevel::pbRaised;
    StatusPanel* last = bar.AddPanel();
    last->Width = 0;

    EXPECT_EQ(bar.PanelRect(1), QRect(100, 0, 153, 20));
    EXPECT_EQ(bar.PanelRect(2), QRect(253, 0, 147, 20)); // the last stretches
    second->SetIndex(0);
    EXPECT_EQ(bar.Panel(0), second);
    EXPECT_EQ(first->Index(), 1);

    QList<QRect> drawn;
    bar.OnDrawPanel = [&](StatusBar* b, StatusPanel* p, const QRect& r) {
        EXPECT_EQ(p, second);
        EXPECT_NE(b->Canvas(), nullptr);
        drawn.append(r);
    };
    bar.grab();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_TRUE(bar.PanelRect(0).contains(drawn[0]));

    drawn.clear();
    bar.SetSimplePanel(true); // the whole bar is one text: nothing is owner-drawn
    bar.SetSimpleText(QStringLiteral("Searching for: abc"));
    bar.grab();
    EXPECT_TRUE(drawn.isEmpty());
}

TEST_F(Controls, MenuItemsFollowTheirActionAndClickRunsOnClickFirst)
{
    QWidget owner;
    ActionList list(&owner);
    auto* action = new Action(&owner);
    action->setObjectName(QStringLiteral("EditLockControlsCommand"));
    action->setText(QStringLiteral("&Lock Controls"));
    action->setCheckable(true);
    action->SetActionList(&list);
    int executed = 0;
    action->OnExecute = [&](QObject*) { ++executed; };

    PopupMenu menu(&owner);
    auto* item = new MenuItem(&owner);
    item->setObjectName(QStringLiteral("EditLockControlsItem"));
    item->SetAction(action);
    menu.Items()->Add(item);
    EXPECT_EQ(item->Caption(), QStringLiteral("&Lock Controls"));
    action->setChecked(true);
    EXPECT_TRUE(item->isChecked());
    action->setEnabled(false);
    EXPECT_FALSE(item->isEnabled());

    item->Click();
    EXPECT_EQ(executed, 1); // no OnClick: the action runs
    int clicked = 0;
    item->OnClick = [&](QObject*) { ++clicked; };
    item->Click();
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(executed, 1);

    EXPECT_EQ(list.Find(QStringLiteral("editlockcontrolscommand")), action);
    EXPECT_EQ(findMenuItem(menu.Items(), QStringLiteral("EditLockControlsItem")), item);
    EXPECT_EQ(menu.Items()->IndexOf(item), 0);

    auto* separator = new MenuItem(&owner);
    separator->SetCaption(QStringLiteral("-"));
    EXPECT_TRUE(separator->isSeparator());
}

TEST_F(Controls, TriggeringUpdatesTheActionFirstAndRunsOnlyAnEnabledOne)
{
    QWidget owner;
    auto* action = new Action(&owner);
    bool allowed = false;
    action->OnUpdate = [&](QObject*) { action->setEnabled(allowed); };
    int executed = 0;
    action->OnExecute = [&](QObject*) { ++executed; };
    auto* item = new MenuItem(&owner);
    item->SetAction(action);
    QAction plain;

    struct Case {
        const char* what;
        QAction* target;
        bool allowed;
        bool runs;
    };
    const Case cases[] = {
        {"the item of an action its update disables", item, false, false},
        {"the item of an action its update enables", item, true, true},
        {"the action itself, disabled by its update", action, false, false},
        {"the action itself, enabled by its update", action, true, true},
    };
    for (const Case& c : cases) {
        action->setEnabled(!c.allowed); // what the update must change
        allowed = c.allowed;
        const int before = executed;
        EXPECT_EQ(triggerIfEnabled(c.target), c.runs) << c.what;
        EXPECT_EQ(executed - before, c.runs ? 1 : 0) << c.what;
    }
    int plainRuns = 0;
    QObject::connect(&plain, &QAction::triggered, [&] { ++plainRuns; });
    EXPECT_TRUE(triggerIfEnabled(&plain)) << "an action without an update runs as it stands";
    plain.setEnabled(false);
    EXPECT_FALSE(triggerIfEnabled(&plain));
    EXPECT_EQ(plainRuns, 1);
}

namespace {

// What a menu asks its style to draw for an entry.
QStyleOptionMenuItem drawnEntry(QMenu* menu, QAction* entry)
{
    struct Access : QMenu {
        static void of(QMenu* m, QStyleOptionMenuItem* option, QAction* action) { (m->*(&Access::initStyleOption))(option, action); }
    };
    QStyleOptionMenuItem option;
    Access::of(menu, &option, entry);
    return option;
}

} // namespace

TEST_F(Controls, ActionOnAButtonAndInTheMenuRunsOnceForItsKeyAndSeparatorsDrawNoText)
{
    QMainWindow window;
    ActionList list(&window);
    auto* save = new Action(&window);
    save->setText(QStringLiteral("&Save"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->SetActionList(&list);
    int saved = 0;
    save->OnExecute = [&](QObject*) { ++saved; };
    QToolBar* bar = window.addToolBar(QStringLiteral("Standard"));
    auto* button = new ToolButton(bar);
    button->SetAction(save);
    bar->addWidget(button);
    auto* file = new MenuItem(&window);
    file->SetCaption(QStringLiteral("&File"));
    auto* item = new MenuItem(&window);
    item->SetAction(save);
    file->Add(item);
    auto* line = new MenuItem(&window);
    line->SetCaption(QStringLiteral("-"));
    file->Add(line);
    window.menuBar()->addAction(file);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved, 1) << "the key of an action both on a button and in the menu";
    bar->hide();
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved, 2) << "the key works with the tool bar hidden";

    EXPECT_EQ(drawnEntry(file->SubMenu(), item).text, QStringLiteral("&Save\tCtrl+S"));
    EXPECT_EQ(item->Caption(), QStringLiteral("&Save"));
    const QStyleOptionMenuItem separator = drawnEntry(file->SubMenu(), line);
    EXPECT_EQ(separator.menuItemType, QStyleOptionMenuItem::Separator);
    EXPECT_EQ(separator.text, QString()) << "a style draws a separator's text on the line";
    EXPECT_EQ(line->Caption(), QStringLiteral("-"));
}

TEST_F(Controls, ExceptionsInHandlersGoToTheApplication)
{
    QStringList shown;
    auto kept = Application::instance().OnException.handler();
    Application::instance().OnException = [&](QObject*, const std::exception& e) { shown << e.what(); };
    Action action;
    action.OnExecute = [](QObject*) { throw std::runtime_error("SourceSafe failed"); };
    EXPECT_NO_THROW(action.Execute());
    action.OnExecute = [](QObject*) { throw SilentAbort(); };
    EXPECT_NO_THROW(action.Execute()); // the silent abort shows nothing
    Application::instance().OnException = kept;
    EXPECT_EQ(shown, QStringList{"SourceSafe failed"});
}

TEST_F(Controls, ImageListMaskedAddMakesTheMaskColourTransparent)
{
    ImageList images;
    QPixmap picture(16, 16);
    picture.fill(QColor(255, 0, 255));
    QImage withDot = picture.toImage();
    withDot.setPixel(3, 3, qRgb(0, 0, 255));
    const int index = images.AddMasked(QPixmap::fromImage(withDot), 0xFF00FF);
    EXPECT_EQ(index, 0);
    const QImage stored = images.GetBitmap(0).toImage();
    EXPECT_EQ(qAlpha(stored.pixel(15, 15)), 0);
    EXPECT_EQ(stored.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(windowsColor(QColor(255, 0, 0)), 255u);
    EXPECT_EQ(colorFromWindows(0xFF0000), QColor(0, 0, 255));
}

TEST_F(Controls, WindowProcedureCanBeTakenOverAndPutBack)
{
    QLineEdit edit;
    WindowProcedure& proc = WindowProcedure::of(&edit);
    EXPECT_EQ(&WindowProcedure::of(&edit), &proc);
    auto kept = proc.WindowProc.handler();
    QList<int> keys;
    proc.WindowProc = [&](Message& m) {
        if (m.Msg == CN_KEYDOWN) {
            keys << static_cast<int>(m.WParam);
            if (m.WParam == 'X')
                return; // swallowed: the edit never sees it
        }
        kept(m);
    };
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(&edit, &a);
    QCoreApplication::sendEvent(&edit, &x);
    EXPECT_EQ(edit.text(), QStringLiteral("a"));

    // A replayed key inserts the same character.
    perform(&edit, Message{CN_KEYDOWN, 'B', scShift, 0, QStringLiteral("B"), nullptr});
    EXPECT_EQ(edit.text(), QStringLiteral("aB"));
    EXPECT_EQ(keys, (QList<int>{'A', 'X', 'B'}));

    proc.WindowProc = kept;
    QCoreApplication::sendEvent(&edit, &x);
    EXPECT_EQ(edit.text(), QStringLiteral("aBx"));
}

TEST_F(Controls, DialogInitializationThenCaptionChange)
{
    QStringList seen;
    const int hook = addMessageHook([&](QWidget* window, Message& m) {
        if (window->objectName() != QLatin1String("OpenProject"))
            return;
        if (m.Msg == WM_INITDIALOG)
            seen << QStringLiteral("init");
        else if (m.Msg == WM_SETTEXT)
            seen << QStringLiteral("text:") + m.Text;
    });
    QWidget editWindow;
    editWindow.setObjectName(QStringLiteral("EditWindow_0"));
    int activations = 0;
    const int activationHook = addMessageHook([&](QWidget* window, Message& m) {
        if (window == &editWindow && m.Msg == WM_ACTIVATE && m.WParam == WA_ACTIVE)
            ++activations;
    });
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&editWindow, &activate);
    removeMessageHook(activationHook);
    QCoreApplication::sendEvent(&editWindow, &activate);
    EXPECT_EQ(activations, 1);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("OpenProject"));
    dialog.setWindowTitle(QStringLiteral("Open Project"));
    dialog.show();
    dialog.setWindowTitle(QStringLiteral("Open"));
    dialog.hide();
    dialog.show(); // shown again: no second initialization
    removeMessageHook(hook);
    dialog.setWindowTitle(QStringLiteral("After"));
    EXPECT_EQ(seen, (QStringList{"init", "text:Open Project", "text:Open"}));
}

TEST_F(Controls, OpenDialogShowsItsWindowToOnShowWithTheDialogControls)
{
    QFile(QStringLiteral("Unit1.pas")).open(QIODevice::WriteOnly);
    QWidget owner;
    OpenDialog dialog(&owner);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.Title = QStringLiteral("Open");
    dialog.Filter = QStringLiteral("Delphi unit|*.pas|Any file|*.*");
    dialog.InitialDir = QDir::currentPath();
    QStringList seen;
    dialog.OnShow = [&](QObject* sender) {
        EXPECT_EQ(sender, &dialog);
        QWidget* window = dialog.Handle();
        ASSERT_NE(window, nullptr);
        seen << className(window);
        auto* ok = qobject_cast<QPushButton*>(findControl(window, IDOK));
        auto* name = qobject_cast<QLineEdit*>(findControl(window, IDC_FILENAME_EDIT));
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(name, nullptr);
        seen << QStringLiteral("controls");
        name->setText(QStringLiteral("Unit1.pas")); // as a hook feeding a chosen file
    };
    ScopedModalHandler handler([](QDialog* form) {
        form->show(); // the window comes up: OnShow runs
        form->hide();
        return mrOk;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(seen, (QStringList{"#32770", "controls"}));
    EXPECT_TRUE(dialog.FileName.endsWith(QStringLiteral("/Unit1.pas"))) << dialog.FileName.toStdString();
    EXPECT_EQ(dialog.Handle(), nullptr);

    // Another prompts implementation answers instead of a window.
    auto scripted = std::make_shared<ScriptedPrompts>();
    scripted->expectOpenFile(QStringLiteral("Open"), {QStringLiteral("/elsewhere/Other.pas")});
    ScopedPrompts scope(scripted);
    seen.clear();
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/elsewhere/Other.pas"));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(Controls, ShowHintLetsTheHandlerChangeTheHintRecord)
{
    class WideHint : public HintWindow {
    public:
        using HintWindow::HintWindow;
    };
    registerClass<WideHint>(QStringLiteral("TWideHint"));
    QWidget control;
    control.resize(200, 20);
    control.setProperty("showHint", true);
    auto kept = Application::instance().OnShowHint.handler();
    Application::instance().OnShowHint = [&](QString& hint, bool& canShow, HintInfo& info) {
        EXPECT_EQ(info.HintControl, &control);
        EXPECT_EQ(info.CursorPos, QPoint(120, 5));
        hint = QStringLiteral("Name: $/Demo/Unit1.pas");
        info.HintWindowClass = QStringLiteral("TWideHint");
        info.HintPos = QPoint(40, 50);
        info.HideTimeout = 10000;
        canShow = true;
    };
    Application::instance().ShowHintFor(&control, QPoint(120, 5));
    HintWindow* window = Application::instance().ActiveHintWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(className(window), QStringLiteral("TWideHint"));
    EXPECT_EQ(window->caption(), QStringLiteral("Name: $/Demo/Unit1.pas"));
    EXPECT_EQ(window->geometry().topLeft(), QPoint(40, 50));
    Application::instance().CancelHint();

    // A handler that says no shows nothing.
    Application::instance().OnShowHint = [](QString&, bool& canShow, HintInfo&) { canShow = false; };
    Application::instance().ShowHintFor(&control, QPoint(1, 1));
    EXPECT_EQ(Application::instance().ActiveHintWindow(), nullptr);
    Application::instance().OnShowHint = kept;
}

TEST_F(Controls, DataModulesAreNotForms)
{
    DataModule module;
    module.setObjectName(QStringLiteral("QVNMenu"));
    QWidget form;
    form.setObjectName(QStringLiteral("SomeForm"));
    const QWidgetList forms = Application::Forms();
    EXPECT_TRUE(forms.contains(&form));
    EXPECT_FALSE(forms.contains(&module));
    EXPECT_GT(textWidth(form.font(), QStringLiteral("WWWWWWWWWWWWW")), textWidth(form.font(), QStringLiteral("W")));
}

TEST_F(Controls, EditorPaintIsTheControlsPaintAndPassesThrough)
{
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("unit Unit1;"));
    editor.resize(200, 80);
    WindowProcedure& proc = WindowProcedure::of(&editor);
    auto kept = proc.WindowProc.handler();
    int paints = 0;
    proc.WindowProc = [&](Message& m) {
        kept(m); // the editor paints first
        if (m.Msg == WM_PAINT)
            ++paints;
    };
    const QImage picture = editor.grab().toImage();
    EXPECT_GE(paints, 1);
    // The text was drawn: some pixel differs from the background.
    const QRgb background = picture.pixel(picture.width() - 20, picture.height() / 2);
    bool drawn = false;
    for (int x = 0; x < 80 && !drawn; ++x)
        for (int y = 0; y < 20 && !drawn; ++y)
            drawn = picture.pixel(x + 4, y + 2) != background;
    EXPECT_TRUE(drawn);
}

TEST_F(Controls, PanelDockedUnderTheOpenDialogKeepsItsRoom)
{
    OpenDialog dialog;
    dialog.Title = QStringLiteral("Open Project");
    QRect panelRect;
    int controlsBottom = 0;
    ScopedModalHandler handler([&](QDialog* form) {
        form->resize(600, 400);
        form->show();
        QCoreApplication::processEvents();
        // As the open-dialog hook docks its strip: under the client area, then the dialog grows.
        auto* panel = new QWidget(form);
        panel->setGeometry(0, form->height(), form->width(), 36);
        panel->show();
        form->resize(form->width(), form->height() + 36);
        QCoreApplication::processEvents(); // the window system reports the new size
        form->layout()->activate();
        panelRect = panel->geometry();
        for (QWidget* control : form->findChildren<QWidget*>())
            if (control != panel && !panel->isAncestorOf(control) && control->isVisible() &&
                !qobject_cast<QSizeGrip*>(control)) // the grip belongs in the corner
                controlsBottom = std::max(controlsBottom, control->mapTo(form, QPoint(0, control->height())).y());
        form->hide();
        return mrCancel;
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(panelRect, QRect(0, 400, 600, 36));
    EXPECT_LE(controlsBottom, 400) << controlsBottom; // the dialog's controls stay above the panel
}

// A long loop on the main thread sees the user's click only when it lets the
// waiting messages through, and goes on right after.
TEST_F(Controls, ProcessMessagesHandlesWhatWaitsAndReturns)
{
    QPushButton button(QStringLiteral("Cancel"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF centre(button.rect().center());
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(&button, new QMouseEvent(type, centre, button.mapToGlobal(centre), Qt::LeftButton,
                                                             type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                             Qt::NoModifier));
    EXPECT_EQ(clicks, 0) << "nothing is handled behind the loop's back";
    vcl::Application::ProcessMessages();
    EXPECT_EQ(clicks, 1);
    vcl::Application::ProcessMessages();
    EXPECT_EQ(clicks, 1);
}
