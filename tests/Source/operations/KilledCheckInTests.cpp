// The IDE killed (SIGKILL) in the middle of a check-in of many changed files
// through the check-in executor, run for real in a child process: each file
// is then either checked in with its local text or still checked out at its
// old version, no local file holds anything but its own text, and the same
// check-in run again in a fresh process finishes the work and leaves every
// copy read-only.
#include "ChildTests.h"
#include "ExecutorTest.h"
#include "TestSupport.h"
#include "uQVNExecuteCheckInUndo.h"
#include "uQVNRegistry.h"
#include "vss/ssauto.h"
#include "win/Files.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <csignal>

using namespace operationstest;
using accesstest::q;

namespace {

constexpr int FileCount = 1000;
// The child is killed once this file is checked in, far from either end.
constexpr int KillAfter = 150;

const char* const IniVariable = "QVN_TEST_CHECKIN_INI";
const char* const AdminVariable = "QVN_TEST_CHECKIN_ADMIN";
const char* const JoeVariable = "QVN_TEST_CHECKIN_JOE";
const QString Inner = QStringLiteral("KilledCheckInInside.ChecksInEveryChangedFile");

QString fileName(int index) { return QStringLiteral("u%1.pas").arg(index, 4, 10, QLatin1Char('0')); }
std::string spec(int index) { return "$/Proj/" + fileName(index).toStdString(); }
std::string original(int index) { return "unit " + fileName(index).toStdString() + ";\n"; }
// Long enough that a half-written copy could not pass for it.
std::string changed(int index)
{
    std::string text = original(index) + "interface\n";
    for (int line = 0; line < 40; ++line)
        text += "  procedure P" + std::to_string(line) + "; // changed in " + fileName(index).toStdString() + "\n";
    return text;
}
vss::Bytes bytes(const std::string& text) { return vss::Bytes(text.begin(), text.end()); }

QStringList fileNames()
{
    QStringList names;
    for (int index = 0; index < FileCount; ++index)
        names << fileName(index);
    return names;
}

// The inner half: the add-in of a fresh IDE process over the outer test's
// database and working folders checks every changed file in.
class KilledCheckInInside : public ExecutorTest {
protected:
    void MakeDatabase() override
    {
        if (!qvntest::insideChild())
            return OperationsTest::MakeDatabase();
        ini = qEnvironmentVariable(IniVariable);
        adminFolder = qEnvironmentVariable(AdminVariable);
        joeFolder = qEnvironmentVariable(JoeVariable);
        // No merge control here: use the built-in merge without the warning.
        QVNRegFactory->CreateRegOptions()->SetInternalMerge(true);
    }
};

TEST_F(KilledCheckInInside, ChecksInEveryChangedFile)
{
    QVN_INSIDE_CHILD_ONLY();
    TQVNExecuteCheckIn checkIn;
    run(checkIn, fileNames(), QStringLiteral("changed"));
    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    EXPECT_EQ(done.size(), FileCount);
    EXPECT_TRUE(std::all_of(done.begin(), done.end(), [](const auto& entry) { return entry.second; }));
}

using CheckInAgain = ExecutorTest;

// What a check-in killed after its commit leaves (checked in, the copy still
// writeable) is finished by the next run; a copy that is not checked out and
// differs is still SourceSafe's error.
TEST_F(CheckInAgain, AFileCheckedInAlreadyOnlyGetsItsCopyLeftAsACheckInLeavesIt)
{
    checkOut("a.pas");
    write(local("a.pas"), "unit a; // changed\n");
    TQVNCheckinFlags writeable;
    writeable.ReadOnly = false;
    item("a.pas")->CheckIn(local("a.pas"), QString(), writeable);
    ASSERT_EQ(latest("a.pas"), 2);
    ASSERT_TRUE(win::isWriteable(local("a.pas")));
    write(local("b.pas"), "unit b; // not checked out\n");

    TQVNExecuteCheckIn checkIn;
    run(checkIn, {"a.pas", "b.pas"});
    EXPECT_TRUE(win::isReadOnly(local("a.pas")));
    EXPECT_EQ(read(local("a.pas")), "unit a; // changed\n");
    EXPECT_EQ(latest("a.pas"), 2);
    EXPECT_EQ(latest("b.pas"), 1);
    EXPECT_TRUE(win::isWriteable(local("b.pas")));
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, false}}));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].contains("b.pas - File $/Proj/b.pas is not checked out")) << logs[0].join('\n').toStdString();
}

