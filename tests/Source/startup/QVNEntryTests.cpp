// The entry point and terminate procedure as the IDE calls them, the first
// start's records, the exception guard of IDE callbacks, and the host profile
// the constants take from each of the IDE's two hosts.
#include "SpineFixture.h"

#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "QVNNotifiers.h"
#include "QVNTypes.h"
#include "TestSupport.h"
#include "uDmGlobalComps.h"
#include "uQVNConsts.h"
#include "uQVNExpert.h"
#include "uQVNFactory.h"
#include "uQVNUtils.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>

namespace {

// Drives the add-in through its real entry point and ends it again after each test. The tests
// judge the outcome by the add-in's globals, the IDE's main menu, the registry and the message
// boxes shown.
class Entry : public SpineFixture {
protected:
    // Runs after tests that have already called m_terminate, and after tests whose entry failed or
    // never happened, so QVNTerminate has to cope with a repeated call and with nothing to end. It
    // comes before the base class takes its own set-up down.
    void TearDown() override
    {
        QVNTerminate();
        SpineFixture::TearDown();
    }

    // A value that is not in the registry comes back as a null string, so a comparison with an
    // expected path fails instead of dereferencing nothing.
    static QString stored(const char* name)
    {
        const auto value = win::Registry::instance().value(win::RootKey::CurrentUser, hostKey(), name);
        return value ? QString::fromStdString(value->text) : QString();
    }

    // Looks by object name, not caption, and only among the top-level entries of the main menu.
    QAction* mainMenuItem(const QString& name) const
    {
        for (QAction* action : Supports<INTAServices>(BorlandIDEServices)->GetMainMenu()->actions())
            if (action->objectName() == name)
                return action;
        return nullptr;
    }

    // The procedure is cleared first, so whatever m_terminate holds afterwards was set by this
    // very call; a failed entry can then be seen to have left it null.
    bool enter()
    {
        m_terminate = nullptr;
        return QVNENTRY(BorlandIDEServices, nullptr, m_terminate);
    }

    TWizardTerminateProc m_terminate = nullptr;
};

} // namespace

TEST_F(Entry, StartsRecordsItsInstallationAndTerminatesCleanly)
{
    ASSERT_TRUE(enter());
    ASSERT_NE(m_terminate, nullptr);
    EXPECT_NE(WizardIndex, -1);
    EXPECT_NE(mainMenuItem(QStringLiteral("QVNMenu")), nullptr);

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quorvane");
    EXPECT_EQ(stored("PATH"), folder);
    EXPECT_TRUE(QDir(folder).exists());
    // The library holding the entry point: here the test program itself.
    EXPECT_EQ(stored("DllName"), QDir(QCoreApplication::applicationFilePath()).canonicalPath());

    // A QPointer turns null by itself when its object is destroyed, which shows after termination
    // that the shared data module was really deleted.
    QPointer<TDmGlobalComps> shared = DmGlobalComps();
    m_terminate();
    EXPECT_EQ(WizardIndex, -1);
    EXPECT_EQ(DBManager, nullptr);
    EXPECT_EQ(mainMenuItem(QStringLiteral("QVNMenu")), nullptr);
    EXPECT_TRUE(shared.isNull());
}

TEST_F(Entry, KeepsAFolderTheUserChoseAndCreatesIt)
{
    // Only "chosen" is made here; "data" and "quorvane" below it are missing, so the entry has to
    // create both levels.
    const QString chosen = QString::fromStdString(qvntest::makeDir("chosen").string()) + QStringLiteral("/data/quorvane");
    win::Registry::instance().setValue(win::RootKey::CurrentUser, hostKey(), "PATH",
                                       win::RegValue::fromString(chosen.toStdString()));
    ASSERT_TRUE(enter());
    EXPECT_EQ(stored("PATH"), chosen);
    EXPECT_TRUE(QDir(chosen).exists());
}

