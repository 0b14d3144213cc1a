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
    {
        vss::Database admin(ini.toStdString());
        admin.logOn("Admin", "");
        admin.setWorkingFolder(admin.item("$/Proj", false), adminFolder.toStdString());
    }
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

} // namespace
