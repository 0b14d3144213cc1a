#include "HostFixture.h"

#include "host/Addins.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "host/EditWindow.h"
#include "vcl/FormStreams.h"
#include "host/MainWindow.h"
#include "vcl/Menus.h"
#include "host/Placement.h"
#include "vcl/Prompts.h"
#include "win/Registry.h"
#include "vcl/Messages.h"
#include "host/Windows.h"

#include <QBuffer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace host;

namespace {

std::shared_ptr<IOTAModuleServices> moduleServices() { return Supports<IOTAModuleServices>(BorlandIDEServices); }

class RecordingModuleNotifier : public TIModuleNotifier {
public:
    QList<int> codes;
    void Notify(TNotifyCode code) override { codes.append(code); }
    void ComponentRenamed(const QString&, const QString&, const QString&) override {}
};

class CallbackBinding : public TNotifierObject, public IOTAKeyboardBinding {
public:
    CallbackBinding(TShortCut key, TKeyBindingProc proc) : m_key(key), m_proc(std::move(proc)) {}
    TBindingType GetBindingType() override { return btPartial; }
    QString GetDisplayName() override { return QStringLiteral("Test binding"); }
    QString GetName() override { return QStringLiteral("Tests.Binding"); }
    void BindKeyboard(IOTAKeyBindingServices& services) override { services.AddKeyBinding({m_key}, m_proc, 0, {}, {}); }

private:
    TShortCut m_key;
    TKeyBindingProc m_proc;
};

QString readerText(IOTASourceEditor& buffer)
{
    QString text;
    buffer.CreateReader()->GetText(0, text, 1 << 20);
    return text;
}

class RenameNotifier : public TNotifierObject, public IOTAModuleNotifier {
public:
    QStringList renames;
    int destroyed = 0;
    bool CheckOverwrite() override { return true; }
    void ModuleRenamed(const QString& newName) override { renames.append(newName); }
    void Destroyed() override { ++destroyed; }
};

} // namespace

TEST_F(HostFixture, ProjectModulesEditorsAndOwnersThroughTheOpenToolsApi)
{
    m_ide->openFile(path("Project1.dpr"));
    m_ide->openFile(path("Unit1.pas"));
    auto services = moduleServices();
    ASSERT_EQ(services->GetModuleCount(), 2);

    auto project = Supports<IOTAProject>(services->FindModule(path("PROJECT1.DPR"))); // letter case does not matter
    ASSERT_TRUE(project);
    ASSERT_EQ(project->GetModuleCount(), 2);
    EXPECT_EQ(project->GetModule(0)->GetFileName(), path("Unit1.pas"));
    EXPECT_EQ(project->GetModule(0)->GetFormName(), QStringLiteral("Form1"));

    auto unit = services->FindModule(path("Unit1.pas"));
    ASSERT_EQ(unit->GetModuleFileCount(), 2);
    EXPECT_TRUE(Supports<IOTASourceEditor>(unit->GetModuleFileEditor(0)));
    auto form = Supports<IOTAFormEditor>(unit->GetModuleFileEditor(1));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetFileName(), path("Unit1.dfm"));
    ASSERT_EQ(unit->GetOwnerCount(), 1);
    EXPECT_EQ(unit->GetOwner(0)->GetFileName(), path("Project1.dpr"));
    EXPECT_EQ(services->CurrentModule(), unit);
    EXPECT_EQ(ToolServices->GetCurrentFile(), path("Unit1.pas"));

    auto designerForm = form->GetRootComponent()->GetDesigner()->GetForm();
    EXPECT_EQ(designerForm->GetLeft(), 192);
    EXPECT_EQ(designerForm->GetTop(), 107);

    // The form writes itself as a binary form resource.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    dynamic_cast<INTAFormEditor&>(*form).WriteFormResource(stream);
    EXPECT_TRUE(vcl::isBinaryForm(stream.data()));
    EXPECT_TRUE(vcl::ObjectResourceToText(stream.data()).contains("Caption = 'Form1'"));
}

// Files are one when their names differ only in the case of ASCII letters,
// as Windows compares them: "ärger.pas" and "Ärger.pas" are two files, two
// modules, each found under any case of its other letters.
TEST_F(HostFixture, FileNamesCompareWithTheCaseOfAsciiLettersOnlyIgnored)
{
    write(QStringLiteral("ärger.pas"), QStringLiteral("unit small;\r\n\r\nend.\r\n"));
    write(QStringLiteral("Ärger.pas"), QStringLiteral("unit capital;\r\n\r\nend.\r\n"));
    m_ide->openFile(path(QStringLiteral("ärger.pas")));
    m_ide->openFile(path(QStringLiteral("Ärger.pas")));
    m_ide->openFile(path(QStringLiteral("ÄRGER.PAS")));
    auto services = moduleServices();
    ASSERT_EQ(services->GetModuleCount(), 2);
    const auto small = services->FindModule(path(QStringLiteral("äRGER.pas")));
    const auto capital = services->FindModule(path(QStringLiteral("ÄrGeR.PaS")));
    ASSERT_TRUE(small && capital);
    EXPECT_EQ(small->GetFileName(), path(QStringLiteral("ärger.pas")));
    EXPECT_EQ(capital->GetFileName(), path(QStringLiteral("Ärger.pas")));
    EXPECT_FALSE(services->FindModule(path(QStringLiteral("arger.pas"))));
}

TEST_F(HostFixture, EditorIndexCanBeMadeToFailAsAnAccessViolation)
{
    m_ide->testHooks().setFailingEditor(QStringLiteral("Unit1.pas"), 0);
    m_ide->openFile(path("Unit1.pas"));
    auto unit = moduleServices()->FindModule(path("Unit1.pas"));
    EXPECT_THROW(unit->GetModuleFileEditor(0), EAccessViolation);
    EXPECT_TRUE(unit->GetModuleFileEditor(1));
}

TEST_F(HostFixture, UndoableWriterReplacesTheSelectionInOneUndoStep)
{
    m_ide->openFile(path("Unit1.pas"));
    auto buffer = Supports<IOTAEditorServices>(BorlandIDEServices)->TopBuffer();
    ASSERT_TRUE(buffer);
    auto view = buffer->GetTopView();
    ASSERT_TRUE(view);
    // Offsets count the buffer's CR LF line breaks.
    EXPECT_EQ(view->CharPosToPos({0, 3}), 15);
    EXPECT_EQ(view->PosToCharPos(15), (TOTACharPos{0, 3}));

    const int from = view->CharPosToPos({0, 5}); // "implementation"
    const int to = view->CharPosToPos({14, 5});
    {
        auto writer = buffer->CreateUndoableWriter();
        writer->CopyTo(from);
        writer->DeleteTo(to);
        writer->Insert(QStringLiteral("{ $Revision: $ }\r\nimplementation"));
    }
    auto reader = buffer->CreateReader();
    QString all;
    QString chunk;
    for (int pos = 0; reader->GetText(pos, chunk, 8) > 0; pos += 8)
        all += chunk;
    EXPECT_EQ(all, QStringLiteral("unit Unit1;\r\n\r\ninterface\r\n\r\n{ $Revision: $ }\r\nimplementation\r\n\r\nend.\r\n"));
    EXPECT_TRUE(buffer->GetModified());
    m_ide->editWindow()->undo();
    EXPECT_EQ(m_ide->topBuffer()->text(), read("Unit1.pas"));
}