TEST_F(Entry, FailureIsShownAndTheEntryReturnsFalse)
{
    QAction* tools = mainMenuItem(QStringLiteral("ToolsMenu"));
    ASSERT_NE(tools, nullptr);
    // Renaming the IDE's Tools menu is what makes the entry fail with an assertion.
    tools->setObjectName(QStringLiteral("NotTools"));
    m_prompts->expectMessageBox(QStringLiteral("^Assertion failure"), vcl::IDOK);

    // Expected rather than asserted, so that the menu gets its name back on the next line even if
    // the entry wrongly succeeds.
    EXPECT_FALSE(enter());
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    EXPECT_EQ(m_terminate, nullptr);
    // A failed entry leaves no half-started add-in: the wizard index, the managers and the menu
    // are as they were without it.
    EXPECT_EQ(WizardIndex, -1);
    EXPECT_EQ(DBManager, nullptr);
    EXPECT_EQ(DelayedDispatcher, nullptr);
    EXPECT_EQ(mainMenuItem(QStringLiteral("QVNMenu")), nullptr);
}

TEST_F(Entry, SecondEntryInTheSameSessionIsRefused)
{
    ASSERT_TRUE(enter());
    const int index = WizardIndex;
    m_prompts->expectMessageBox(QStringLiteral("^Assertion failure"), vcl::IDOK);
    EXPECT_FALSE(enter());
    // The refusal must not disturb the first entry, whose registration stays in force. As enter()
    // has cleared m_terminate, it is TearDown's direct call to QVNTerminate that ends the add-in
    // here.
    EXPECT_EQ(WizardIndex, index);
}

TEST_F(Entry, TerminateWithoutAWizardStillFreesTheSharedDataModule)
{
    QPointer<TDmGlobalComps> shared = DmGlobalComps();
    ASSERT_EQ(WizardIndex, -1);
    QVNTerminate();
    EXPECT_TRUE(shared.isNull());
    EXPECT_EQ(WizardIndex, -1);
}

TEST_F(Entry, CallbackGuardShowsErrorsAndSwallowsTheSilentAbort)
{
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* shown; // nullptr: nothing is shown
    };
    // The expected patterns end in a full stop that the thrown texts lack: "The file is gone" is
    // shown as "The file is gone."
    const Case cases[] = {
        {"silent abort", [] { throw EAbort(); }, nullptr},
        {"reload abort", [] { throw EAbortAndReload(); }, nullptr},
        {"add-in error", [] { throw EQVNException(QStringLiteral("The file is gone")); }, "^The file is gone\\.$"},
        {"other error", [] { throw std::runtime_error("bad thing"); }, "^bad thing\\.$"},
        {"not an exception object", [] { throw 42; }, "^Unknown exception\\.$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shown)
            m_prompts->expectMessageBox(QString::fromLatin1(c.shown), vcl::IDOK);
        // The list of shown prompts grows over the cases, so each case counts only its own: 1 for
        // an error, 0 for an abort.
        const qsizetype before = m_prompts->shown().size();
        EXPECT_NO_THROW(GuardIDECallback(nullptr, c.body));
        EXPECT_EQ(m_prompts->shown().size() - before, c.shown ? 1 : 0);
    }
}

