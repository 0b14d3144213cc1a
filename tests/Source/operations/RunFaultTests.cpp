// Faults in the middle of an executor's run: each is one line of the execute
// log for the file it hit, the rest of the run goes on, and nothing is left
// half done.
#include "ExecutorTest.h"

#include "uQVNExecuteFactory.h"
#include "win/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace operationstest;

namespace {

using RunFaults = ExecutorTest;

const QStringList Files{"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"};
QString changed(const QString& name) { return "unit " + name + "; // changed\n"; }

// The database folder renamed while b.pas is checked in: the files after it
// are refused naming the store the session had open, and stay checked out
// with their text; with the folder back, the same check-in finishes them.
TEST_F(RunFaults, DatabaseFolderRenamedInTheMiddleOfACheckIn)
{
    for (const QString& name : Files) {
        checkOut(name);
        write(local(name), changed(name));
    }
    const QString folder = QFileInfo(ini).absolutePath();
    const QString moved = folder + "-moved";
    const QString store = QString::fromStdString(joe()->dataFolder()) + "/srcsafe.db";
    const auto checkIn = QVNExecuteFactory->CreateCheckIn();
    checkIn->OnItemDone = [&](int index, bool isDone) { done.append({index, isDone}); };
    // Asked for the comment of c.pas, just before its check-in.
    bool renamed = false;
    checkIn->OnGetComment = [&](int index, QString&) {
        if (index == 2 && !renamed) {
            renamed = true;
            ASSERT_TRUE(QDir().rename(folder, moved));
        }
    };
    checkIn->Run(items(Files), QString());

    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, true}, {2, false}, {3, false}, {4, false}}));
    QStringList expected;
    for (const char* name : {"c.pas", "d.pas", "e.pas"})
        expected << QStringLiteral("%1 - The SourceSafe database %2 is missing").arg(name, store);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0], expected);
    ASSERT_TRUE(QDir().rename(moved, folder));
    for (const QString& name : Files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(read(local(name)), changed(name));
        const bool in = name == "a.pas" || name == "b.pas";
        EXPECT_EQ(latest(name), in ? 2 : 1);
        EXPECT_EQ(checkouts(name).size(), in ? 0u : 1u);
        EXPECT_EQ(win::isReadOnly(local(name)), in);
    }

    logs.clear();
    run(*checkIn, {"c.pas", "d.pas", "e.pas"});
    EXPECT_EQ(logs, QList<QStringList>());
    for (const QString& name : Files)
        EXPECT_EQ(stored(name), changed(name)) << name.toStdString();
}

// A folder the file system will not make (a file stands where it would go),
// though the user said to make it: that file's line, the next file fetched.
TEST_F(RunFaults, FolderTheFileSystemWillNotMakeStopsItsFileOnly)
{
    accesstest::addFile(ini, "$/Proj/sub", "x.pas", "unit x;\n");
    setAdminWorkingFolder();
    const QString sub = adminFolder + "/sub";
    write(sub, "in the way\n");
    prompts().expectMessageDialog(exactly("Folder " + sub + " not found, create?"), vcl::mrYes);
    QFile::remove(local("a.pas"));
    TQVNItemList list;
    list.Add(itemOf("$/Proj/sub/x.pas"));
    list.Add(item("a.pas"));
    const auto get = QVNExecuteFactory->CreateGet();
    run(*get, list);

    EXPECT_EQ(logs, (QList<QStringList>{{"x.pas - " + sub + " does not exist"}}));
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, false}, {1, true}}));
    EXPECT_EQ(read(sub), "in the way\n");
    EXPECT_EQ(read(local("a.pas")), "unit a.pas;\n");
}

// A run shares its syncs: the fetched files go in place together once the
// run is over, and only then is any item told. One that cannot go in place
// (a folder now stands where it belongs) is its own line; the rest are done.
TEST_F(RunFaults, AFileTheBatchCannotPutInPlaceIsItsLineAlone)
{
    for (const QString& name : Files)
        QFile::remove(local(name));
    const QString blocked = local("b.pas");
    const auto get = QVNExecuteFactory->CreateGet();
    bool blockedWhileWaiting = false;
    // Asked for the comment of d.pas: b.pas was fetched, but waits for the end of the run.
    get->OnGetComment = [&](int index, QString&) {
        if (index == 3) {
            EXPECT_TRUE(done.isEmpty()) << "an item is told only once what it did is durable";
            blockedWhileWaiting = QDir().mkpath(blocked + "/in-the-way");
        }
    };
    run(*get, Files);

    ASSERT_TRUE(blockedWhileWaiting);
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, false}, {2, true}, {3, true}, {4, true}}));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0], QStringList({"b.pas - File " + blocked + " could not be written: Is a directory"}));
    for (const QString& name : QStringList{"a.pas", "c.pas", "d.pas", "e.pas"}) {
        EXPECT_EQ(read(local(name)), "unit " + name + ";\n") << name.toStdString();
        EXPECT_TRUE(win::isReadOnly(local(name))) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    const QStringList left = QDir(adminFolder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList()) << "no temporary of b.pas is left";
}

// A question in the middle of a run: what was done before it is durable and
// told first, and no lock of the store is held while it is up, so another
// user checks a file in meanwhile, and the run, going on, gets that version.
TEST_F(RunFaults, AQuestionInTheMiddleOfARunHoldsNoLockOfTheStore)
{
    joeChecksIn("a.pas", "unit a; // Joe's first\n");
    write(local("b.pas"), "unit b; // mine\n");
    vcl::ScriptedPrompts::Expectation question;
    question.kind = vcl::PromptKind::MessageDialog;
    question.pattern = exactly(local("b.pas") + " is writeable, replace?");
    question.answer.result = vcl::mrNo;
    bool joeCheckedIn = false;
    question.whileShown = [&](const vcl::ShownPrompt&) {
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}}));
        EXPECT_EQ(read(local("a.pas")), "unit a; // Joe's first\n");
        EXPECT_TRUE(win::isReadOnly(local("a.pas")));
        // A lock held here would keep Joe waiting and then fail his check-in.
        joeChecksIn("c.pas", "unit c; // Joe's, while Admin is asked\n");
        joeCheckedIn = true;
    };
    prompts().expect(question);
    const auto get = QVNExecuteFactory->CreateGet();
    get->Flags().ReplaceWriteable = 0;
    run(*get, {"a.pas", "b.pas", "c.pas"});

    EXPECT_TRUE(joeCheckedIn);
    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, false}, {2, true}}));
    EXPECT_EQ(logs, QList<QStringList>());
    EXPECT_EQ(read(local("b.pas")), "unit b; // mine\n");
    EXPECT_EQ(read(local("c.pas")), "unit c; // Joe's, while Admin is asked\n");
    EXPECT_TRUE(win::isReadOnly(local("c.pas")));
    EXPECT_FALSE(item("c.pas")->IsDifferent(QString()));
}

} // namespace