TEST_F(HostFixture, ReadOnlyBufferIgnoresTypingAndKeepsTheSelection)
{
    m_ide->openFile(path("Unit2.pas"));
    auto buffer = m_ide->topBuffer();
    buffer->SetIsReadOnly(true);
    EditControl* control = m_ide->editWindow()->control();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(control, &key);
    EXPECT_EQ(buffer->text(), read("Unit2.pas"));

    buffer->SetBlockStart({0, 1});
    buffer->SetBlockAfter({4, 1});
    buffer->SetBlockVisible(true);
    EXPECT_EQ(control->textCursor().selectedText(), QStringLiteral("unit"));
    EXPECT_EQ(buffer->GetBlockAfter(), (TOTACharPos{4, 1}));

    buffer->SetIsReadOnly(false);
    QCoreApplication::sendEvent(control, &key);
    EXPECT_TRUE(buffer->plainText().startsWith(QStringLiteral("x Unit2;")));
}

TEST_F(HostFixture, ShuttingDownWithTheFocusInASelectingEditor)
{
    // Hiding the editor window on shut-down moves the focus out of its control,
    // which then asks its document for the selection: that document must still exist.
    m_ide->openFile(path("Unit1.pas"));
    EditWindow* window = m_ide->editWindow();
    window->show();
    QApplication::setActiveWindow(window);
    window->control()->setFocus();
    auto buffer = m_ide->topBuffer();
    buffer->SetBlockStart({0, 1});
    buffer->SetBlockAfter({4, 1});
    buffer->SetBlockVisible(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->control()->hasFocus());
    m_ide->shutdown();
    EXPECT_EQ(m_ide->editWindow(), nullptr);
}

TEST_F(HostFixture, IncrementalSearchUsesTheSimplePanel)
{
    m_ide->openFile(path("Unit1.pas"));
    EditWindow* window = m_ide->editWindow();
    window->startIncrementalSearch();
    for (const char* c : {"i", "m", "p"}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(c));
        QCoreApplication::sendEvent(window->control(), &key);
    }
    EXPECT_TRUE(window->statusBar()->SimplePanel());
    EXPECT_EQ(window->statusBar()->SimpleText(), QStringLiteral("Searching for: imp"));
    EXPECT_EQ(window->control()->textCursor().selectedText(), QStringLiteral("imp"));
    EXPECT_EQ(m_ide->topBuffer()->text(), read("Unit1.pas")); // nothing typed into the text
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window->control(), &escape);
    EXPECT_FALSE(window->statusBar()->SimplePanel());
}

TEST_F(HostFixture, StatusLineShowsReadyAgainAfterTheMouseLeftTheMenu)
{
    MainWindow* window = m_ide->mainWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // What the user reads: a hint while there is one, else the status line's text.
    auto shown = [window] {
        const QString hint = window->statusBar()->currentMessage();
        if (!hint.isEmpty())
            return hint;
        auto* text = window->statusBar()->findChild<QLabel*>();
        return text && text->isVisible() ? text->text() : QString();
    };
    EXPECT_EQ(shown(), QStringLiteral("Ready"));

    QMenuBar* bar = window->menuBar();
    auto* file = qobject_cast<vcl::MenuItem*>(bar->actions().first());
    ASSERT_TRUE(file);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
    QMenu* menu = file->SubMenu();
    ASSERT_TRUE(menu->isVisible());
    QAction* save = window->findChild<vcl::MenuItem*>(QStringLiteral("FileSaveItem"));
    QTest::mouseMove(menu, menu->actionGeometry(save).center());
    EXPECT_EQ(shown(), QStringLiteral("Save"));
    QTest::mouseMove(menu, menu->actionGeometry(save).center() + QPoint(0, menu->actionGeometry(save).height() * 2));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(shown(), QStringLiteral("Ready"));
}

TEST_F(HostFixture, FormNotificationsAndLockControls)
{
    m_ide->openFile(path("Unit1.pas"));
    auto moduleInterface = ToolServices->GetModuleInterface(path("Unit1.pas"));
    ASSERT_TRUE(moduleInterface);
    EXPECT_EQ(moduleInterface->GetEditorInterface()->FileName(), path("Unit1.pas"));
    RecordingModuleNotifier notifier;
    ASSERT_TRUE(moduleInterface->AddNotifier(&notifier));

    m_ide->openFile(path("Unit1.dfm")); // the designer comes to the front: selected
    auto* view = m_ide->findChild<FormView*>();
    ASSERT_EQ(view, nullptr); // views are windows of their own, not children of the IDE
    FormView* formView = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<FormView*>(w))
            formView = v;
    ASSERT_NE(formView, nullptr);
    formView->moveForm(200, 110);
    auto form = moduleServices()->FindModule(path("Unit1.pas"))->GetModuleFileEditor(1);
    EXPECT_EQ(Supports<IOTAFormEditor>(form)->GetRootComponent()->GetDesigner()->GetForm()->GetLeft(), 200);

    // Edit > Lock Controls: the item's own handler toggles the lock; a locked form does not move.
    auto* item = qobject_cast<vcl::MenuItem*>(vcl::findComponent(m_ide->mainWindow(), QStringLiteral("EditLockControlsItem")));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->GetAction(), nullptr);
    item->Click();
    item->GetAction()->Update();
    EXPECT_TRUE(item->GetAction()->isChecked());
    formView->moveForm(300, 300);
    EXPECT_EQ(Supports<IOTAFormEditor>(form)->GetRootComponent()->GetDesigner()->GetForm()->GetLeft(), 200);

    m_ide->closeModule(m_ide->moduleOfFile(path("Unit1.pas")).get(), true);
    EXPECT_EQ(notifier.codes, (QList<int>{ncFormSelected, ncFormModified, ncModuleDeleted}));
}

TEST_F(HostFixture, SaveAsRenamesTheProjectAndTellsItsNotifiers)
{
    m_ide->openFile(path("Project1.dpr"));
    auto project = moduleServices()->FindModule(path("Project1.dpr"));
    auto notifier = std::make_shared<RenameNotifier>();
    const int index = project->AddNotifier(notifier);
    ASSERT_TRUE(m_ide->saveModule(m_ide->activeProject().get(), path("Renamed.dpr")));
    EXPECT_EQ(notifier->renames, QStringList{path("Renamed.dpr")});
    EXPECT_EQ(project->GetFileName(), path("Renamed.dpr"));
    EXPECT_TRUE(read("Renamed.dpr").startsWith(QStringLiteral("program Renamed;")));
    project->RemoveNotifier(index);
    m_ide->closeModule(m_ide->activeProject().get(), true);
    EXPECT_EQ(notifier->destroyed, 0); // removed before the close
}

