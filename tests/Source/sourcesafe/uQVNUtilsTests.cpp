// Local paths and files, programs and documents, the product's message boxes,
// exceptions, the wait cursor and the leak report.
#include "win/System.h"
#include "TestApp.h"
#include "TestSupport.h"
#include "uQVNConsts.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QWidget>


namespace fs = std::filesystem;
using namespace vcl;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

fs::path testDir()
{
    return qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name());
}

QString writeScript(const fs::path& dir, const std::string& name, const std::string& body)
{
    const fs::path path = dir / name;
    qvntest::writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return q(path);
}

// A child started without waiting writes its file a little later.
QString waitForFile(const fs::path& path)
{
    for (int i = 0; i < 500 && qvntest::readText(path).isEmpty(); ++i)
        QThread::msleep(10);
    return qvntest::readText(path);
}

} // namespace

// ---------------------------------------------------------------- paths

TEST(LocalPaths, SplitFileName)
{
    struct Case { QString in, folder, name, rawFolder; };
    const Case cases[] = {
        {"/home/a/Unit1.pas", "/home/a", "Unit1.pas", "/home/a/"},
        {"/Unit1.pas", "/", "Unit1.pas", "/"},
        {"Unit1.pas", "", "Unit1.pas", ""},
        {"/home/a/", "/home/a", "", "/home/a/"},
        {"/home/a\\b:c.pas", "/home", "a\\b:c.pas", "/home/"},
    };
    for (const Case& c : cases) {
        QString folder, name;
        SplitFileName(c.in, folder, name);
        EXPECT_EQ(folder, c.folder) << c.in.toStdString();
        EXPECT_EQ(name, c.name) << c.in.toStdString();
        SplitFileNameRaw(c.in, folder, name);
        EXPECT_EQ(folder, c.rawFolder) << c.in.toStdString();
        EXPECT_EQ(name, c.name) << c.in.toStdString();
        EXPECT_EQ(QVNFolderOf(c.in), c.folder) << c.in.toStdString();
    }
}