TEST_F(Entry, ConstantsTakeTheProfileOfEitherHost)
{
    struct Case {
        const char* profile;
        const char* hostKey;
        const char* hostTag;
        const char* unitExtension;
        const char* filterStart;
    };
    const Case cases[] = {
        {"delphi", "Delphi\\5.0", "D5", ".pas", "Delphi Files|*.pas;"},
        {"cbuilder", "C++Builder\\5.0", "C5", ".cpp", "C++Builder Files|*.CPP;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // The running host is shut down and released before the next one is created. The last one
        // stays in m_ide for the teardown.
        m_ide->shutdown();
        m_ide.reset();
        m_ide = host::Ide::create(host::Profile::named(QString::fromLatin1(c.profile)));
        const TQVNConsts consts;
        EXPECT_EQ(consts.HostKey, QString::fromLatin1(c.hostKey));
        EXPECT_EQ(consts.HostTag, QString::fromLatin1(c.hostTag));
        EXPECT_EQ(consts.HostVersion, 5);
        // For the first case this is the product key, a backslash and then Delphi\5.0.
        EXPECT_EQ(consts.HostRegistryKey, QString(qvntest::ProductKey) + "\\" + QString::fromLatin1(c.hostKey));
        EXPECT_EQ(consts.UnitExtension, QString::fromLatin1(c.unitExtension));
        EXPECT_TRUE(consts.FileFilter.startsWith(QString::fromLatin1(c.filterStart))) << consts.FileFilter.toStdString();
    }
}

TEST_F(Entry, NotifierLeftAliveAtTerminateIsReported)
{
    ASSERT_TRUE(enter());
    auto leftOver = TQVNNotifier::Create<TQVNNotifier>();
    m_prompts->expectMessageBox(QStringLiteral("^1 instances of QVNNotifiers were not freed"), vcl::IDOK);
    m_terminate();
    // The report does not stop the termination, which still runs to its end.
    EXPECT_EQ(WizardIndex, -1);
    // Released before the next call, which would otherwise report it again in a box no test
    // expects.
    leftOver.reset();
    QVNTerminate(); // nothing left over now: nothing to report
}

TEST_F(Entry, ItemsLeftAliveAtTerminateAreReported)
{
    ASSERT_TRUE(enter());
    std::shared_ptr<IQVNItem> first, second;
    ItemsManager->GetItem(QStringLiteral("$/Proj/a.pas"), QStringLiteral("/srv/vss/SrcSafe.ini"), first, false);
    ItemsManager->GetItem(QStringLiteral("$/Proj/b.pas"), QStringLiteral("/srv/vss/SrcSafe.ini"), second, false);
    auto leftOver = TQVNNotifier::Create<TQVNNotifier>();
    // A binding holds its project file's item: three items are left.
    std::shared_ptr<IQVNProject> binding;
    QVNFactory->CreateProject(QStringLiteral("/srv/proj/Project1.dpr"), binding);
    // Each count is reported, one after the other.
    m_prompts->expectMessageBox(QStringLiteral("^1 instances of QVNNotifiers were not freed"), vcl::IDOK);
    m_prompts->expectMessageBox(QStringLiteral("^1 instances of TQVNProjectImpl were not freed"), vcl::IDOK);
    // The line number is matched as any digits, so edits to QVNEntry.cpp do not break the test.
    m_prompts->expectMessageBox(QStringLiteral("^3 instances of TQVNItemImpl were not freed \\(QVNEntry\\.cpp, line \\d+\\)"),
                                vcl::IDOK);
    m_terminate();
    first.reset();
    second.reset();
    leftOver.reset();
    // The binding has to go too, since the item it holds would still be counted.
    binding.reset();
    QVNTerminate();
}

// Items save and reload their files through the IDE while the add-in runs;
// a file the IDE does not hold has nothing unsaved.
TEST_F(Entry, ItemsSaveAndReloadTheirFilesInTheIDEWhileTheAddInRuns)
{
    const auto folder = qvntest::makeDir("hooks");
    const QString unit = QString::fromStdString((folder / "Unit1.pas").string());
    const QString closed = QString::fromStdString((folder / "Unit2.pas").string());
    qvntest::writeFile(folder / "Unit1.pas", "unit Unit1;\r\n");
    qvntest::writeFile(folder / "Unit2.pas", "unit Unit2;\r\n");
    // Reads without text translation, so the carriage returns on disk stay visible to the
    // comparisons.
    const auto readFile = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    ASSERT_TRUE(enter());
    m_ide->openFile(unit);
    const auto buffer = m_ide->topBuffer();
    // The typed text exists only in the editor buffer until SaveInIDE writes it to disk.
    buffer->setText(QStringLiteral("unit Unit1; { typed }\r\n"));
    {
        // The block releases both items before m_terminate runs; still alive, they would be
        // reported as not freed.
        std::shared_ptr<IQVNItem> item, other;
        ItemsManager->GetFileItem(unit, item);
        ItemsManager->GetFileItem(closed, other);
        EXPECT_TRUE(item->SaveInIDE());
        EXPECT_EQ(readFile(unit), QStringLiteral("unit Unit1; { typed }\r\n"));
        EXPECT_TRUE(other->SaveInIDE()) << "not open in the IDE: nothing to save";

        qvntest::writeFile(folder / "Unit1.pas", "unit Unit1; { fetched }\r\n");
        item->ReloadInIDE();
        // The buffer gives its lines with a bare line feed, although the file was written with a
        // carriage return as well.
        EXPECT_EQ(buffer->plainText(), QStringLiteral("unit Unit1; { fetched }\n"));
    }
    m_terminate();

    // The hooks went with the add-in.
    TQVNItemImpl gone(QString(), QString(), false, unit);
    // Unit1.pas is still open in the IDE, so the false comes from the missing hook and not from a
    // closed file, for which the running add-in answered true above.
    EXPECT_FALSE(gone.SaveInIDE());
}
