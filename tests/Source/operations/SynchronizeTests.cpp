// Synchronizing a bound project with SourceSafe while Joe works in his own
// folder: what each builder lists (the command with its options, on opening
// and on closing the project) and what its executor then does to each file,
// without a window, as the commands run them.
#include "ExecutorTest.h"

#include "vcl/AnsiText.h"
#include "win/Files.h"
#include "IDEHelpers.h"
#include "QVNFileListBuilder.h"
#include "uQVNExecuteFactory.h"
#include "uQVNExecuteGetCheckOut.h"
#include "uQVNFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNSynchronize.h"
#include "uQVNUtils.h"
#include "WatchedItem.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace operationstest;

namespace {

class Synchronize : public ExecutorTest {
protected:
    // A day's work. Admin: a.pas checked out and changed, c.pas writeable
    // and changed without a check-out, d.pas's copy gone, n.pas new. Joe:
    // a new version of b.pas, e.pas deleted from SourceSafe. The project
    // file lists every unit and is itself new; e.pas is open in the IDE.
    void TearDown() override
    {
        project.reset();
        ExecutorTest::TearDown();
    }

    void workday()
    {
        setAdminWorkingFolder();
        checkOut("a.pas");
        write(local("a.pas"), "unit a; { mine }\n");
        joeChecksIn("b.pas", "unit b; { Joe's }\n");
        write(local("c.pas"), "unit c; { mine }\n");
        QFile::remove(local("d.pas"));
        joe()->setDeleted(vssItem(*joe(), "e.pas"), true);
        write(local("n.pas"), "unit n;\n");
        QString uses;
        for (const char* unit : {"a", "b", "c", "d", "e", "n"})
            uses += QStringLiteral(",\r\n  %1 in '%1.pas'").arg(unit);
        EXPECT_TRUE(vcl::writeAnsiFile(local("Project1.dpr"),
                                       QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms%1;\r\n\r\nbegin\r\n"
                                                      "  Application.Run;\r\nend.\r\n")
                                           .arg(uses)));
        ide->openFile(local("Project1.dpr"));
        ide->openFile(local("e.pas"));
        QVNFactory->CreateProject(local("Project1.dpr"), project);
        ASSERT_TRUE(project->IsControlled());
    }

    // Builds as the commands do; the names listed, relative to Admin's folder.
    QStringList build(TQVNFileListBuilder& builder, TQVNExecute* exec, TQVNItemList& list)
    {
        builder.SetContext(project, nullptr);
        builder.SetExecute(exec);
        builder.Build(list);
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Items(i)->GetLocalFileName().mid(adminFolder.size() + 1);
        names.sort();
        return names;
    }

    QString text(const QString& name) const { return read(local(name)); }
    TQVNCheckOutState state(const QString& name) { return item(name)->GetCheckOutState(); }

    std::shared_ptr<IQVNProject> project;
};

// A Get whose copy turns writeable under it: another program wrote the file
// after the synchronize chose to fetch it.
class TGetOverWrittenCopy : public TQVNExecuteGet {
public:
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override
    {
        MakeWriteable(Item->GetLocalFileName());
        TQVNExecuteGet::ExecuteItem(Item, Comment, Flags);
    }
};

class CopiesWrittenMeanwhile : public TQVNExecuteFactory {
public:
    std::unique_ptr<TQVNExecute> CreateGet() override { return std::make_unique<TGetOverWrittenCopy>(); }
};

} // namespace