TEST(LocalPaths, QVNJoinPath)
{
    struct Case { QString folder, name, joined; };
    const Case cases[] = {
        {"/home/a", "Unit1.pas", "/home/a/Unit1.pas"},
        {"/home/a/", "Unit1.pas", "/home/a/Unit1.pas"}, // the "/" is not doubled
        {"/", "Unit1.pas", "/Unit1.pas"},
        {"", "Unit1.pas", "Unit1.pas"},                 // no folder: the name alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVNJoinPath(c.folder, c.name), c.joined) << c.folder.toStdString();
}

TEST(LocalPaths, IsInFolder)
{
    struct Case { QString file, folder; bool inside; };
    const Case cases[] = {
        {"/p/src/a.pas", "/p", true},
        {"/p/src/a.pas", "/p/", true},
        {"/P/SRC/a.pas", "/p/src", true},
        {"/p/a.pas", "/p/src", false},
        {"/q/a.pas", "/p", false},
        {"/p/src/../../etc/passwd", "/p", false},
        {"/p/src/../a.pas", "/p", true},
        {"/p2/a.pas", "/p", false},
        {"a.pas", "/p", false},
        {"/a.pas", "/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInFolder(c.file, c.folder), c.inside) << c.file.toStdString() << " in " << c.folder.toStdString();
}

// Case is folded as SourceSafe folds names: ASCII letters only.
TEST(LocalPaths, NamesFoldAsciiLettersOnly)
{
    struct Case { QString a, b; bool same; };
    const Case cases[] = {
        {"abc.pas", "ABC.pas", true},
        {"/Work/Proj/Unit1.PAS", "/work/proj/unit1.pas", true},
        {"Maße.pas", "Masse.pas", false},
        {"Maße.pas", "MASSE.PAS", false},
        {"ärger.pas", "Ärger.pas", false},
        {"Éa.pas", "éA.pas", false},
        {"ıd.pas", "ID.pas", false}, // dotless i is not an ASCII letter
        {"ﬁle.pas", "FILE.pas", false},
        {"a.pas", "a.pa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVNSameName(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(QVNFoldCase(c.a) == QVNFoldCase(c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
    }
    EXPECT_EQ(QVNFoldCase("ärger-Maße.pas"), "äRGER-MAßE.PAS");
    EXPECT_EQ(QVNPathKey("/r/./Proj//x/../SrcSafe.ini/"), "/R/PROJ/SRCSAFE.INI");
    EXPECT_TRUE(IsInFolder("/p/ärger/a.pas", "/P/ärger"));
    EXPECT_FALSE(IsInFolder("/p/ärger/a.pas", "/p/Ärger"));
}

class ForceFolderTest : public testing::Test {
protected:
    std::shared_ptr<ScriptedPrompts> script = std::make_shared<ScriptedPrompts>();
    ScopedPrompts guard{script};
    fs::path root = testDir();
    bool createAll = false;
    bool remembered = false;

    bool force(const fs::path& folder) { return ForceFolder(q(folder), createAll, remembered); }
};

TEST_F(ForceFolderTest, AsksPerMissingLevel)
{
    script->expectMessageDialog("^Folder " + QRegularExpression::escape(q(root / "a")) + " not found, create\\?$", mrYes)
        .expectMessageDialog("/a/b not found", mrYes);
    EXPECT_TRUE(force(root / "a" / "b" / ""));
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
    EXPECT_EQ(script->shownPrompts().first().type, mtConfirmation);
    EXPECT_EQ(script->shownPrompts().first().buttons, (MsgDlgButtons{mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll}));
    EXPECT_FALSE(remembered);

    // Existing folders and the root need no question.
    EXPECT_TRUE(force(root / "a" / "b"));
    EXPECT_TRUE(ForceFolder("/", createAll, remembered));
    EXPECT_FALSE(ForceFolder("", createAll, remembered));
    EXPECT_TRUE(script->failures().isEmpty());
    EXPECT_TRUE(script->pending().isEmpty());
}

TEST_F(ForceFolderTest, NoAndCancelStopWithoutCreating)
{
    for (int answer : {mrNo, mrCancel}) {
        script->expectMessageDialog("/x not found", mrYes).expectMessageDialog("/x/y not found", answer);
        EXPECT_FALSE(force(root / "x" / "y" / "z"));
        EXPECT_TRUE(fs::is_directory(root / "x"));
        EXPECT_FALSE(fs::exists(root / "x" / "y"));
        EXPECT_FALSE(remembered);
        fs::remove(root / "x");
    }
    EXPECT_TRUE(script->pending().isEmpty());
}

TEST_F(ForceFolderTest, YesToAllIsRemembered)
{
    script->expectMessageDialog("/one not found", mrYesToAll);
    EXPECT_TRUE(force(root / "one" / "two" / "three"));
    EXPECT_TRUE(fs::is_directory(root / "one" / "two" / "three"));
    EXPECT_TRUE(remembered);
    EXPECT_TRUE(createAll);
    // Later calls with the same memory ask nothing.
    EXPECT_TRUE(force(root / "other" / "deep"));
    EXPECT_TRUE(fs::is_directory(root / "other" / "deep"));
    EXPECT_EQ(script->shown().size(), 1);
}

TEST_F(ForceFolderTest, NoToAllIsRemembered)
{
    script->expectMessageDialog("/one not found", mrNoToAll);
    EXPECT_FALSE(force(root / "one" / "two"));
    EXPECT_TRUE(remembered);
    EXPECT_FALSE(createAll);
    EXPECT_FALSE(force(root / "other"));
    EXPECT_FALSE(fs::exists(root / "one"));
    EXPECT_FALSE(fs::exists(root / "other"));
    EXPECT_EQ(script->shown().size(), 1);
}

// ---------------------------------------------------------------- files

TEST(LocalFiles, TempFileNameNeverNamesAnExistingFile)
{
    const QString temp = QDir::tempPath();
    EXPECT_EQ(TempFileName("/somewhere/Fresh.pas"), temp + "/Fresh.pas");

    qvntest::writeFile(fs::path(temp.toStdString()) / "Unit1.pas", "x");
    QSet<QString> names;
    for (int i = 0; i < 20; ++i) {
        const QString name = TempFileName("/project/Unit1.pas");
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
        EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(temp) + "/Unit1-\\d{1,4}\\.pas$")
                        .match(name).hasMatch())
            << name.toStdString();
        qvntest::writeFile(name.toStdString(), "taken"); // the next name must avoid this one too
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20);
    EXPECT_TRUE(TempFileName("/p/NoExtension").startsWith(temp + "/NoExtension"));
}

TEST(LocalFiles, AttributesAndSizes)
{
    const fs::path dir = testDir();
    const QString missing = q(dir / "missing.pas");
    EXPECT_FALSE(IsWriteable(missing));
    EXPECT_FALSE(IsReadOnly(missing));
    EXPECT_EQ(FileSize(missing), 0);
    EXPECT_FALSE(IsBinaryForm(missing));
    MakeWriteable(missing);
    EXPECT_FALSE(QFileInfo::exists(missing));

    const fs::path file = dir / "Form1.dfm";
    qvntest::writeFile(file, std::string("\xFF\x0A\x00TFORM1", 9));
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(IsReadOnly(q(file)));
    EXPECT_FALSE(IsWriteable(q(file)));
    EXPECT_TRUE(IsBinaryForm(q(file)));
    EXPECT_EQ(FileSize(q(file)), 9);
    MakeWriteable(q(file));
    EXPECT_TRUE(IsWriteable(q(file)));
    EXPECT_FALSE(IsReadOnly(q(file)));

    qvntest::writeFile(dir / "Form2.dfm", "object Form2: TForm2");
    EXPECT_FALSE(IsBinaryForm(q(dir / "Form2.dfm")));
    qvntest::writeFile(dir / "empty.dfm", "");
    EXPECT_FALSE(IsBinaryForm(q(dir / "empty.dfm")));
}

TEST(LocalFiles, AddInFolderAndVersionFollowTheSettings)
{
    EXPECT_EQ(AddInFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/quorvane");
    EXPECT_EQ(GetAddInVersion(), "");
    const fs::path dir = testDir();
    auto settings = QVNRegFactory->CreateRegQVN();
    settings->SetPath(q(dir));
    settings->SetDllName(q(dir / "missing.so"));
    EXPECT_EQ(AddInFolder(), q(dir));
    EXPECT_EQ(GetAddInVersion(), "");
    // One of our own libraries carries its version.
    const QString library = win::loadedLibraryPath(reinterpret_cast<const void*>(&vcl::prompts));
    settings->SetDllName(library);
    EXPECT_EQ(GetAddInVersion(), GetFileVersion(library));
    EXPECT_FALSE(GetAddInVersion().isEmpty()) << library.toStdString();
    settings->SetPath("");
    settings->SetDllName("");
}

TEST(LocalFiles, FindMenuItemAmongDirectChildren)
{
    qvntest::app();
    QMenu menu;
    menu.addAction("Get")->setObjectName("QVNMnuGet");
    QMenu* sub = menu.addMenu("More");
    sub->setObjectName("QVNMnuMore");
    sub->addAction("Deep")->setObjectName("QVNMnuDeep");
    EXPECT_EQ(FindMenuItem("QVNMnuGet", &menu)->text(), "Get");
    EXPECT_EQ(FindMenuItem("qvnmnumore", &menu), sub->menuAction());
    EXPECT_EQ(FindMenuItem("QVNMnuDeep", &menu), nullptr);
    EXPECT_EQ(FindMenuItem("QVNMnuGet", nullptr), nullptr);
}

// ---------------------------------------------------------------- programs

class ProgramsTest : public testing::Test {
protected:
    void SetUp() override { savedTimeout = QVNConsts()->ProcessTimeout; }
    void TearDown() override { QVNConsts()->ProcessTimeout = savedTimeout; }
    fs::path dir = testDir();
    int savedTimeout = 0;
};

TEST_F(ProgramsTest, RunProgramSplitsParametersAndReportsTheExitCode)
{
    const fs::path out = dir / "args.txt";
    const QString program = writeScript(dir, "prog with blank",
        "for a in \"$@\"; do echo \"[$a]\"; done > '" + out.string() + "'; exit 7");
    EXPECT_EQ(RunProgram(program, "-s\"/a b/c\" plain \"two words\" ; $(rm -rf /)", rwWait, true), 7);
    EXPECT_EQ(qvntest::readText(out), "[-s/a b/c]\n[plain]\n[two words]\n[;]\n[$(rm]\n[-rf]\n[/)]\n");

    QVNConsts()->ProcessTimeout = 200;
    const QString sleeper = writeScript(dir, "sleeper", "read never");
    EXPECT_EQ(RunProgram(sleeper, "", rwWaitOrTerminate, true), 50);

    try {
        RunProgram(q(dir / "absent"), "", rwWait, false);
        FAIL() << "no exception";
    } catch (const EQVNException& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not run '" + q(dir / "absent") + "' - ")) << e.what();
        EXPECT_GT(e.Message().size(), QString("Can not run '" + q(dir / "absent") + "' - ").size());
    }
}

TEST_F(ProgramsTest, OpenDocumentThroughTheDesktopOpener)
{
    const fs::path out = dir / "opened.txt";
    const QString opener = writeScript(dir, "opener", "echo \"$1\" > '" + out.string() + "'");
    qputenv("QVN_OPEN_COMMAND", opener.toUtf8());
    EXPECT_TRUE(OpenDocument("/docs/read me.txt", 1, 5000));
    EXPECT_EQ(qvntest::readText(out), "/docs/read me.txt\n");

    const QString failing = writeScript(dir, "failing", "exit 2");
    qputenv("QVN_OPEN_COMMAND", failing.toUtf8());
    try {
        OpenDocument("/docs/x.txt", 1, 5000);
        FAIL() << "no exception";
    } catch (const EQVNException& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not open /docs/x.txt - ")) << e.what();
    }

    const QString slow = writeScript(dir, "slow", "read never");
    qputenv("QVN_OPEN_COMMAND", slow.toUtf8());
    EXPECT_FALSE(OpenDocument("/docs/x.txt", 1, 100)) << "time-out";
    EXPECT_TRUE(OpenDocument("/docs/x.txt", 2, 5000)) << "idle: waiting for input long before the time-out";

    const QString busy = writeScript(dir, "busy", "i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); done");
    qputenv("QVN_OPEN_COMMAND", busy.toUtf8());
    EXPECT_FALSE(OpenDocument("/docs/x.txt", 2, 100)) << "never idle before the time-out";

    qputenv("QVN_OPEN_COMMAND", q(dir / "absent").toUtf8());
    EXPECT_THROW(OpenDocument("/docs/x.txt", 0, 0), EQVNException);
    qunsetenv("QVN_OPEN_COMMAND");
}

TEST(Environment, GetAndSet)
{
    SetEnv("QVN_UTILS_TEST", "value one");
    EXPECT_EQ(GetEnv("QVN_UTILS_TEST"), "value one");
    EXPECT_EQ(GetEnv("QVN_UTILS_TEST_UNSET"), "");
}

// ---------------------------------------------------------------- messages

class MessagesTest : public testing::Test {
protected:
    void SetUp() override { qvntest::app(); }
    std::shared_ptr<ScriptedPrompts> script = std::make_shared<ScriptedPrompts>();
    ScopedPrompts guard{script};
};

TEST_F(MessagesTest, ShowMessageBoxCaptionAndFlags)
{
    script->expectMessageBox("^Check in Unit1\\.pas\\?$", IDYES);
    EXPECT_EQ(ShowMessageBox("Check in Unit1.pas?", MB_YESNO | MB_ICONQUESTION), IDYES);
    const ShownPrompt& shown = script->shownPrompts().last();
    EXPECT_EQ(shown.caption, "Quorvane");
    EXPECT_EQ(shown.flags, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
    EXPECT_FALSE(shown.hasHelp);

    script->expectMessageBox("disk", IDOK);
    ShowError("The disk is full");
    EXPECT_EQ(script->shownPrompts().last().flags, MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);

    script->expectMessageBox("^File /a %2 not found in \\$/P$", IDOK);
    ShowMessageFmt("File %1 not found in %2", {"/a %2", "$/P"}, MB_OK);
    EXPECT_TRUE(script->failures().isEmpty());
}

TEST_F(MessagesTest, HelpButtonOpensTheHelpFileAtTheContext)
{
    const fs::path dir = testDir();
    const fs::path out = dir / "help.txt";
    writeScript(dir, "WinHlp32", "echo \"$1|$2\" > '" + out.string() + "'");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(dir.c_str()) + ":" + path);

    script->expectMessageBox("Merge", IDOK, true);
    EXPECT_EQ(ShowMessageBox("Merge failed", MB_OK, 1234), IDOK);
    qputenv("PATH", path);
    const ShownPrompt& shown = script->shownPrompts().last();
    EXPECT_TRUE(shown.hasHelp);
    EXPECT_EQ(shown.helpContext, 1234);
    EXPECT_TRUE(shown.flags & MB_HELP);
    EXPECT_EQ(waitForFile(out), AddInFolder() + "/Quorx.hlp|1234\n");
}

TEST_F(MessagesTest, OtherWindowsAreDisabledWhileTheBoxIsUp)
{
    QWidget active, other, hidden;
    active.show();
    other.show();
    QApplication::setActiveWindow(&active);
    ASSERT_EQ(QApplication::activeWindow(), &active);

    bool otherDisabled = false, activeEnabled = false, hiddenEnabled = false;
    script->expect({PromptKind::MessageBox, "busy", {IDOK, {}, {}, {}, false}, [&](const ShownPrompt&) {
                        otherDisabled = !other.isEnabled();
                        activeEnabled = active.isEnabled();
                        hiddenEnabled = hidden.isEnabled();
                    }});
    ShowMessageBox("busy", MB_OK);
    EXPECT_TRUE(otherDisabled);
    EXPECT_TRUE(activeEnabled) << "the owner stays usable, the box is modal to it";
    EXPECT_TRUE(hiddenEnabled);
    EXPECT_TRUE(other.isEnabled());

    // A dialog owned by another window stays usable while it owns the box.
    QDialog dialog(&other);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    bool dialogEnabled = false;
    script->expect({PromptKind::MessageBox, "owned", {IDOK, {}, {}, {}, false},
                    [&](const ShownPrompt&) { dialogEnabled = dialog.isEnabled(); }});
    ShowMessageBox("owned", MB_OK);
    EXPECT_TRUE(dialogEnabled);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_TRUE(other.isEnabled());

    // Also when the box is ended by an exception.
    EXPECT_THROW(ShowMessageBox("unexpected", MB_OK), UnexpectedPrompt);
    EXPECT_TRUE(other.isEnabled());
}

// ---------------------------------------------------------------- exceptions, cursor, leaks

TEST(Exceptions, HierarchyAndMessages)
{
    try {
        throw EVCSCmdLineException("Errors occoured while running 'SS.EXE", 100);
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), "Errors occoured while running 'SS.EXE");
        EXPECT_EQ(dynamic_cast<const EVCSCmdLineException&>(e).ExitCode, 100);
    }
    try {
        throw EAbortAndReload();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
    EXPECT_EQ(EQVNException(QString::fromUtf8("Datei \xC3\xA4")).Message(), QString::fromUtf8("Datei \xC3\xA4"));
}

TEST(ReportLeak, NothingForZeroElseAnAssertionNamingTheSource)
{
    EXPECT_NO_THROW(ReportLeak(0, "TQVNIDENotifier"));
    try {
        ReportLeak(3, "TQVNIDENotifier");
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("3 instances of TQVNIDENotifier were not freed (uQVNUtilsTests.cpp, line ", 0), 0u)
            << "the source file's name only, not the build machine's path: " << text;
    }
}

TEST(CursorRecall, WaitCursorUntilTheLastReferenceGoes)
{
    qvntest::app();
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        auto wait = ShowWaitCursor();
        auto kept = wait;
        wait.reset();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            TCursorRecall arrow{QCursor(Qt::ArrowCursor)};
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