TEST_F(HostFixture, SourcesAreWrittenAsWindows1252AndReadOnlyFilesAreRefused)
{
    m_ide->openFile(path("Unit2.pas"));
    auto buffer = m_ide->topBuffer();
    buffer->setText(QStringLiteral("unit Unit2; { caf\u00e9 \u20ac }\r\n"));
    ASSERT_TRUE(m_ide->SaveFile(path("Unit2.pas")));
    QFile file(path("Unit2.pas"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("unit Unit2; { caf\xE9 \x80 }\r\n"));
    file.close();

    QFile::setPermissions(path("Unit2.pas"), QFileDevice::ReadOwner);
    buffer->setText(QStringLiteral("changed"));
    auto prompts = std::make_shared<vcl::ScriptedPrompts>();
    prompts->expectMessageBox(QStringLiteral("Cannot create file"), vcl::IDOK);
    vcl::ScopedPrompts scoped(prompts);
    EXPECT_FALSE(m_ide->SaveFile(path("Unit2.pas")));
    EXPECT_TRUE(prompts->failures().isEmpty());
    EXPECT_EQ(read("Unit2.pas"), QStringLiteral("unit Unit2; { caf\u00e9 \u20ac }\r\n"));
}

TEST_F(HostFixture, TestAddinIsEnteredHooksTheIdeAndIsShutDownCleanly)
{
    const QString log = path("addin.log");
    qputenv("QVN_TEST_ADDIN_LOG", log.toLocal8Bit());
    ASSERT_TRUE(loadAddin(*m_ide, QStringLiteral(QVN_TEST_ADDIN)));
    EXPECT_EQ(m_ide->wizardCount(), 1);

    // Its menu sits right after Tools.
    QStringList names;
    for (QAction* action : m_ide->mainWindow()->menuBar()->actions())
        names.append(action->objectName());
    ASSERT_GE(names.indexOf(QStringLiteral("ToolsMenu")), 0);
    EXPECT_EQ(names.value(names.indexOf(QStringLiteral("ToolsMenu")) + 1), QStringLiteral("TestAddinMenu"));

    m_ide->openFile(path("Project1.dpr"));
    auto project = m_ide->activeProject();
    write(QStringLiteral("Refused.pas"), QStringLiteral("unit Refused;\r\nend.\r\n"));
    write(QStringLiteral("Unit3.pas"), QStringLiteral("unit Unit3;\r\nend.\r\n"));
    EXPECT_FALSE(m_ide->addToProject(project.get(), path("Refused.pas"))); // the add-in cancels it
    EXPECT_TRUE(m_ide->addToProject(project.get(), path("Unit3.pas")));
    EXPECT_TRUE(m_ide->removeFromProject(project.get(), path("Unit2.pas")));
    EXPECT_TRUE(m_ide->runMenuItem(QStringLiteral("TestAddinRunItem")));

    // The Project Manager's popup: the IDE's entries, then the add-in's.
    auto* popup = qobject_cast<vcl::PopupMenu*>(vcl::findComponent(m_ide->projectManager(), QStringLiteral("PopupMenu1")));
    ASSERT_NE(popup, nullptr);
    auto popupNames = [popup] {
        emit popup->aboutToShow();
        QStringList list;
        for (int i = 0; i < popup->Items()->Count(); ++i)
            list.append(popup->Items()->Items(i)->objectName());
        return list;
    };
    EXPECT_EQ(popupNames().last(), QStringLiteral("TestAddinPMItem"));
    EXPECT_EQ(popupNames().count(QStringLiteral("TestAddinPMItem")), 1); // rebuilt at every opening

    m_ide->terminateAddins();
    EXPECT_FALSE(popupNames().contains(QStringLiteral("TestAddinPMItem")));
    EXPECT_FALSE(popupNames().isEmpty());
    EXPECT_EQ(m_ide->wizardCount(), 0);
    names.clear();
    for (QAction* action : m_ide->mainWindow()->menuBar()->actions())
        names.append(action->objectName());
    EXPECT_FALSE(names.contains(QStringLiteral("TestAddinMenu")));

    QStringList lines = read(QStringLiteral("addin.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{
        "entered",
        "product Delphi key Software\\Borland\\Delphi\\5.0",
        "addin 0 Project1.dpr",   // opening
        "ide 0 Project1.dpr",
        "ide 1 Project1.dpr",     // opened
        "addin 4 Project1.dpr",   // project opened
        "addin 6 Refused.pas",    // added, cancelled
        "addin 6 Unit3.pas",
        "addin 7 Unit2.pas",      // removed
        "menu item run",
        "terminate",
        "wizard destroyed",
    };
    EXPECT_EQ(lines, expected);
    qunsetenv("QVN_TEST_ADDIN_LOG");
}

TEST_F(HostFixture, FailingAddinIsReportedAndTheIdeGoesOn)
{
    auto prompts = std::make_shared<vcl::ScriptedPrompts>();
    prompts->expectMessageBox(QStringLiteral("Can't load package .*missing\\.so"), vcl::IDOK);
    prompts->expectMessageBox(QStringLiteral("failed to start.\n.*told to fail"), vcl::IDOK);
    vcl::ScopedPrompts scoped(prompts);
    EXPECT_FALSE(loadAddin(*m_ide, path("missing.so")));
    qputenv("QVN_TEST_ADDIN_FAIL", "1");
    EXPECT_FALSE(loadAddin(*m_ide, QStringLiteral(QVN_TEST_ADDIN)));
    qunsetenv("QVN_TEST_ADDIN_FAIL");
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join('\n').toStdString();
    EXPECT_EQ(m_ide->wizardCount(), 0);
    EXPECT_TRUE(m_ide->openFile(path("Unit1.pas")));
}

namespace {

class ToDoItem : public IOTAToDoItem {
public:
    explicit ToDoItem(QString text) : text(std::move(text)) {}
    QString text;
    bool checked = false;
    int doubleClicks = 0;
    bool CanDelete() override { return false; }
    bool CanEdit() override { return true; }
    bool CanShow() override { return true; }
    void Delete() override {}
    void DrawImage(QPainter&, const QRect&) override {}
    void DoubleClicked() override { ++doubleClicks; }
    void Edit() override {}
    QString GetText() override { return text; }
    int GetPriority() override { return tpMedium; }
    QString GetCategory() override { return QStringLiteral("Check In Comment"); }
    bool GetChecked() override { return checked; }
    QString GetModuleName() override { return QStringLiteral("/p/Unit1.pas"); }
    QString GetKind() override { return {}; }
    int GetData() override { return 0; }
    QString GetOwner() override { return {}; }
    bool IsValid() override { return true; }
    void SetChecked(bool value) override { checked = value; }
    void Show() override {}
};

class ToDoManager : public TNotifierObject, public IOTAToDoManager {
public:
    QList<std::shared_ptr<ToDoItem>> items;
    QString GetName() override { return QStringLiteral("Comments"); }
    void SetName(const QString&) override {}
    std::shared_ptr<IOTAToDoItem> GetItem(int index) override { return items.value(index); }
    int GetItemCount() override { return static_cast<int>(items.size()); }
    void ProjectChanged() override {}
};

} // namespace

TEST_F(HostFixture, ToDoListShowsTheManagersItems)
{
    auto services = Supports<IOTAToDoServices>(BorlandIDEServices);
    ASSERT_TRUE(services);
    auto manager = std::make_shared<ToDoManager>();
    manager->items.append(std::make_shared<ToDoItem>(QStringLiteral("Fixed the rounding")));
    const int index = services->AddManager(manager);
    QTreeWidget* list = m_ide->toDoWindow()->list();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Fixed the rounding"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Unit1.pas"));
    EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("Check In Comment"));

    manager->items.append(std::make_shared<ToDoItem>(QStringLiteral("Second")));
    EXPECT_EQ(list->topLevelItemCount(), 1); // the list asks again only when told
    services->UpdateList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(manager->items[1]->checked);
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    EXPECT_EQ(manager->items[0]->doubleClicks, 1);

    services->RemoveManager(index);
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(HostFixture, ProjectGroupWithDelphiAndBuilderProjects)
{
    QDir(m_folder).mkpath(QStringLiteral("tool"));
    write(QStringLiteral("tool/Tool.bpr"), newBuilderProject(QStringLiteral("Tool"), {"Tool.cpp", "Main.cpp"}));
    write(QStringLiteral("tool/Tool.cpp"), QStringLiteral("#include <vcl.h>\r\n"));
    write(QStringLiteral("tool/Main.cpp"), QStringLiteral("#include \"Main.h\"\r\n"));
    write(QStringLiteral("tool/Main.h"), QStringLiteral("class TMainForm;\r\n"));
    write(QStringLiteral("tool/Main.dfm"), QStringLiteral("object MainForm: TMainForm\r\n  Left = 5\r\n  Top = 6\r\nend\r\n"));
    write(QStringLiteral("All.bpg"), newProjectGroup({"Project1.dpr", "tool/Tool.bpr"}));

    m_ide->openFile(path("All.bpg"));
    auto services = moduleServices();
    std::shared_ptr<IOTAProjectGroup> group;
    for (int i = 0; i < services->GetModuleCount(); ++i)
        if (!group)
            group = Supports<IOTAProjectGroup>(services->GetModule(i));
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetProjectCount(), 2);
    EXPECT_EQ(group->GetActiveProject()->GetFileName(), path("Project1.dpr"));
    auto tool = group->GetProject(1);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->GetFileName(), path("tool/Tool.bpr"));
    ASSERT_EQ(tool->GetModuleCount(), 1);
    EXPECT_EQ(tool->GetModule(0)->GetFileName(), path("tool/Main.cpp"));
    EXPECT_EQ(tool->GetModule(0)->GetFormName(), QStringLiteral("MainForm"));
    group->SetActiveProject(tool);
    EXPECT_EQ(m_ide->activeProject()->GetFileName(), path("tool/Tool.bpr"));

    // A C++ unit: source, header and form; with the header in front the
    // current file is still the unit's .cpp.
    m_ide->openFile(path("tool/Main.h"));
    auto unit = services->FindModule(path("tool/Main.cpp"));
    ASSERT_TRUE(unit);
    ASSERT_EQ(unit->GetModuleFileCount(), 3);
    EXPECT_EQ(unit->GetModuleFileEditor(1)->GetFileName(), path("tool/Main.h"));
    auto top = Supports<IOTAEditorServices>(BorlandIDEServices)->TopBuffer();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetFileName(), path("tool/Main.h"));
    EXPECT_EQ(ToolServices->GetCurrentFile(), path("tool/Main.cpp"));

    // Adding a unit to the C++Builder project lists it in OBJFILES.
    write(QStringLiteral("tool/Extra.cpp"), QStringLiteral("int extra;\r\n"));
    ASSERT_TRUE(m_ide->addToProject(m_ide->activeProject().get(), path("tool/Extra.cpp")));
    ASSERT_TRUE(m_ide->saveModule(m_ide->activeProject().get()));
    EXPECT_EQ(parseBuilderProject(read(QStringLiteral("tool/Tool.bpr"))), (QStringList{"Tool.cpp", "Main.cpp", "Extra.cpp"}));

    // Closing the group closes its projects.
    ASSERT_TRUE(m_ide->closeModule(m_ide->projectGroup().get(), true));
    EXPECT_EQ(services->GetModuleCount(), 0);
}

