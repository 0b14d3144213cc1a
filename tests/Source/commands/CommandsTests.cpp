// The commands as the menu runs them: context set, the command called, its
// dialog (from the form factory) worked through the modal runner with real
// clicks and keys. Admin works in his folder bound to $/Proj while Joe, in
// his own, checks in; what happened is read back with SS.EXE, as another
// program sees the database.
#include "ExecutorTest.h"
#include "SsProcess.h"
#include "TestSupport.h"

#include "host/Editors.h"
#include "host/Ide.h"
#include "IDEHelpers.h"
#include "QVNDelayedDispatcherImpl.h"
#include "QVNListView.h"
#include "QVNTypes.h"
#include "uEditHookComp.h"
#include "uFrmAdvancedCheckout.h"
#include "uFrmItemListViewAdd.h"
#include "uFrmItemListViewCheckIn.h"
#include "uFrmItemListViewComment.h"
#include "uFrmItemListViewSync.h"
#include "uFrmSyncOptions.h"
#include "uFrmTip.h"
#include "uQVNCommands.h"
#include "uQVNFactories.h"
#include "uQVNFactory.h"
#include "uQVNFilesCommands.h"
#include "uQVNProjectCommands.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "vcl/AnsiText.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace operationstest;

namespace {

// Counts what the commands ask of the editor hooks and the dispatcher.
class CountingDispatcher : public TQVNDelayedDispatcher {
public:
    void PostRefresh() override { ++posted; }
    int posted = 0;
};

class CountingHooks : public TQVNEditHookManager {
public:
    void SuspendAll() override { ++suspended; }
    int suspended = 0;
};

class Commands : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        vcl::setModalHandler(prompts().modalHandler());
        DelayedDispatcher = &dispatcher;
        EditHookManager = &hooks;
        files = QVNCommandsFactory->CreateFilesCommands();
    }
    void TearDown() override
    {
        files.reset();
        project.reset();
        DelayedDispatcher = nullptr;
        EditHookManager = nullptr;
        ExecutorTest::TearDown();
    }

    // Project1.dpr, already in $/Proj, lists the units a ... e and n.pas,
    // which is new here; the project is open in the IDE and bound.
    void bindProject()
    {
        setAdminWorkingFolder();
        QString uses;
        for (const char* unit : {"a", "b", "c", "d", "e", "n"})
            uses += QStringLiteral(",\r\n  %1 in '%1.pas'").arg(unit);
        const QString program = QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms%1;\r\n\r\nbegin\r\n"
                                               "  Application.Run;\r\nend.\r\n")
                                    .arg(uses);
        accesstest::addFile(ini, "$/Proj", "Project1.dpr", vcl::toAnsi(program).toStdString());
        item("Project1.dpr")->Get(local("Project1.dpr"), TQVNGetFlags());
        write(local("n.pas"), "unit n;\n");
        ide->openFile(local("Project1.dpr"));
        QVNFactory->CreateProject(local("Project1.dpr"), project);
        ASSERT_TRUE(project->IsControlled());
    }

    bool inSourceSafe(const QString& name) const
    {
        return sstest::contains(ss({"Dir", "$/Proj"}), name.toStdString());
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    static QString cell(TQVNListView& view, int row, int column)
    {
        return view.model()->data(view.model()->index(row, column)).toString();
    }
    // The captions of the rows the dialog has ticked, sorted.
    static QStringList tickedRows(TFrmItemListView& form)
    {
        TQVNListView& view = *form.lvFileList;
        QStringList rows;
        for (int index = 0; index < view.Count(); ++index)
            if (view.IsChecked(index))
                rows << cell(view, view.RowOfItem(index), 0);
        rows.sort();
        return rows;
    }
    static QStringList allRows(TFrmItemListView& form)
    {
        QStringList rows;
        for (int row = 0; row < form.lvFileList->Count(); ++row)
            rows << cell(*form.lvFileList, row, 0);
        rows.sort();
        return rows;
    }

    // Expects the dialog titled Title; Work gets it as the command made it
    // and presses its buttons.
    template <class Form>
    void expectDialog(const QString& title, std::function<void(Form&)> work)
    {
        prompts().expectForm(exactly(title), [work](QDialog* dialog) {
            auto* form = qobject_cast<Form*>(dialog);
            EXPECT_NE(form, nullptr) << "the dialog's class";
            if (form)
                work(*form);
            return dialog->result();
        });
    }
    void expectNoPromptsLeft()
    {
        EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
    }
    // The command ran its whole frame: the hooks suspended before, one
    // refresh after, the context cleared.
    void expectFrameRun()
    {
        EXPECT_EQ(hooks.suspended, 1);
        EXPECT_EQ(dispatcher.posted, 1);
        EXPECT_THROW(files->CheckOutCurrentFile(true), EQVNException) << "the current item was cleared";
    }

    CountingDispatcher dispatcher;
    CountingHooks hooks;
    std::unique_ptr<TQVNFilesCommands> files;
    std::shared_ptr<IQVNProject> project;
};

} // namespace