// Every kind of difference looked for: each file gets the one operation its
// state calls for. The changed check-out is checked in; Joe's newer b.pas and
// the missing d.pas (checked out, its copy lost) are fetched; the writeable c.pas is checked out with its
// text kept; e.pas, deleted by Joe, goes from the disk and from the project;
// what is new here is added.
TEST_F(Synchronize, EachFileGetsTheOperationItsStateCallsFor)
{
    workday();
    // A check-out whose copy is gone is fetched again, not checked in.
    QFile::remove(local("d.pas"));
    checkOut("d.pas");
    QFile::remove(local("d.pas"));
    const auto builder = QVNFileListBuilderFactory->CreateSynchronize();
    builder->SetOptions(true, true, true, true);
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    TQVNItemList list;
    ASSERT_EQ(build(*builder, exec.get(), list),
              QStringList({"Project1.dpr", "a.pas", "b.pas", "c.pas", "d.pas", "e.pas", "n.pas"}));

    run(*exec, list, QStringLiteral("synchronized"));

    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    EXPECT_EQ(done.size(), 7);
    EXPECT_EQ(stored("a.pas"), "unit a; { mine }\n");
    EXPECT_EQ(state("a.pas"), cosNotCheckedOut);
    EXPECT_EQ(text("b.pas"), "unit b; { Joe's }\n");
    EXPECT_TRUE(IsReadOnly(local("b.pas")));
    EXPECT_EQ(text("c.pas"), "unit c; { mine }\n") << "the local text stays";
    EXPECT_EQ(state("c.pas"), cosCheckedOutByMe);
    EXPECT_EQ(stored("c.pas"), "unit c.pas;\n");
    EXPECT_EQ(text("d.pas"), "unit d.pas;\n");
    EXPECT_EQ(state("d.pas"), cosCheckedOutByMe);
    EXPECT_FALSE(QFile::exists(local("e.pas")));
    EXPECT_EQ(TIDEHelper::GetModuleOwnerCount(TIDEHelper::FindModule(local("e.pas"))), 0);
    EXPECT_EQ(stored("n.pas"), "unit n;\n");
    EXPECT_TRUE(item("Project1.dpr")->Exists());
}

// Looking only for files missing here: the list is empty once every file is
// here; with d.pas gone, only d.pas is listed and fetched, and the other
// files stay exactly as they were.
TEST_F(Synchronize, OnlyMissingFilesWhenThatIsAllTheOptionsAskFor)
{
    workday();
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    const auto builder = QVNFileListBuilderFactory->CreateSynchronize();
    builder->SetOptions(true, false, false, false);
    TQVNItemList list;
    ASSERT_EQ(build(*builder, exec.get(), list), QStringList({"d.pas"}));
    run(*exec, list);
    EXPECT_EQ(text("d.pas"), "unit d.pas;\n");
    EXPECT_EQ(text("b.pas"), "unit b.pas;\n");
    EXPECT_EQ(state("a.pas"), cosCheckedOutByMe);

    const auto again = QVNFileListBuilderFactory->CreateSynchronize();
    again->SetOptions(true, false, false, false);
    TQVNItemList none;
    EXPECT_EQ(build(*again, exec.get(), none), QStringList());
}

// On closing the project: what is checked out to Admin is checked in, also
// when unchanged; new files are added; a file Joe deleted goes. A check-out
// whose copy is gone is one line of the log. Joe's newer b.pas is not the
// closing's business.
TEST_F(Synchronize, OnCloseChecksInAddsAndDeletes)
{
    workday();
    write(local("c.pas"), "unit c.pas;\n");
    TQVNCheckoutFlags keepLocal;
    keepLocal.GetLocalCopy = false;
    item("c.pas")->CheckOut(local("c.pas"), QString(), keepLocal);
    item("d.pas")->CheckOut(local("d.pas"), QString(), keepLocal);
    const auto exec = QVNExecuteFactory->CreateSyncClose();
    const auto builder = QVNFileListBuilderFactory->CreateSyncClose();
    TQVNItemList list;
    ASSERT_EQ(build(*builder, exec.get(), list),
              QStringList({"Project1.dpr", "a.pas", "c.pas", "d.pas", "e.pas", "n.pas"}));

    run(*exec, list, QStringLiteral("closing"));

    EXPECT_EQ(logs, QList<QStringList>({{"d.pas - File " + local("d.pas") + " not found"}}))
        << "a check-out whose copy is gone cannot be checked in; the rest goes on";
    EXPECT_EQ(state("d.pas"), cosCheckedOutByMe);
    EXPECT_EQ(stored("a.pas"), "unit a; { mine }\n");
    EXPECT_EQ(state("a.pas"), cosNotCheckedOut);
    EXPECT_EQ(state("c.pas"), cosNotCheckedOut) << "an unchanged check-out is checked in too";
    EXPECT_FALSE(QFile::exists(local("e.pas")));
    EXPECT_EQ(stored("n.pas"), "unit n;\n");
    EXPECT_EQ(text("b.pas"), "unit b.pas;\n");
}