TEST_F(HostFixture, EditorOptionsAndPlacementsLiveUnderTheBaseKey)
{
    const Profile profile = m_ide->profile();
    EditorOptions options = EditorOptions::read(profile);
    EXPECT_EQ(options.fontName, QStringLiteral("Courier New")); // defaults before anything is stored
    EXPECT_EQ(options.fontSize, 10);
    options.fontName = QStringLiteral("DejaVu Sans Mono");
    options.fontSize = 13;
    options.highlight[QStringLiteral("Comment")].foreground = QColor(255, 0, 0);
    options.write(profile);

    const auto stored = win::Registry::instance().value(win::RootKey::CurrentUser,
                                                         "Software\\Borland\\Delphi\\5.0\\Editor\\Options", "Font Size");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 13u);
    const auto color = win::Registry::instance().value(
        win::RootKey::CurrentUser, "Software\\Borland\\Delphi\\5.0\\Editor\\Highlight\\Comment", "Foreground Color");
    ASSERT_TRUE(color);
    EXPECT_EQ(color->number, 255u); // a Windows colour value: red is 255
    const EditorOptions back = EditorOptions::read(profile);
    EXPECT_EQ(back.fontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(back.highlight.value(QStringLiteral("Comment")).foreground, QColor(255, 0, 0));

    QWidget window;
    window.setObjectName(QStringLiteral("SomeWindow"));
    window.setGeometry(30, 40, 300, 200);
    savePlacement(&window, profile);
    QWidget again;
    again.setObjectName(QStringLiteral("SomeWindow"));
    restorePlacement(&again, profile);
    EXPECT_EQ(again.geometry(), QRect(30, 40, 300, 200));
    EXPECT_EQ(EditorOptions::read(Profile::named(QStringLiteral("cbuilder"))).fontSize, 10); // per host
}

TEST_F(HostFixture, SavingAUnitUnderANewNameRenamesItInItsProject)
{
    m_ide->openFile(path("Project1.dpr"));
    m_ide->openFile(path("Unit2.pas"));
    ASSERT_TRUE(m_ide->saveModule(m_ide->moduleOfFile(path("Unit2.pas")).get(), path("Helpers.pas")));
    EXPECT_TRUE(read("Helpers.pas").startsWith(QStringLiteral("unit Helpers;\r\n")));
    const QStringList units = [&] {
        QStringList names;
        for (const auto& unit : m_ide->activeProject()->units())
            names.append(unit.fileName);
        return names;
    }();
    EXPECT_EQ(units, (QStringList{path("Unit1.pas"), path("Helpers.pas")}));
    EXPECT_EQ(ToolServices->GetCurrentFile(), path("Helpers.pas"));
}