class KilledCheckIn : public ExecutorTest {
protected:
    // FileCount more files in $/Proj, checked out by Admin, each local copy
    // holding its changed text.
    void checkOutChangedFiles()
    {
        vss::Database db(ini.toStdString());
        db.logOn("Admin", "");
        const vss::Item project = db.item("$/Proj", false);
        for (int index = 0; index < FileCount; ++index)
            db.addFileContent(project, fileName(index).toStdString(), bytes(original(index)), false, "");
        db.get(project, adminFolder.toStdString(), 0);
        for (int index = 0; index < FileCount; ++index)
            db.checkout(db.item(spec(index), false), "", local(fileName(index)).toStdString(), VSSFLAG_GETNO);
        for (int index = 0; index < FileCount; ++index)
            write(local(fileName(index)), q(changed(index)));
    }
    QProcessEnvironment childVariables() const
    {
        QProcessEnvironment variables;
        variables.insert(IniVariable, ini);
        variables.insert(AdminVariable, adminFolder);
        variables.insert(JoeVariable, joeFolder);
        return variables;
    }
    // Kills the child once the store holds the check-in of file Index.
    void killOnceCheckedIn(QProcess& child, int index)
    {
        ASSERT_TRUE(child.waitForStarted(10000));
        const auto db = joe();
        const vss::Item watched = db->item(spec(index), false);
        while (db->versionNumber(watched) < 2) {
            ASSERT_EQ(child.state(), QProcess::Running) << "the child ended first:\n" << child.readAll().constData();
            QThread::msleep(2);
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
};

TEST_F(KilledCheckIn, EveryFileIsCheckedInOrStillCheckedOutAndTheSameRunFinishesIt)
{
    checkOutChangedFiles();
    const auto killed = qvntest::startInChild(Inner, childVariables());
    killOnceCheckedIn(*killed, KillAfter);

    int checkedIn = 0;
    int left = 0;
    {
        const auto db = joe();
        for (int index = 0; index < FileCount; ++index) {
            SCOPED_TRACE(fileName(index).toStdString());
            const QString copy = local(fileName(index));
            EXPECT_EQ(qvntest::readFile(copy.toStdString()), changed(index));
            const vss::Item file = db->item(spec(index), false);
            const auto records = db->checkouts(file);
            if (db->versionNumber(file) == 2) {
                ++checkedIn;
                EXPECT_EQ(db->content(file), bytes(changed(index)));
                EXPECT_TRUE(records.empty());
            } else {
                ++left;
                EXPECT_EQ(db->versionNumber(file), 1);
                ASSERT_EQ(records.size(), 1u);
                EXPECT_EQ(records[0].user, "Admin");
                EXPECT_EQ(records[0].version, 1);
                EXPECT_TRUE(win::isWriteable(copy)) << "a read-only copy is always one the store holds";
            }
        }
    }
    EXPECT_GT(checkedIn, KillAfter);
    EXPECT_GT(left, 0) << "killed before the end";

    qvntest::runInChild(Inner, childVariables());
    const auto db = joe();
    for (int index = 0; index < FileCount; ++index) {
        SCOPED_TRACE(fileName(index).toStdString());
        const QString copy = local(fileName(index));
        const vss::Item file = db->item(spec(index), false);
        EXPECT_EQ(db->versionNumber(file), 2);
        EXPECT_EQ(db->content(file), bytes(changed(index)));
        EXPECT_TRUE(db->checkouts(file).empty());
        EXPECT_EQ(qvntest::readFile(copy.toStdString()), changed(index));
        EXPECT_TRUE(win::isReadOnly(copy));
    }
    // Nothing but the copies and the binding: no temporary of an interrupted write is left.
    QStringList others = QDir(adminFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QStringList copies = fileNames() << "a.pas" << "b.pas" << "c.pas" << "d.pas" << "e.pas" << "vss.qvn";
    for (const QString& name : copies)
        EXPECT_TRUE(others.removeOne(name)) << name.toStdString();
    EXPECT_EQ(others, QStringList());
}

} // namespace