// Check Out of the current file: the comment dialog with the check-out
// options, only that file ticked; OK checks it out to Admin.
TEST_F(Commands, CheckOutOfTheCurrentFile)
{
    bindProject();
    expectDialog<TFrmItemListViewComment>("Check Out", [](TFrmItemListViewComment& form) {
        EXPECT_EQ(tickedRows(form), QStringList{"a.pas"});
        click(form.btnAdvanced);
        EXPECT_NE(qobject_cast<TFrmAdvancedCheckout*>(form.AdvancedFrame()), nullptr);
        click(form.btnOK);
    });
    files->SetProject(project);
    files->SetCurrentItem(item("a.pas"));
    files->CheckOutCurrentFile(true);

    expectNoPromptsLeft();
    EXPECT_TRUE(checkedOutBy("a.pas", "Admin"));
    EXPECT_TRUE(IsWriteable(local("a.pas")));
    EXPECT_FALSE(checkedOutBy("b.pas", "Admin"));
    expectFrameRun();
}

// Check In with a comment typed into the dialog: the version and its
// comment are in the file's history, and the file is released.
TEST_F(Commands, CheckInWithAComment)
{
    bindProject();
    checkOut("a.pas");
    write(local("a.pas"), "unit a; { fixed }\n");
    expectDialog<TFrmItemListViewCheckin>("Check In", [](TFrmItemListViewCheckin& form) {
        EXPECT_EQ(form.AdvancedFrame(), nullptr);
        EXPECT_EQ(tickedRows(form), QStringList{"a.pas"});
        form.mmComment->setFocus();
        QTest::keyClicks(form.mmComment, "Fixed the loop");
        click(form.btnOK);
    });
    files->SetProject(project);
    files->SetCurrentItem(item("a.pas"));
    files->CheckInCurrentFile(true);

    expectNoPromptsLeft();
    const std::string history = ss({"History", "$/Proj/a.pas"});
    EXPECT_TRUE(sstest::contains(history, "Version 2")) << history;
    EXPECT_TRUE(sstest::contains(history, "Fixed the loop")) << history;
    EXPECT_FALSE(checkedOutBy("a.pas", "Admin"));
    EXPECT_EQ(stored("a.pas"), "unit a; { fixed }\n");
    expectFrameRun();
}