// On opening the project: the Get executor fetches what is missing or out of
// date, and a writeable copy only after its question (No keeps it). The file
// checked out to Admin is never listed, though it differs.
TEST_F(Synchronize, OnOpenFetchesWhatIsMissingOrOutOfDate)
{
    workday();
    const auto exec = QVNExecuteFactory->CreateGet();
    const auto builder = QVNFileListBuilderFactory->CreateSyncOpen();
    TQVNItemList list;
    ASSERT_EQ(build(*builder, exec.get(), list), QStringList({"b.pas", "c.pas", "d.pas"}));
    prompts().expectMessageDialog(exactly(local("c.pas") + " is writeable, replace?"), vcl::mrNo);

    run(*exec, list);

    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    EXPECT_EQ(text("b.pas"), "unit b; { Joe's }\n");
    EXPECT_EQ(text("c.pas"), "unit c; { mine }\n");
    EXPECT_EQ(text("d.pas"), "unit d.pas;\n");
    EXPECT_EQ(text("a.pas"), "unit a; { mine }\n");
    EXPECT_EQ(state("a.pas"), cosCheckedOutByMe);
}

// The synchronize's own steps keep the single operations' memory: Yes to All
// or No to All to the writeable-file question lasts one run (the next run of
// the same executor asks again), the folder question's answer for all lasts
// as long as the executor.
TEST_F(Synchronize, AnswersForAllLastOneRunTheFolderAnswerTheExecutorsLife)
{
    using namespace vcl;
    accesstest::addFile(ini, "$/Proj/sub", "x.pas", "unit x;\n");
    accesstest::addFile(ini, "$/Proj/other", "z.pas", "unit z;\n");
    setAdminWorkingFolder();
    CopiesWrittenMeanwhile factory;
    TQVNExecuteFactory* const previous = QVNExecuteFactory;
    QVNExecuteFactory = &factory;
    const auto restore = qScopeGuard([previous] { QVNExecuteFactory = previous; });
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    exec->Flags().ReplaceWriteable = 0;
    // Read-only copies holding the user's text: the synchronize fetches them.
    const auto mine = [this](const QString& name) {
        write(local(name), "unit " + name + "; { mine }\n");
        win::setReadOnly(local(name), true);
    };
    struct Run {
        const char* label;
        QString spec;      // a file whose folder is missing here
        QString folder;    // asked about, or empty when not asked
        int replaceAnswer; // to the question about b.pas
        bool replaced;     // b.pas and c.pas
    } runs[] = {
        {"first run", "$/Proj/sub/x.pas", adminFolder + "/sub", mrYesToAll, true},
        {"second run", "$/Proj/other/z.pas", QString(), mrNoToAll, false},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.label);
        mine("b.pas");
        mine("c.pas");
        prompts().expectMessageDialog(exactly(local("b.pas") + " is writeable, replace?"), r.replaceAnswer);
        if (!r.folder.isEmpty())
            prompts().expectMessageDialog(exactly("Folder " + r.folder + " not found, create?"), mrYesToAll);
        TQVNItemList list = items({"b.pas", "c.pas"});
        list.Add(itemOf(r.spec));
        run(*exec, list);
        EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
        EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
        for (const QString name : {"b.pas", "c.pas"})
            EXPECT_EQ(text(name), r.replaced ? "unit " + name + ";\n" : "unit " + name + "; { mine }\n")
                << name.toStdString();
        EXPECT_TRUE(QFile::exists(local(r.spec.mid(QStringLiteral("$/Proj/").size()))));
    }
}