TEST_F(HostFixture, TypeLibraryIsClosedAndReopenedNotReloaded)
{
    write(QStringLiteral("Project1.tlb"), QStringLiteral("MSFT"));
    write(QStringLiteral("Project1_TLB.pas"), QStringLiteral("unit Project1_TLB;\r\nend.\r\n"));
    m_ide->openFile(path("Project1.tlb"));
    auto module = moduleServices()->FindModule(path("Project1.tlb"));
    ASSERT_TRUE(Supports<IOTATypeLibModule>(module));
    auto source = Supports<IOTASourceEditor>(module->GetModuleFileEditor(0));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetEditViewCount(), 0); // its source is not shown by opening the library
    bool editorShown = false;
    for (QWidget* form : vcl::Application::Forms())
        editorShown = editorShown || (vcl::isClass(form, QStringLiteral("TTypeLibEditForm")) && form->isVisible());
    EXPECT_TRUE(editorShown);
    EXPECT_THROW(m_ide->ReloadFile(path("Project1.tlb")), IdeError);

    EXPECT_TRUE(module->CloseModule(true));
    EXPECT_FALSE(moduleServices()->FindModule(path("Project1.tlb")));
    for (QWidget* form : vcl::Application::Forms())
        EXPECT_FALSE(vcl::isClass(form, QStringLiteral("TTypeLibEditForm")));
    EXPECT_TRUE(Supports<IOTAActionServices>(BorlandIDEServices)->OpenFile(path("Project1.tlb")));
    EXPECT_TRUE(Supports<IOTATypeLibModule>(moduleServices()->FindModule(path("Project1.tlb"))));
}