// The other current-file commands, each through its own dialog and OK.
TEST_F(Commands, GetUndoAddAndRemoveOfTheCurrentFile)
{
    bindProject();
    struct Case {
        const char* title;
        const char* file;
        const char* question; // asked after OK, answered Yes
        std::function<void()> prepare;
        void (TQVNFilesCommands::*command)(bool);
        std::function<void()> check;
    };
    const Case cases[] = {
        {"Get Latest Version", "b.pas", nullptr, [this] { joeChecksIn("b.pas", "unit b; { Joe's }\n"); },
         &TQVNFilesCommands::GetCurrentFile, [this] { EXPECT_EQ(read(local("b.pas")), "unit b; { Joe's }\n"); }},
        {"Undo Check Out", "c.pas", ".*/c\\.pas has changed\\. Undo check out and lose changes\\?$",
         [this] {
             checkOut("c.pas");
             write(local("c.pas"), "unit c; { abandoned }\n");
         },
         &TQVNFilesCommands::UndoCheckOutCurrentFile,
         [this] {
             EXPECT_FALSE(checkedOutBy("c.pas", "Admin"));
             EXPECT_EQ(read(local("c.pas")), "unit c.pas;\n");
         }},
        {"Add Files to SourceSafe", "n.pas", nullptr, [] {}, &TQVNFilesCommands::AddCurrentFile,
         [this] { EXPECT_TRUE(inSourceSafe("n.pas")); }},
        {"Remove Files from SourceSafe", "d.pas", nullptr, [] {}, &TQVNFilesCommands::RemoveCurrentFile,
         [this] { EXPECT_FALSE(inSourceSafe("d.pas")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.prepare();
        const QString file = QString::fromLatin1(c.file);
        expectDialog<TFrmItemListView>(QString::fromLatin1(c.title), [file](TFrmItemListView& form) {
            EXPECT_EQ(tickedRows(form), QStringList{file});
            click(form.btnOK);
        });
        if (c.question)
            prompts().expectMessageBox(QString::fromLatin1(c.question), vcl::IDYES);
        files->SetProject(project);
        files->SetCurrentItem(item(file));
        (files.get()->*c.command)(true);
        expectNoPromptsLeft();
        c.check();
    }
}

// Which rows the Get dialog starts with ticked: the dialog's own default,
// all rows, or only the current item.
TEST_F(Commands, SelectModesTickTheirRows)
{
    bindProject();
    const QStringList everything{"Project1.dpr", "a.pas", "b.pas", "c.pas", "d.pas", "e.pas"};
    struct Case {
        const char* name;
        std::function<void(TQVNFilesCommands&)> select;
        QStringList ticked;
    };
    const Case cases[] = {
        {"mode 0: the dialog's default", [](TQVNFilesCommands& c) { c.SetSelectMode(TQVNFilesCommands::smDefault); },
         {}},
        {"mode 2: all rows", [](TQVNFilesCommands& c) { c.SetSelectMode(TQVNFilesCommands::smAll); }, everything},
        {"the current item", [this](TQVNFilesCommands& c) { c.SetCurrentItem(item("c.pas")); }, {"c.pas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDialog<TFrmItemListView>("Get Latest Version", [&](TFrmItemListView& form) {
            EXPECT_EQ(allRows(form), everything);
            EXPECT_EQ(tickedRows(form), c.ticked);
            click(form.btnCancel);
        });
        files->SetProject(project);
        c.select(*files);
        files->GetAllFiles(true);
        expectNoPromptsLeft();
    }
}

// The project's files without a dialog: every one checked out at once.
TEST_F(Commands, CheckOutOfAllFilesWithoutADialog)
{
    bindProject();
    files->SetProject(project);
    files->SetSelectMode(TQVNFilesCommands::smDefault);
    files->CheckOutAllFiles(false);
    for (const char* name : {"a.pas", "b.pas", "c.pas", "d.pas", "e.pas", "Project1.dpr"})
        EXPECT_TRUE(checkedOutBy(QString::fromLatin1(name), "Admin")) << name;
    EXPECT_TRUE(prompts().shownPrompts().isEmpty());
}

// Adding the project's files from the project commands: the add dialog
// lists the file that is new here, ticked; OK adds it.
TEST_F(Commands, AddProjectFilesAddsTheNewFile)
{
    bindProject();
    expectDialog<TFrmItemListViewAdd>("Add Files to SourceSafe", [](TFrmItemListViewAdd& form) {
        EXPECT_EQ(allRows(form), QStringList{"n.pas"});
        EXPECT_EQ(tickedRows(form), QStringList{"n.pas"});
        click(form.btnOK);
    });
    QVNCommandsFactory->CreateProjectCommands()->AddProjectFiles(project);
    expectNoPromptsLeft();
    EXPECT_TRUE(inSourceSafe("n.pas"));
}

// Synchronize: the options first, then the synchronize dialog titled with
// the project's name, every row ticked; OK runs each file's action.
// Cancelled options end the command without a word.
TEST_F(Commands, SynchronizeThroughTheOptionsAndTheDialog)
{
    bindProject();
    checkOut("a.pas");
    write(local("a.pas"), "unit a; { mine }\n");
    joeChecksIn("b.pas", "unit b; { Joe's }\n");

    prompts().expectForm("^Synchronization Options$", [](QDialog* form) {
        click(static_cast<TFrmSyncOptions*>(form)->btnCancel);
        return form->result();
    });
    files->SetProject(project);
    EXPECT_THROW(files->Synchronize(), EAbort);
    expectNoPromptsLeft();
    EXPECT_EQ(prompts().shownPrompts().size(), 1);

    prompts().expectForm("^Synchronization Options$", [](QDialog* form) {
        click(static_cast<TFrmSyncOptions*>(form)->btnOK);
        return form->result();
    });
    expectDialog<TFrmItemListViewSync>("Synchronize Project1", [](TFrmItemListViewSync& form) {
        EXPECT_EQ(tickedRows(form), (QStringList{"a.pas", "b.pas", "n.pas"}));
        click(form.btnOK);
    });
    files->SetProject(project);
    files->Synchronize();

    expectNoPromptsLeft();
    EXPECT_TRUE(sstest::contains(ss({"History", "$/Proj/a.pas"}), "Version 2"));
    EXPECT_EQ(read(local("b.pas")), "unit b; { Joe's }\n");
    EXPECT_TRUE(inSourceSafe("n.pas"));
    EXPECT_EQ(dispatcher.posted, 2) << "a refresh after each command, the cancelled one too";
}

// Commands whose windows are not part of the add-in yet say so plainly.
TEST_F(Commands, CommandsWithoutTheirWindowSayTheyAreNotAvailableYet)
{
    bindProject();
    const auto projects = QVNCommandsFactory->CreateProjectCommands();
    const auto general = QVNCommandsFactory->CreateCommands();
    QString chosen = "stale";
    const QList<QPair<QString, std::function<void()>>> cases = {
        {"Adding a project to SourceSafe", [&] { projects->AddProject(project); }},
        {"Connecting a project to SourceSafe", [&] { projects->ConnectProject(project); }},
        {"Share", [&] { projects->Share(project); }},
        {"Opening a project from SourceSafe", [&] { projects->OpenFromSourceSafe(chosen); }},
        {"Project Explorer", [&] { projects->Explorer(project); }},
        {"Options", [&] { general->Options(); }},
        {"About", [&] { general->ShowAbout(); }},
        {"Help Contents", [&] { general->HelpContents(); }},
        {"Show History",
         [&] {
             files->SetCurrentItem(item("a.pas"));
             files->ShowFileHistory();
         }},
        {"Show History",
         [&] {
             files->SetProject(project);
             files->ShowProjectHistory(true);
         }},
    };
    for (const auto& [caption, run] : cases) {
        SCOPED_TRACE(caption.toStdString());
        const auto before = prompts().shownPrompts().size();
        prompts().expectMessageBox(exactly(caption + " is not available yet."), vcl::IDOK);
        run();
        expectNoPromptsLeft();
        ASSERT_EQ(prompts().shownPrompts().size(), before + 1);
        EXPECT_EQ(prompts().shownPrompts().last().flags & vcl::MB_ICONMASK, vcl::MB_ICONINFORMATION);
    }
    EXPECT_TRUE(chosen.isEmpty());
}

// History of a file SourceSafe does not hold: nothing to show.
TEST_F(Commands, HistoryWithNothingToShow)
{
    write(local("n.pas"), "unit n;\n");
    prompts().expectMessageBox(exactly("Nothing was found for this command!"), vcl::IDOK);
    files->SetCurrentItem(item("n.pas"));
    files->ShowFileHistory();
    expectNoPromptsLeft();
    EXPECT_EQ(prompts().shownPrompts().last().flags & vcl::MB_ICONMASK, vcl::MB_ICONWARNING);
}

// A command that lacks what it works on says what is missing; nothing is
// shown, the context is cleared and the next command works.
TEST_F(Commands, CommandsWithoutWhatTheyNeedSaySo)
{
    bindProject();
    write(QDir::tempPath() + "/elsewhere.pas", "unit elsewhere;\n");
    std::shared_ptr<IQVNItem> outside;
    ItemsManager->GetFileItem(QDir::tempPath() + "/elsewhere.pas", outside);
    std::shared_ptr<IQVNProject> unbound;
    write(QDir::tempPath() + "/Loose.dpr", "program Loose;\r\nbegin\r\nend.\r\n");
    QVNFactory->CreateProject(QDir::tempPath() + "/Loose.dpr", unbound);
    struct Case {
        const char* name;
        std::function<void()> run;
        QString message;
    };
    const Case cases[] = {
        {"no project", [&] { files->GetAllFiles(true); }, "Get Latest Version needs an open project."},
        {"no project to synchronize", [&] { files->Synchronize(); }, "Synchronize needs an open project."},
        {"no current file", [&] { files->CheckInCurrentFile(true); }, "Check In needs a current file."},
        {"no current file for a keyword", [&] { files->InsertKeyword("Author"); },
         "Inserting a keyword needs a current file."},
        {"a file outside every mapping",
         [&] {
             files->SetCurrentItem(outside);
             files->CheckOutCurrentFile(true);
         },
         QDir::tempPath() + "/elsewhere.pas is not in a folder that is bound to a SourceSafe project."},
        {"an unbound project",
         [&] {
             files->SetProject(unbound);
             files->CheckInChangedFiles(true);
         },
         "Project Loose is not under SourceSafe control."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no message";
        } catch (const EQVNException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_TRUE(prompts().shownPrompts().isEmpty());
    EXPECT_FALSE(TQVNFilesCommands::Running());

    expectDialog<TFrmItemListViewComment>("Check Out", [](TFrmItemListViewComment& form) { click(form.btnOK); });
    files->SetCurrentItem(item("a.pas"));
    files->CheckOutCurrentFile(true);
    EXPECT_TRUE(checkedOutBy("a.pas", "Admin"));
}

// A database whose log-on was cancelled is offline: the command stops
// without a message of its own. One whose folder vanished since start-up
// fails the file in the execute log, and nothing breaks.
TEST_F(Commands, OfflineAndVanishedDatabases)
{
    const QString otherIni = accesstest::createDatabase("offline");
    accesstest::addFile(otherIni, "$/Proj", "a.pas", "unit a;\n");
    QVNRegFactory->CreateRegUser()->SetUserName(otherIni, "Joe");
    const QString folder = accesstest::q(qvntest::makeDir("offline-admin/proj").string());
    ItemsManager->SetFolderMapping(folder, otherIni, "$/Proj");
    write(folder + "/a.pas", "unit a;\n");
    std::shared_ptr<IQVNItem> offline;
    ItemsManager->GetFileItem(folder + "/a.pas", offline);
    {
        vcl::ScopedModalHandler logOn(accesstest::answerForms({{"SourceSafe Logon", {}, "btnCancel", {}}}));
        files->SetCurrentItem(offline);
        EXPECT_THROW(files->CheckOutCurrentFile(true), EAbort);
    }
    EXPECT_TRUE(prompts().shownPrompts().isEmpty());

    const auto b = item("b.pas");
    ASSERT_TRUE(b->Exists());
    QDir(QFileInfo(ini).absolutePath()).removeRecursively();
    files->SetCurrentItem(b);
    expectDialog<TFrmItemListViewComment>("Check Out", [](TFrmItemListViewComment& form) { click(form.btnOK); });
    prompts().expectForm("^Execution Log$", [](QDialog* log) {
        EXPECT_TRUE(static_cast<TFrmExecuteLog*>(log)->mmLog->toPlainText().contains("b.pas"));
        return vcl::mrOk;
    });
    files->CheckOutCurrentFile(true);
    expectNoPromptsLeft();
    EXPECT_FALSE(TQVNFilesCommands::Running());
}

// While a command's dialog is open, no files command starts inside it, from
// this object or another; after it, the next one runs.
TEST_F(Commands, ARunningCommandIsNotEnteredAgain)
{
    bindProject();
    const auto other = QVNCommandsFactory->CreateFilesCommands();
    expectDialog<TFrmItemListViewComment>("Check Out", [&](TFrmItemListViewComment& form) {
        EXPECT_TRUE(TQVNFilesCommands::Running());
        files->SetCurrentItem(item("b.pas"));
        files->CheckOutCurrentFile(true);
        other->SetProject(project);
        other->GetAllFiles(true);
        EXPECT_FALSE(other->SynchronizeOnClose());
        click(form.btnOK);
    });
    files->SetProject(project);
    files->SetCurrentItem(item("a.pas"));
    files->CheckOutCurrentFile(true);

    expectNoPromptsLeft();
    EXPECT_EQ(prompts().shownPrompts().size(), 1) << "only the first dialog was shown";
    EXPECT_TRUE(checkedOutBy("a.pas", "Admin"));
    EXPECT_FALSE(checkedOutBy("b.pas", "Admin"));
    EXPECT_FALSE(TQVNFilesCommands::Running());
}

namespace {

// A program that writes its arguments, one a line, to a file beside it.
QString fakeProgram(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path + ".args";
}

// What the program wrote, once it has run.
QStringList argumentsWritten(const QString& argsFile)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(argsFile) && timer.elapsed() < 10000)
        QTest::qWait(20);
    QTest::qWait(50);
    QFile file(argsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {"<not run>"};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The keyword goes into the editor at the caret; before that, the tip that
// expansion seems off for .pas files, whose button starts the administrator
// on the database; ticked "Don't show", it does not come again.
TEST_F(Commands, KeywordInsertionWithItsTipOncePerExtension)
{
    const QString dbFolder = QFileInfo(ini).absolutePath();
    const QString adminArgs = fakeProgram(dbFolder + "/Win32/ssadmin.exe");
    ide->openFile(local("a.pas"));
    const auto buffer = std::dynamic_pointer_cast<host::SourceBuffer>(TIDEHelper::FindEditor(local("a.pas")));
    ASSERT_TRUE(buffer);
    buffer->GetTopView()->SetCursorPos({1, 1});
    prompts().expectForm(exactly("Information: Keyword Expansion"), [](QDialog* dialog) {
        auto* tip = qobject_cast<TFrmTip*>(dialog);
        EXPECT_TRUE(tip->lblTip->text().contains("Please make sure you add *.pas to the 'Expand Keywords' option"));
        EXPECT_EQ(tip->lblAdvanced->text(), "Administrator...");
        click(tip->chkbDontShow);
        click(tip->lblAdvanced);
        return dialog->result();
    });
    files->SetCurrentItem(item("a.pas"));
    files->InsertKeyword("Author");
    expectNoPromptsLeft();
    EXPECT_EQ(argumentsWritten(adminArgs), QStringList{"-s" + dbFolder});

    files->SetCurrentItem(item("a.pas"));
    files->InsertKeyword("Revision");
    EXPECT_EQ(prompts().shownPrompts().size(), 1) << "the tip comes once";
    const QString text = buffer->text();
    EXPECT_TRUE(text.contains("$Author: $")) << text.toStdString();
    EXPECT_TRUE(text.contains("$Revision: $")) << text.toStdString();
}

// With .pas among the database's keyword masks there is no tip.
TEST_F(Commands, NoKeywordTipWhenTheDatabaseExpandsTheType)
{
    setIniOption("Keyword_Masks", "*.txt, *.PAS");
    ide->openFile(local("a.pas"));
    files->SetCurrentItem(item("a.pas"));
    files->InsertKeyword("Author");
    EXPECT_TRUE(prompts().shownPrompts().isEmpty());
    const QString text =
        std::dynamic_pointer_cast<host::SourceBuffer>(TIDEHelper::FindEditor(local("a.pas")))->text();
    EXPECT_TRUE(text.contains("$Author: $")) << text.toStdString();
}

// SourceSafe Explorer starts from SourceSafe's program folder on the bound
// project's database and project, each one argument; missing, it says so.
TEST_F(Commands, SourceSafeExplorerStartsOnTheBoundProject)
{
    bindProject();
    const auto general = QVNCommandsFactory->CreateCommands();
    const QString programs = accesstest::q(qvntest::makeDir("vss programs/win32").string());
    QFile server(programs + "/SSSCC.DLL"); // where SourceSafe's registration says its programs are
    EXPECT_TRUE(server.open(QIODevice::WriteOnly));
    server.close();
    QVNRegFactory->CreateRegVSS()->SetProgramFolder(programs);
    try {
        general->RunSourceSafeExplorer(project);
        ADD_FAILURE() << "no message";
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), "SourceSafe Explorer is not installed: " + programs + "/SSEXP.EXE was not found.");
    }

    const QString explorerArgs = fakeProgram(programs + "/SSEXP.EXE");
    general->RunSourceSafeExplorer(project);
    EXPECT_EQ(argumentsWritten(explorerArgs),
              (QStringList{"-s" + QFileInfo(ini).absolutePath(), "-p$/Proj"}));

    // Blanks in the folder and the project stay inside their argument.
    const QString spacedIni = accesstest::createDatabase("data base");
    accesstest::addFile(spacedIni, "$/My Proj", "Spaced.dpr", "program Spaced;\r\nbegin\r\nend.\r\n");
    const QString spacedFolder = accesstest::q(qvntest::makeDir("spaced-admin/proj").string());
    ItemsManager->SetFolderMapping(spacedFolder, spacedIni, "$/My Proj");
    QVNRegFactory->CreateRegUser()->SetUserName(spacedIni, "Admin");
    write(spacedFolder + "/Spaced.dpr", "program Spaced;\r\nbegin\r\nend.\r\n");
    std::shared_ptr<IQVNProject> spaced;
    QVNFactory->CreateProject(spacedFolder + "/Spaced.dpr", spaced);
    ASSERT_TRUE(spaced->IsControlled());
    QFile::remove(explorerArgs);
    general->RunSourceSafeExplorer(spaced);
    EXPECT_EQ(argumentsWritten(explorerArgs),
              (QStringList{"-s" + QFileInfo(spacedIni).absolutePath(), "-p$/My Proj"}));
    EXPECT_TRUE(prompts().shownPrompts().isEmpty());
}