// What the synchronize lists say of each kind of file and what synchronizing
// will do to it: in the command's list (and the one on closing a project),
// and in the one on opening a project, which fetches a missing file whatever
// else is true of it and calls for nothing on a current file. A file nothing
// places here is not known to either.
TEST_F(Synchronize, StatusAndActionOfEveryKindOfFile)
{
    workday();
    for (const char* name : {"f.pas", "g.pas"}) {
        accesstest::addFile(ini, "$/Proj", name, std::string("unit ") + name + ";\n");
        item(name)->Get(local(name), TQVNGetFlags());
    }
    checkOut("g.pas");
    // No working folder places this one here.
    accesstest::addFile(ini, "$/Elsewhere", "x.pas", "unit x;\n");
    const QString get = "Get latest version";
    const struct {
        const char* name;
        QString status, action;         // the command's list
        QString openStatus, openAction; // on opening a project
    } rows[] = {
        {"a.pas", "Modified", "Check In", "Modified", "Check In"},
        {"c.pas", "Different (Writeable)", "Check Out (Dont get local file)", "Different (Writeable)",
         "Check Out (Dont Get Local File)"},
        {"b.pas", "Different", get, "Different", get},
        {"g.pas", "Current", "Check In", "Current", ""},
        {"f.pas", "Current", "", "Current", ""},
        {"e.pas", "Deleted", "Delete local file", "Deleted", "Delete local file"},
        {"n.pas", "New", "Add to SourceSafe", "New", "Add to SourceSafe"},
        {"d.pas", "Missing", get, "Missing", get},
        {"gone.pas", "", "", "Missing", get},
        {"$/Elsewhere/x.pas", "(unknown)", "", "(unknown)", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = row.name;
        const auto file = name.startsWith("$/") ? itemOf(name) : item(name);
        QString status = "stale", action = "stale";
        QVNSyncTexts(file, status, action);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(action, row.action);
        status = action = "stale";
        QVNSyncOpenTexts(file, status, action);
        EXPECT_EQ(status, row.openStatus);
        EXPECT_EQ(action, row.openAction);
    }
}

// A question to SourceSafe that fails while a row is drawn shows "(unknown)"
// and no action, whichever question it was, in both lists (the list on
// opening a project never asks about the check-out of a current file).
TEST_F(Synchronize, FailingQuestionShowsUnknownStatusAndNoAction)
{
    workday();
    checkOut("b.pas");
    const struct {
        const char* name;
        const char* failing;
        QString openStatus;
    } rows[] = {
        {"b.pas", "GetCheckOutState", "Current"}, // current and checked out to me
        {"c.pas", "IsDifferent", "(unknown)"},
        {"n.pas", "Exists", "(unknown)"},
        {"e.pas", "IsDeleted", "(unknown)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing);
        int questions = 0;
        const auto failing = std::make_shared<WatchedItem>(item(row.name), QStringList{row.failing}, questions);
        QString status = "stale", action = "stale";
        QVNSyncTexts(failing, status, action);
        EXPECT_EQ(status, "(unknown)");
        EXPECT_EQ(action, "");
        status = action = "stale";
        QVNSyncOpenTexts(failing, status, action);
        EXPECT_EQ(status, row.openStatus);
        EXPECT_EQ(action, "");
    }
}

// A question of one of the synchronize's steps is asked as the single
// operations ask it: the synchronize's progress paused behind it, what was
// done before it told, and no lock of the store held, so Joe checks a file in
// meanwhile and the run, going on, fetches his version.
TEST_F(Synchronize, AStepsQuestionPausesTheRunAndHoldsNoLockOfTheStore)
{
    accesstest::addFile(ini, "$/Proj/sub", "x.pas", "unit x;\n");
    setAdminWorkingFolder();
    joeChecksIn("a.pas", "unit a; // Joe's first\n");
    vcl::ScriptedPrompts::Expectation question;
    question.kind = vcl::PromptKind::MessageDialog;
    question.pattern = exactly("Folder " + adminFolder + "/sub not found, create?");
    question.answer.result = vcl::mrYes;
    QStringList progressWhileAsked;
    question.whileShown = [&](const vcl::ShownPrompt&) {
        progressWhileAsked = progressShown();
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}}));
        EXPECT_EQ(text("a.pas"), "unit a; // Joe's first\n");
        joeChecksIn("c.pas", "unit c; // Joe's, while Admin is asked\n");
    };
    prompts().expect(question);
    const auto exec = QVNExecuteFactory->CreateSynchronize();
    TQVNItemList list = items({"a.pas"});
    list.Add(itemOf("$/Proj/sub/x.pas"));
    list.Add(item("c.pas"));

    run(*exec, list);

    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_EQ(progressWhileAsked, QStringList({"Synchronizing Files... paused"}));
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, true}, {2, true}}));
    EXPECT_EQ(logs, QList<QStringList>());
    EXPECT_EQ(text("sub/x.pas"), "unit x;\n");
    EXPECT_EQ(text("c.pas"), "unit c; // Joe's, while Admin is asked\n");
}