TEST_F(HostFixture, DamagedBinaryFormGivesTheReadersErrorOnOpenAndOnReload)
{
    const QByteArray resource = vcl::ObjectTextToResource(read(QStringLiteral("Unit1.dfm")));
    const QByteArray damaged = resource.left(resource.size() - 3); // cut inside the last property
    QString readerError;
    try {
        vcl::ObjectResourceToText(damaged);
    } catch (const vcl::EReadError& e) {
        readerError = e.Message();
    }
    ASSERT_FALSE(readerError.isEmpty());
    const std::string expected = QStringLiteral("Error reading %1: %2").arg(path("Unit1.dfm"), readerError).toStdString();
    auto damageForm = [&] {
        QFile file(path("Unit1.dfm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    };

    damageForm();
    try {
        m_ide->openFile(path("Unit1.pas"));
        ADD_FAILURE() << "a damaged form opened";
    } catch (const IdeError& e) {
        EXPECT_EQ(e.what(), expected);
    }

    write(QStringLiteral("Unit1.dfm"), QStringLiteral("object Form1: TForm1\r\n  Left = 192\r\nend\r\n"));
    auto unit = m_ide->openFile(path("Unit1.pas"));
    ASSERT_TRUE(unit && unit->form());
    damageForm();
    try {
        m_ide->reloadModule(unit.get(), path("Unit1.pas"));
        ADD_FAILURE() << "a damaged form reloaded";
    } catch (const IdeError& e) {
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_TRUE(unit->form()->text().contains(QStringLiteral("Left = 192"))) << "the form keeps what it had";
}

// A reload never drops unsaved text silently. While the file holds what the
// editor read (only its attribute changed), the unsaved text stays without
// a question. A file changed on disk asks first: No keeps the changes as
// they are, still unsaved; Yes takes the text on disk. The same for a form.
// A module without changes is reloaded without a question.
TEST_F(HostFixture, ReloadOfAModuleWithUnsavedChangesKeepsThemUntilTheUserDecides)
{
    const auto question = [](const QString& name) {
        return QLatin1Char('^') +
               QRegularExpression::escape(name + " has changed on disk and has unsaved changes in the editor. Reload it "
                                                 "and lose your changes?") +
               QLatin1Char('$');
    };
    auto prompts = std::make_shared<vcl::ScriptedPrompts>();
    vcl::ScopedPrompts scoped(prompts);
    m_ide->openFile(path("Unit2.pas"));
    auto buffer = m_ide->topBuffer();
    write(QStringLiteral("Unit2.pas"), QStringLiteral("unit Unit2; { on disk }\r\n"));
    ASSERT_TRUE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_EQ(buffer->plainText(), QStringLiteral("unit Unit2; { on disk }\n"));

    buffer->setText(QStringLiteral("unit Unit2; { typed }\r\n"));
    const auto permissions = QFile::permissions(path("Unit2.pas"));
    ASSERT_TRUE(QFile::setPermissions(path("Unit2.pas"), QFileDevice::ReadOwner));
    EXPECT_TRUE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_EQ(buffer->plainText(), QStringLiteral("unit Unit2; { typed }\n"));
    EXPECT_TRUE(buffer->GetModified());
    EXPECT_TRUE(buffer->GetIsReadOnly()) << "the attribute follows the file";
    ASSERT_TRUE(QFile::setPermissions(path("Unit2.pas"), permissions));

    write(QStringLiteral("Unit2.pas"), QStringLiteral("unit Unit2; { on disk again }\r\n"));
    prompts->expectMessageBox(question("Unit2.pas"), vcl::IDNO);
    EXPECT_FALSE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_EQ(buffer->plainText(), QStringLiteral("unit Unit2; { typed }\n"));
    EXPECT_TRUE(buffer->GetModified());
    ASSERT_EQ(prompts->shownPrompts().size(), 1);
    EXPECT_EQ(prompts->shownPrompts()[0].flags, vcl::MB_YESNO | vcl::MB_ICONWARNING);
    prompts->expectMessageBox(question("Unit2.pas"), vcl::IDYES);
    EXPECT_TRUE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_EQ(buffer->plainText(), QStringLiteral("unit Unit2; { on disk again }\n"));
    EXPECT_FALSE(buffer->GetModified());

    // Replaced through a rename (as SourceSafe writes) by a text of the same
    // size and time stamp, as a file system with coarse times may give it.
    buffer->setText(QStringLiteral("unit Unit2; { typed }\r\n"));
    write(QStringLiteral("Unit2.new"), QStringLiteral("unit Unit2; { on disk AGAIN }\r\n"));
    std::filesystem::last_write_time(path("Unit2.new").toStdString(),
                                     std::filesystem::last_write_time(path("Unit2.pas").toStdString()));
    ASSERT_EQ(::rename(path("Unit2.new").toLocal8Bit().constData(), path("Unit2.pas").toLocal8Bit().constData()), 0);
    prompts->expectMessageBox(question("Unit2.pas"), vcl::IDNO);
    EXPECT_FALSE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_EQ(buffer->plainText(), QStringLiteral("unit Unit2; { typed }\n"));

    write(QStringLiteral("Unit1.dfm"), QStringLiteral("object Form1: TForm1\r\n  Left = 192\r\nend\r\n"));
    auto unit = m_ide->openFile(path("Unit1.pas"));
    ASSERT_TRUE(unit && unit->form());
    unit->form()->setProperty(QStringLiteral("Left"), QStringLiteral("5"));
    write(QStringLiteral("Unit1.dfm"), QStringLiteral("object Form1: TForm1\r\n  Left = 3000\r\nend\r\n"));
    prompts->expectMessageBox(question("Unit1.pas"), vcl::IDNO);
    EXPECT_FALSE(m_ide->ReloadFile(path("Unit1.pas")));
    EXPECT_TRUE(unit->form()->text().contains(QStringLiteral("Left = 5"))) << unit->form()->text().toStdString();
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join('\n').toStdString();
    EXPECT_TRUE(prompts->pending().isEmpty());
}

TEST_F(HostFixture, NewUnitJoinsTheProjectAndSavingAsksForItsName)
{
    m_ide->openFile(path("Project1.dpr"));
    auto unit = m_ide->newUnit();
    EXPECT_EQ(unit->GetFileName(), path("Unit3.pas"));
    EXPECT_TRUE(m_ide->activeProject()->holds(path("Unit3.pas")));

    auto prompts = std::make_shared<vcl::ScriptedPrompts>();
    prompts->expectSaveFile(QStringLiteral("^Save Unit3 As$"), {path("Tools.pas")});
    vcl::ScopedPrompts scoped(prompts);
    m_ide->mainWindow()->fileSave();
    EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join('\n').toStdString();
    EXPECT_TRUE(read("Tools.pas").startsWith(QStringLiteral("unit Tools;\r\n")));
    EXPECT_FALSE(QFile::exists(path("Unit3.pas")));
    EXPECT_TRUE(m_ide->activeProject()->holds(path("Tools.pas")));
    EXPECT_FALSE(m_ide->activeProject()->holds(path("Unit3.pas")));

    // The Project Manager's status bar shows the selected file's path.
    ProjectManagerForm* manager = m_ide->projectManager();
    ASSERT_TRUE(manager->select(path("Unit1.pas")));
    auto* status = qobject_cast<vcl::StatusBar*>(vcl::findComponentOfClass(manager, QStringLiteral("StatusBar")));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->SimplePanel());
    EXPECT_EQ(status->SimpleText(), path("Unit1.pas"));
}

TEST_F(HostFixture, ReadOnlyFileOpensReadOnlyAndItsBufferFollowsTheFileOnReload)
{
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path("Unit2.pas"), readable));
    m_ide->openFile(path("Unit2.pas"));
    auto buffer = m_ide->topBuffer();
    EditWindow* window = m_ide->editWindow();
    EditControl* control = window->control();
    window->show();
    QApplication::setActiveWindow(window);
    control->setFocus();
    ASSERT_EQ(buffer->GetFileName(), path("Unit2.pas"));
    EXPECT_TRUE(buffer->GetIsReadOnly());
    EXPECT_EQ(window->statusBar()->Panel(2)->Text(), QStringLiteral("Read only"));

    // A key reaches the control's window procedure and the key bindings
    // before the read-only buffer refuses it.
    QList<std::intptr_t> keysSeen;
    vcl::WindowProcedure& procedure = vcl::WindowProcedure::of(control);
    const auto kept = procedure.WindowProc.handler();
    procedure.WindowProc = [&](vcl::Message& message) {
        if (message.Msg == vcl::CN_KEYDOWN)
            keysSeen.append(message.WParam);
        kept(message);
    };
    bool bufferReadOnlyInBinding = false;
    auto binding = std::make_shared<CallbackBinding>(vcl::scCtrl | vcl::scShift | 'B',
                                                     [&](IOTAKeyContext& context, TShortCut, TKeyBindingResult&) {
                                                         bufferReadOnlyInBinding = context.GetEditBuffer()->GetIsReadOnly();
                                                     });
    auto keyboard = Supports<IOTAKeyboardServices>(BorlandIDEServices);
    const int bindingIndex = keyboard->AddKeyboardBinding(binding);
    QTest::keyClick(control, Qt::Key_X);
    QTest::keyClick(control, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(keysSeen.value(0), 'X');
    EXPECT_TRUE(bufferReadOnlyInBinding) << "the binding ran";
    EXPECT_EQ(buffer->text(), read("Unit2.pas"));
    EXPECT_FALSE(buffer->GetModified());

    // A hook that makes the buffer writable (a check-out) before passing the key on gets it typed.
    procedure.WindowProc = [&](vcl::Message& message) {
        if (message.Msg == vcl::CN_KEYDOWN)
            buffer->SetIsReadOnly(false);
        kept(message);
    };
    QTest::keyClick(control, Qt::Key_X);
    EXPECT_TRUE(buffer->plainText().startsWith(QStringLiteral("xunit Unit2;"))) << buffer->plainText().toStdString();
    procedure.WindowProc = kept;
    keyboard->RemoveKeyboardBinding(bindingIndex);

    // Reloading takes the file's attribute, both ways.
    buffer->SetIsReadOnly(true);
    ASSERT_TRUE(QFile::setPermissions(path("Unit2.pas"), readable | QFileDevice::WriteOwner));
    ASSERT_TRUE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_FALSE(buffer->GetIsReadOnly());
    EXPECT_EQ(window->statusBar()->Panel(2)->Text(), QStringLiteral("Insert"));
    ASSERT_TRUE(QFile::setPermissions(path("Unit2.pas"), readable));
    buffer->SetIsReadOnly(false);
    ASSERT_TRUE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_TRUE(buffer->GetIsReadOnly());
    EXPECT_EQ(window->statusBar()->Panel(2)->Text(), QStringLiteral("Read only"));
}

namespace {

struct LineBreakCase {
    const char* name;
    std::string file;   // as stored
    int secondLine;     // offset where the second line starts
    std::string edited; // after an "x" at the start, saved
};

} // namespace

TEST_F(HostFixture, EachFileKeepsItsOwnLineBreaks)
{
    const LineBreakCase cases[] = {
        {"crlf", "unit A;\r\nend.\r\n", 9, "xunit A;\r\nend.\r\n"},
        {"lf", "unit A;\nend.\n", 8, "xunit A;\nend.\n"},
        {"cr", "unit A;\rend.\r", 8, "xunit A;\rend.\r"},
        {"mixed", "unit A;\nbegin\r\nend.\r", 8, "xunit A;\nbegin\nend.\n"},
        {"nbsp", "unit A; {\xA0}\r\nend.", 13, "xunit A; {\xA0}\r\nend."},
    };
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const LineBreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = path(QStringLiteral("%1.pas").arg(QLatin1String(c.name))).toStdString();
        qvntest::writeFile(file, c.file);
        std::filesystem::last_write_time(file, old);
        const QString name = QString::fromStdString(file.string());
        m_ide->openFile(name);
        auto buffer = m_ide->topBuffer();
        ASSERT_EQ(buffer->GetFileName(), name);
        EXPECT_EQ(readerText(*buffer), vcl::fromAnsi(QByteArray::fromStdString(c.file))) << "the file's text as it is";
        EXPECT_EQ(buffer->GetTopView()->CharPosToPos({0, 2}), c.secondLine);
        EXPECT_EQ(buffer->GetTopView()->PosToCharPos(c.secondLine), (TOTACharPos{0, 2}));

        ASSERT_TRUE(m_ide->SaveFile(name));
        EXPECT_EQ(std::filesystem::last_write_time(file), old) << "an unedited file is not written";
        {
            auto writer = buffer->CreateUndoableWriter();
            writer->Insert(QStringLiteral("x"));
        }
        EXPECT_EQ(readerText(*buffer), vcl::fromAnsi(QByteArray::fromStdString(c.edited)));
        m_ide->editWindow()->undo();
        EXPECT_EQ(readerText(*buffer), vcl::fromAnsi(QByteArray::fromStdString(c.file))) << "undone";
        m_ide->editWindow()->redo();
        ASSERT_TRUE(m_ide->SaveFile(name));
        EXPECT_EQ(qvntest::readFile(file), c.edited);
    }

    // The buffer takes the line breaks of the file it reloads.
    const std::filesystem::path unit = path("Unit2.pas").toStdString();
    m_ide->openFile(path("Unit2.pas"));
    qvntest::writeFile(unit, "unit Unit2;\n\ninterface\n\nimplementation\n\nend.\n");
    ASSERT_TRUE(m_ide->ReloadFile(path("Unit2.pas")));
    EXPECT_EQ(readerText(*m_ide->topBuffer()), QStringLiteral("unit Unit2;\n\ninterface\n\nimplementation\n\nend.\n"));
    EXPECT_FALSE(m_ide->topBuffer()->GetModified());

    // A text form too.
    const std::filesystem::path form = path("Unit1.dfm").toStdString();
    qvntest::writeFile(form, "object Form1: TForm1\n  Left = 192\n  Top = 107\nend\n");
    m_ide->openFile(path("Unit1.pas"));
    auto formEditor = m_ide->moduleOfFile(path("Unit1.pas"))->form();
    formEditor->setProperty(QStringLiteral("Left"), QStringLiteral("5"));
    ASSERT_TRUE(m_ide->SaveFile(path("Unit1.pas")));
    EXPECT_EQ(qvntest::readFile(form), "object Form1: TForm1\n  Left = 5\n  Top = 107\nend\n");
}

TEST_F(HostFixture, UnchangedBuilderProjectFileIsNotWrittenAgain)
{
    write(QStringLiteral("Tool.bpr"), newBuilderProject(QStringLiteral("Tool"), {"Tool.cpp"}));
    write(QStringLiteral("Tool.cpp"), QStringLiteral("#include <vcl.h>\r\n"));
    const std::filesystem::path bpr = path("Tool.bpr").toStdString();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(bpr, old);
    ASSERT_TRUE(QFile::setPermissions(path("Tool.bpr"), QFileDevice::ReadOwner)); // checked in
    m_ide->openFile(path("Tool.bpr"));
    auto project = m_ide->activeProject();
    project->source()->setText(QStringLiteral("// changed\r\n"));
    EXPECT_NO_THROW(EXPECT_TRUE(m_ide->saveModule(project.get())));
    EXPECT_EQ(read("Tool.cpp"), QStringLiteral("// changed\r\n"));
    EXPECT_EQ(std::filesystem::last_write_time(bpr), old);

    // Save As writes it under the new name, over a file that is there.
    write(QStringLiteral("Other.bpr"), QStringLiteral("old"));
    ASSERT_TRUE(m_ide->saveModule(project.get(), path("Other.bpr")));
    EXPECT_TRUE(read("Other.bpr").contains(QStringLiteral("<OBJFILES"))) << read("Other.bpr").toStdString();
}

TEST_F(HostFixture, ShiftEnterBreaksTheLineInTheFilesStyle)
{
    qvntest::writeFile(path("Unit2.pas").toStdString(), "unit Unit2;\r\nend.\r\n");
    m_ide->openFile(path("Unit2.pas"));
    auto buffer = m_ide->topBuffer();
    EditControl* control = m_ide->editWindow()->control();
    buffer->setCursorPosition(4);
    QTest::keyClick(control, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(readerText(*buffer), QStringLiteral("unit\r\n Unit2;\r\nend.\r\n"));
    EXPECT_EQ(buffer->GetLinesInBuffer(), 4);
    EXPECT_EQ(buffer->GetTopView()->CharPosToPos({0, 3}), 15);

    buffer->SetIsReadOnly(true);
    QTest::keyClick(control, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(buffer->GetLinesInBuffer(), 4) << "a read-only buffer refuses it";
}

TEST_F(HostFixture, TypeLibrarySourceReloadsInPlaceAndClosesAlone)
{
    write(QStringLiteral("Project1.tlb"), QStringLiteral("MSFT"));
    write(QStringLiteral("Project1_TLB.pas"), QStringLiteral("unit Project1_TLB;\r\nend.\r\n"));
    m_ide->openFile(path("Project1.tlb"));
    auto library = moduleServices()->FindModule(path("Project1.tlb"));
    auto source = Supports<IOTASourceEditor>(library->GetModuleFileEditor(0));
    ASSERT_TRUE(source);

    write(QStringLiteral("Project1_TLB.pas"), QStringLiteral("unit Project1_TLB;\r\n// regenerated\r\nend.\r\n"));
    EXPECT_NO_THROW(EXPECT_TRUE(m_ide->ReloadFile(path("Project1_TLB.pas"))));
    EXPECT_EQ(readerText(*source), QStringLiteral("unit Project1_TLB;\r\n// regenerated\r\nend.\r\n"));
    EXPECT_EQ(moduleServices()->FindModule(path("Project1.tlb")), library);

    // Its page closes, by the IDE's CloseFile or the editor's Close Page; the library stays.
    m_ide->openFile(path("Project1_TLB.pas"));
    ASSERT_EQ(source->GetEditViewCount(), 1);
    EXPECT_TRUE(Supports<IOTAActionServices>(BorlandIDEServices)->CloseFile(path("Project1_TLB.pas")));
    EXPECT_EQ(source->GetEditViewCount(), 0);
    EXPECT_EQ(moduleServices()->FindModule(path("Project1.tlb")), library);
    m_ide->openFile(path("Project1_TLB.pas"));
    auto* closePage = qobject_cast<vcl::MenuItem*>(vcl::findComponent(m_ide->editWindow(), QStringLiteral("ClosePageItem")));
    ASSERT_NE(closePage, nullptr);
    closePage->Click();
    EXPECT_EQ(source->GetEditViewCount(), 0);
    EXPECT_EQ(moduleServices()->FindModule(path("Project1.tlb")), library);
}

TEST_F(HostFixture, ToolBarsKeepTheirPlaceAndVisibilityByNameAddinsBarsMadeLaterIncluded)
{
    // An add-in's bar, made as the add-ins make theirs: named and docked after it exists.
    auto makeLateBar = [](Ide& ide) {
        QWidget* main = vcl::Application::instance().MainForm();
        auto* bar = qobject_cast<vcl::ToolBar*>(vcl::newOfSameClass(ide.ToolBar(QStringLiteral("StandardToolBar")), main));
        bar->setObjectName(QStringLiteral("SourceSafeToolBar"));
        bar->SetParent(main);
        bar->setVisible(true);
        return bar;
    };
    MainWindow* main = m_ide->mainWindow();
    main->show();
    vcl::ToolBar* late = makeLateBar(*m_ide);
    QCoreApplication::processEvents();
    main->addToolBar(Qt::LeftToolBarArea, m_ide->ToolBar(QStringLiteral("ViewToolBar")));
    main->addToolBar(Qt::BottomToolBarArea, late);
    late->hide();
    main->close();
    m_ide->shutdown();
    m_ide.reset();

    m_ide = Ide::create(Profile::named(QStringLiteral("delphi")));
    main = m_ide->mainWindow();
    main->show();
    EXPECT_EQ(main->toolBarArea(m_ide->ToolBar(QStringLiteral("ViewToolBar"))), Qt::LeftToolBarArea);
    EXPECT_EQ(main->toolBarArea(m_ide->ToolBar(QStringLiteral("StandardToolBar"))), Qt::TopToolBarArea);
    late = makeLateBar(*m_ide);
    EXPECT_TRUE(late->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(main->toolBarArea(late), Qt::BottomToolBarArea);
    EXPECT_FALSE(late->isVisible());
    EXPECT_EQ(main->toolBarArea(m_ide->ToolBar(QStringLiteral("ViewToolBar"))), Qt::LeftToolBarArea);
}

TEST_F(HostFixture, EditorKeysAsTheIdeMapsThemAndTheControlSeesThemBeforeShortcuts)
{
    m_ide->mainWindow()->show(); // its actions' keys work while it shows
    m_ide->openFile(path("Unit2.pas"));
    auto buffer = m_ide->topBuffer();
    EditWindow* window = m_ide->editWindow();
    EditControl* control = window->control();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    control->setFocus();
    const QString original = buffer->plainText(); // "unit Unit2;\n\ninterface\n..."
    struct Case {
        const char* what;
        QList<QKeyCombination> keys;
        bool readOnly;
        QString startsWith;
    };
    const Case cases[] = {
        {"Ctrl+Y deletes the line", {Qt::CTRL | Qt::Key_Y}, false, QStringLiteral("\ninterface\n")},
        {"Ctrl+Y deletes nothing read-only", {Qt::CTRL | Qt::Key_Y}, true, original},
        {"Ctrl+K B types no B", {Qt::CTRL | Qt::Key_K, Qt::Key_B}, false, original},
        {"Ctrl+K Ctrl+B types no B either", {Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_B}, false, original},
        {"Ctrl+Q Y deletes to the line's end", {Qt::CTRL | Qt::Key_Q, Qt::Key_Y}, false, QStringLiteral("\n\ninterface")},
        {"after a two-key command letters are typed", {Qt::CTRL | Qt::Key_K, Qt::Key_B, Qt::Key_C}, false,
         QStringLiteral("cunit Unit2;")},
    };
    for (const Case& c : cases) {
        buffer->SetIsReadOnly(false);
        control->setPlainText(original);
        buffer->setCursorPosition(0);
        buffer->SetIsReadOnly(c.readOnly);
        for (QKeyCombination key : c.keys)
            QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
        EXPECT_TRUE(buffer->plainText().startsWith(c.startsWith)) << c.what << ": " << buffer->plainText().toStdString();
    }
    buffer->SetIsReadOnly(false);
    control->setPlainText(original);

    // The control's procedure sees Ctrl+S before File > Save does, and may keep it.
    vcl::WindowProcedure& procedure = vcl::WindowProcedure::of(control);
    const auto kept = procedure.WindowProc.handler();
    bool handled = true;
    procedure.WindowProc = [&](vcl::Message& message) {
        if (message.Msg == vcl::CN_KEYDOWN && message.WParam == 'S' && handled)
            return;
        kept(message);
    };
    control->insertPlainText(QStringLiteral("x"));
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(read("Unit2.pas").startsWith(QLatin1Char('x'))) << "the procedure kept the key";
    handled = false;
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(read("Unit2.pas").startsWith(QLatin1Char('x'))) << "passed on, the key saves";
    procedure.WindowProc = kept;

    // A key bound by an add-in wins over the IDE's action on it, while the binding lives.
    int bound = 0;
    auto keyboard = Supports<IOTAKeyboardServices>(BorlandIDEServices);
    const int binding = keyboard->AddKeyboardBinding(std::make_shared<CallbackBinding>(
        vcl::scCtrl | 'S', [&](IOTAKeyContext&, TShortCut, TKeyBindingResult&) { ++bound; }));
    control->insertPlainText(QStringLiteral("y"));
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(bound, 1);
    EXPECT_FALSE(read("Unit2.pas").startsWith(QStringLiteral("xy"))) << "the action did not save";
    keyboard->RemoveKeyboardBinding(binding);
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(bound, 1);
    EXPECT_TRUE(read("Unit2.pas").startsWith(QStringLiteral("xy"))) << "the action has its key back";
}

TEST_F(HostFixture, NewEditWindowsShowTheSameBuffersAndWhatOnlyOneShowedStaysOpenWhenItCloses)
{
    int bound = 0;
    auto keyboard = Supports<IOTAKeyboardServices>(BorlandIDEServices);
    const int binding = keyboard->AddKeyboardBinding(std::make_shared<CallbackBinding>(
        vcl::scCtrl | vcl::scShift | 'B', [&](IOTAKeyContext&, TShortCut, TKeyBindingResult&) { ++bound; }));
    QStringList activated;
    const int hook = vcl::addMessageHook([&](QWidget* window, vcl::Message& m) {
        if (m.Msg == vcl::WM_ACTIVATE && vcl::isClass(window, QStringLiteral("TEDITWINDOW")))
            activated << window->objectName();
    });
    m_ide->openFile(path("Unit1.pas"));
    EditWindow* first = m_ide->editWindow();
    auto unit1 = m_ide->topBuffer();
    ASSERT_TRUE(vcl::triggerIfEnabled(m_ide->GetActionList()->Find(QStringLiteral("ViewNewEditorCommand"))));
    EditWindow* second = m_ide->editWindow();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->objectName(), QStringLiteral("EditWindow_1"));
    EXPECT_EQ(second->topBuffer(), unit1) << "the new window shows the front file";
    second->show();
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    EXPECT_EQ(activated.value(activated.size() - 1), QStringLiteral("EditWindow_1"));

    // Typed in the second window, the text is the buffer's, also in the first.
    QTest::keyClick(second->windowHandle(), Qt::Key_Z);
    EXPECT_TRUE(unit1->plainText().startsWith(QLatin1Char('z')));
    EXPECT_TRUE(first->control()->toPlainText().startsWith(QLatin1Char('z')));
    QTest::keyClick(second->windowHandle(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bound, 1) << "the add-ins' keys work in the new window";

    // A file opened while the second window is in front opens there; closing
    // that window leaves it open in the first.
    m_ide->openFile(path("Unit2.pas"));
    auto unit2 = m_ide->topBuffer();
    EXPECT_EQ(second->topBuffer(), unit2);
    EXPECT_EQ(first->topBuffer(), unit1);
    QPointer<EditWindow> closed = second;
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(m_ide->editWindows(), QList<EditWindow*>{first});
    EXPECT_TRUE(first->buffers().contains(unit2));
    EXPECT_NE(unit2->GetTopView(), nullptr) << "still open in an editor";
    EXPECT_EQ(unit1->control(), first->control()) << "the first window's control serves the buffer again";
    unit1->setCursorPosition(1);
    EXPECT_EQ(first->control()->textCursor().position(), 1);
    vcl::removeMessageHook(hook);
    keyboard->RemoveKeyboardBinding(binding);
}
