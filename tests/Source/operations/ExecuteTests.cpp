// The executor base over a real database and a real IDE: selection and
// per-file comments, the progress window above 20 items with Cancel, saving
// what the IDE holds unsaved first, the execute log shown once, options that
// a step changes for one file only, and reloading what the runs touched.
// A small executor drives the base; its steps call the items' real operations.
#include "OperationsFixture.h"

#include "QVNDBManagerImpl.h"

#include "vcl/Application.h"
#include "host/Editors.h"
#include "QVNExecute.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "SourceSafeTypeLib_TLB.h"
#include "TestSupport.h"
#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

using namespace operationstest;
using accesstest::q;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using Step = std::function<void(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags)>;

class TTestExecute : public TQVNExecute {
public:
    TTestExecute(bool RequiresSave, bool ReloadAfter, Step step = {}) : step(std::move(step))
    {
        FRequiresSave = RequiresSave;
        FReloadAfter = ReloadAfter;
    }
    std::uint8_t FilterMask() override { return 0x01; }
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override
    {
        ran << Item->GetName();
        if (step)
            step(Item, Comment, Flags);
    }

    Step step;
    bool alwaysShow = false;
    QStringList ran;

protected:
    void GetTitle(QString& Title) override { Title = QStringLiteral("Testing Files..."); }
    bool AlwaysShowProgress() override { return alwaysShow; }
    std::unique_ptr<TQVNFlags> CreateFlags() override { return std::make_unique<TQVNCheckoutFlags>(); }
};

// Notes when the progress window shows and hides, and keeps the last one made.
class WatchingFormFactory : public TQVNFormFactory, public QObject {
public:
    TFrmExecuteProgress* CreateExecuteProgress() override
    {
        progress = TQVNFormFactory::CreateExecuteProgress();
        progress->installEventFilter(this);
        return progress;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            journal << QStringLiteral("show ") + static_cast<QWidget*>(watched)->windowTitle();
        else if (event->type() == QEvent::Hide)
            journal << QStringLiteral("hide");
        return false;
    }
    // The user clicks Cancel while the run is busy: the click waits in the queue.
    void clickCancelLater() const
    {
        QPushButton* button = progress->btnCancel;
        const QPointF centre(button->rect().center());
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                 : Qt::NoButton,
                                                                Qt::NoModifier));
    }

    TFrmExecuteProgress* progress = nullptr;
    QStringList journal;
};

class Execute : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        previousForms = std::exchange(QVNFormFactory, &forms);
    }
    void TearDown() override
    {
        QVNFormFactory = previousForms;
        OperationsTest::TearDown();
    }

    // Expects the execute log once, with these lines.
    void expectLog(QStringList lines)
    {
        vcl::setModalHandler([this, lines, shown = std::make_shared<int>(0)](QDialog* form) {
            EXPECT_EQ(++*shown, 1) << "the log is shown once";
            auto* log = qobject_cast<TFrmExecuteLog*>(form);
            EXPECT_NE(log, nullptr) << form->windowTitle().toStdString();
            if (log) {
                EXPECT_EQ(log->mmLog->toPlainText().split('\n'), lines);
            }
            logsShown++;
            return vcl::mrOk;
        });
    }

    // File-only items of plain files (no SourceSafe needed).
    TQVNItemList plainItems(int count)
    {
        const auto folder = qvntest::makeDir("plain");
        TQVNItemList list;
        for (int i = 0; i < count; ++i) {
            const QString file = q((folder / ("f" + std::to_string(i) + ".txt")).string());
            std::shared_ptr<IQVNItem> plain;
            ItemsManager->GetFileItem(file, plain);
            list.Add(plain);
        }
        return list;
    }

    // Keeps the lines of each execute log shown.
    void recordLogs()
    {
        vcl::setModalHandler([this](QDialog* form) {
            if (auto* log = qobject_cast<TFrmExecuteLog*>(form))
                logLines << log->mmLog->toPlainText().split('\n');
            logsShown++;
            return vcl::mrOk;
        });
    }

    WatchingFormFactory forms;
    TQVNFormFactory* previousForms = nullptr;
    QStringList logLines;
    int logsShown = 0;
};

QString checkoutComment(const std::shared_ptr<IQVNItem>& item)
{
    const auto checkouts = item->GetVSSItem()->Checkouts();
    return checkouts->Count() ? q(checkouts->Item(1)->Comment()) : QStringLiteral("<none>");
}

} // namespace

// Only ticked items run, each with the main comment unless its own replaces
// it; a file Joe holds fails with SourceSafe's message in the log, the others
// are checked out.
TEST_F(Execute, TickedItemsRunWithTheirCommentsAndAFailureIsOneLogLine)
{
    joeChecksOut("b.pas");
    TTestExecute exec(false, false, [](const auto& item, const QString& comment, TQVNFlags& flags) {
        item->CheckOut(item->GetLocalFileName(), comment, flags);
    });
    QList<QPair<int, bool>> done;
    exec.OnFilterItem = [](int index, bool& accept) { accept = index != 3; };
    exec.OnGetComment = [](int index, QString& comment) {
        if (index == 2)
            comment = QStringLiteral("for c");
    };
    exec.OnItemDone = [&](int index, bool isDone) { done.append({index, isDone}); };
    expectLog({"b.pas - File $/Proj/b.pas is checked out by Joe"});

    exec.Run(items({"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"}), QStringLiteral("main"));

    EXPECT_EQ(exec.ran, QStringList({"a.pas", "b.pas", "c.pas", "e.pas"}));
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, false}, {2, true}, {4, true}}));
    EXPECT_EQ(logsShown, 1);
    for (const char* name : {"a.pas", "c.pas", "e.pas"})
        EXPECT_EQ(item(name)->GetCheckOutState(), cosCheckedOutByMe) << name;
    EXPECT_EQ(item("b.pas")->GetCheckOutState(), cosCheckedOutByOther);
    EXPECT_EQ(item("d.pas")->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_EQ(checkoutComment(item("a.pas")), "main");
    EXPECT_EQ(checkoutComment(item("c.pas")), "for c");
    EXPECT_FALSE(IsReadOnly(local("a.pas"))) << "the check-out wrote the local copy writeable";
}

// Up to 20 items the hourglass shows and nothing can be cancelled; from 21
// on, the progress window with the operation's title, while the IDE's other
// windows are disabled. An executor that always shows progress shows it even
// for no item at all.
TEST_F(Execute, ProgressWindowAboveTwentyItemsOrWhenTheExecutorAlwaysShowsIt)
{
    QWidget other;
    other.show();
    struct Case {
        int count;
        bool alwaysShow;
        bool window;
    } cases[] = {{20, false, false}, {21, false, true}, {0, true, true}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, always " << c.alwaysShow);
        forms.journal.clear();
        QList<bool> hourglass, enabled, visible;
        TTestExecute exec(false, false, [&](const auto&, const QString&, TQVNFlags&) {
            hourglass << (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
            enabled << other.isEnabled();
            visible << forms.progress->isVisible();
        });
        exec.alwaysShow = c.alwaysShow;
        exec.Run(plainItems(c.count), QString());
        EXPECT_EQ(exec.ran.size(), c.count);
        EXPECT_EQ(hourglass, QList<bool>(c.count, !c.window));
        EXPECT_EQ(enabled, QList<bool>(c.count, !c.window));
        EXPECT_EQ(visible, QList<bool>(c.count, c.window));
        EXPECT_EQ(forms.journal, c.window ? QStringList({"show Testing Files...", "hide"}) : QStringList());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is put back";
        EXPECT_TRUE(other.isEnabled());
    }
}

// Cancel is seen between items only while the progress window shows. Yes
// ends the run there (no log, though it holds an error); No goes on to the end.
TEST_F(Execute, CancelAnsweredYesStopsAfterTheCurrentItemNoGoesOn)
{
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        int steps = 0;
        TTestExecute exec(false, false, [&](const auto&, const QString&, TQVNFlags&) {
            ++steps;
            if (steps == 2)
                throw EQVNException(QStringLiteral("cannot read it"));
            if (steps == 5)
                forms.clickCancelLater();
        });
        prompts().expectMessageBox(QStringLiteral("^Would you like to cancel this operation\\?$"), answer);
        if (answer == IDYES) {
            EXPECT_THROW(exec.Run(plainItems(30), QString()), EAbort);
            EXPECT_EQ(steps, 5) << "items 6 to 30 are not processed";
            EXPECT_EQ(logsShown, 0);
        } else {
            expectLog({"f1.txt - cannot read it"});
            exec.Run(plainItems(30), QString());
            EXPECT_EQ(steps, 30);
            EXPECT_EQ(logsShown, 1);
        }
        EXPECT_TRUE(prompts().pending().isEmpty());
        EXPECT_EQ(forms.journal.last(), "hide");
        forms.journal.clear();
        logsShown = 0;
    }
}

// Skipped items are neither logged nor done; an item stopped for a reload is
// not done but reloaded; failures are lines of one log, in order. Freeing the
// executor reloads every handled item of every run, last first, and a reload
// that fails is shown without stopping the others.
TEST_F(Execute, OutcomesOfTheStepsAndTheReloadWhenTheExecutorGoes)
{
    QStringList reloads;
    QVNItemHooks().ReloadInIDE = [&](const QString& file) {
        reloads << QFileInfo(file).fileName();
        if (file.endsWith("c.pas"))
            throw EQVNException(QStringLiteral("Cannot reload c.pas"));
    };
    QList<QPair<int, bool>> done;
    {
        TTestExecute exec(false, true, [](const auto& item, const QString&, TQVNFlags&) {
            const QString name = item->GetName();
            if (name == "b.pas")
                throw EAbort();
            if (name == "c.pas")
                throw EAbortAndReload();
            if (name == "d.pas" || name == "e.pas")
                throw EQVNException(name + QStringLiteral(" refused"));
        });
        exec.OnItemDone = [&](int index, bool isDone) { done.append({index, isDone}); };
        expectLog({"d.pas - d.pas refused", "e.pas - e.pas refused"});
        exec.Run(items({"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"}), QString());
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}, {1, false}, {2, false}, {3, false}, {4, false}}));
        EXPECT_TRUE(reloads.isEmpty()) << "reloaded when the executor goes, not after each run";
        exec.step = {};
        exec.Run(items({"b.pas"}), QString());
        prompts().expectMessageBox(QStringLiteral("^Cannot reload c\\.pas\\.$"), IDOK);
    }
    EXPECT_EQ(reloads, QStringList({"b.pas", "c.pas", "a.pas"}));

    reloads.clear();
    {
        TTestExecute exec(false, false);
        exec.Run(items({"a.pas"}), QString());
    }
    EXPECT_TRUE(reloads.isEmpty()) << "an operation that writes no local file reloads nothing";
}

// A step may change the options for its file (a question answered, a file
// kept writeable); the next file, and the caller, keep what the user chose.
TEST_F(Execute, OptionsChangedByOneFilesStepLastForThatFileOnly)
{
    QList<std::pair<bool, int>> seen;
    TTestExecute exec(false, false, [&](const auto& item, const QString&, TQVNFlags& flags) {
        seen.append({flags.ReadOnly, flags.ReplaceWriteable});
        flags.ReadOnly = false;
        flags.ReplaceWriteable = 1;
        if (item->GetName() == "b.pas")
            throw EQVNException(QStringLiteral("refused"));
    });
    TQVNFlags& chosen = exec.Flags();
    chosen.ReplaceWriteable = 2;
    expectLog({"b.pas - refused"});
    exec.Run(items({"a.pas", "b.pas", "c.pas"}), QString());
    EXPECT_EQ(seen, (QList<std::pair<bool, int>>(3, {true, 2})));
    EXPECT_TRUE(chosen.ReadOnly);
    EXPECT_EQ(chosen.ReplaceWriteable, 2);

    exec.RunSingle(item("a.pas"), QString());
    EXPECT_THROW(exec.RunSingle(item("b.pas"), QString()), EQVNException) << "a single item's failure reaches the caller";
    EXPECT_TRUE(chosen.ReadOnly);
    EXPECT_EQ(chosen.ReplaceWriteable, 2);
}

// The options start from the stored ones, KeepCheckedOut off and the local
// copy fetched.
TEST_F(Execute, OptionsStartFromTheStoredOnes)
{
    TQVNFlags stored;
    stored.Exclusive = false;
    stored.KeepCheckedOut = true;
    QVNRegFactory->CreateRegOptions()->WriteFlags(stored);
    TTestExecute exec(false, false);
    EXPECT_NE(dynamic_cast<TQVNCheckoutFlags*>(&exec.Flags()), nullptr) << "the executor's own kind of record";
    EXPECT_FALSE(exec.Flags().Exclusive);
    EXPECT_FALSE(exec.Flags().KeepCheckedOut);
    EXPECT_TRUE(exec.Flags().GetLocalCopy);
}

// An operation that needs saved files saves what the IDE holds first, and
// does not start while one of them cannot be saved.
TEST_F(Execute, OperationNeedingSavedFilesSavesFirstOrDoesNotStart)
{
    checkOut("a.pas");
    ide->openFile(local("a.pas"));
    ide->topBuffer()->setText(QStringLiteral("unit a; { typed in the IDE }\r\n"));
    QStringList seenOnDisk;
    TTestExecute exec(true, true, [&](const auto& item, const QString& comment, TQVNFlags& flags) {
        seenOnDisk << read(item->GetLocalFileName());
        item->CheckIn(item->GetLocalFileName(), comment, flags);
    });
    exec.Run(items({"a.pas"}), QStringLiteral("saved first"));
    EXPECT_EQ(seenOnDisk, QStringList{"unit a; { typed in the IDE }\n"});
    EXPECT_EQ(item("a.pas")->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_EQ(item("a.pas")->GetVSSItem()->VersionNumber(), 2);

    // b.pas is read-only on disk: its edited buffer cannot be written.
    ide->openFile(local("b.pas"));
    ide->topBuffer()->setText(QStringLiteral("unit b; { typed }\r\n"));
    prompts().expectMessageBox(QStringLiteral("^Cannot create file"), IDOK);
    seenOnDisk.clear();
    try {
        exec.Run(items({"c.pas", "b.pas"}), QString());
        ADD_FAILURE() << "the run started";
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), "All files must be saved for this operation to complete succesfully");
    }
    EXPECT_TRUE(seenOnDisk.isEmpty()) << "no item is processed";
    EXPECT_EQ(logsShown, 0);

    prompts().expectMessageBox(QStringLiteral("^Cannot create file"), IDOK);
    try {
        exec.RunSingle(item("b.pas"), QString());
        ADD_FAILURE() << "the item ran";
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), "The file must be saved for this operation to complete succesfully");
    }
    EXPECT_TRUE(seenOnDisk.isEmpty());

    // A save that fails with an error is shown, and the others go on.
    QVNItemHooks().SaveInIDE = [](const QString& file) -> bool {
        if (file.endsWith("c.pas"))
            throw EQVNException(QStringLiteral("c.pas is locked"));
        return true;
    };
    prompts().expectMessageBox(QStringLiteral("^c\\.pas is locked\\.$"), IDOK);
    exec.step = [&](const auto& item, const QString&, TQVNFlags&) { seenOnDisk << item->GetName(); };
    exec.Run(items({"c.pas", "d.pas"}), QString());
    EXPECT_EQ(seenOnDisk, QStringList({"c.pas", "d.pas"}));
}

// An operation that replaces local files (as Get does) saves each file's
// unsaved editor text before its step, so the step's own questions about a
// writeable or changed file cover it. A text that cannot be saved keeps its
// file out of the run: neither replaced nor reloaded. Joe's newer version of
// an unchanged file reaches its editor when the executor goes.
TEST_F(Execute, FileWithUnsavedEditorTextIsNeverReplacedOrReloadedSilently)
{
    joeChecksIn("c.pas", "unit c; { Joe's }\n");
    checkOut("a.pas");
    ide->openFile(local("a.pas"));
    const auto a = ide->topBuffer();
    a->setText(QStringLiteral("unit a; { mine }\r\n"));
    ide->openFile(local("b.pas"));
    const auto b = ide->topBuffer();
    b->setText(QStringLiteral("unit b; { mine }\r\n")); // read-only on disk: cannot be saved
    ide->openFile(local("c.pas"));
    const auto c = ide->topBuffer();
    QStringList seen;
    {
        // Replaces read-only copies only, as Get does without asking.
        TTestExecute get(false, true, [&](const auto& item, const QString&, TQVNFlags& flags) {
            const QString file = item->GetLocalFileName();
            seen << item->GetName() + ": " + read(file);
            if (IsReadOnly(file))
                item->Get(file, flags);
        });
        prompts().expectMessageBox(QStringLiteral("^Cannot create file"), IDOK);
        expectLog({"b.pas - The file has changes in the IDE that could not be saved; it was left as it is"});
        get.Run(items({"a.pas", "b.pas", "c.pas"}), QString());
        EXPECT_EQ(seen, QStringList({"a.pas: unit a; { mine }\n", "c.pas: unit c.pas;\n"}));
        EXPECT_EQ(read(local("c.pas")), "unit c; { Joe's }\n");
    }
    EXPECT_EQ(a->plainText(), "unit a; { mine }\n");
    EXPECT_FALSE(a->GetModified()) << "saved";
    EXPECT_EQ(b->plainText(), "unit b; { mine }\n") << "the unsaved text is kept";
    EXPECT_TRUE(b->GetModified());
    EXPECT_EQ(read(local("b.pas")), "unit b.pas;\n");
    EXPECT_EQ(c->plainText(), "unit c; { Joe's }\n") << "reloaded";
}

// A local file that cannot be read (for a check-in) or written (for a Get)
// fails in SourceSafe for that file alone: a log line each, in order, one
// log, and the files between them are done.
TEST_F(Execute, LocalFilesThatCannotBeReadOrWrittenAreLinesOfTheLog)
{
    checkOut("a.pas");
    checkOut("b.pas");
    write(local("b.pas"), "unit b; { changed }\n");
    joeChecksIn("c.pas", "unit c; { Joe's }\n");
    // A folder where a.pas and c.pas should be.
    for (const char* name : {"a.pas", "c.pas"}) {
        QFile::setPermissions(local(name), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(QFile::remove(local(name)));
        ASSERT_TRUE(QDir().mkdir(local(name)));
    }
    TTestExecute exec(false, false, [](const auto& item, const QString& comment, TQVNFlags& flags) {
        if (item->GetCheckOutState() == cosCheckedOutByMe)
            item->CheckIn(item->GetLocalFileName(), comment, flags);
        else
            item->Get(item->GetLocalFileName(), flags);
    });
    exec.Flags().ReplaceWriteable = 1;
    recordLogs();
    exec.Run(items({"a.pas", "b.pas", "c.pas", "d.pas"}), QStringLiteral("done"));
    EXPECT_EQ(logsShown, 1);
    ASSERT_EQ(logLines.size(), 2) << logLines.join('\n').toStdString();
    EXPECT_TRUE(logLines[0].startsWith("a.pas - ")) << logLines[0].toStdString();
    EXPECT_TRUE(logLines[1].startsWith("c.pas - ")) << logLines[1].toStdString();
    EXPECT_EQ(item("a.pas")->GetCheckOutState(), cosCheckedOutByMe) << "still checked out at its old version";
    EXPECT_EQ(item("a.pas")->GetVSSItem()->VersionNumber(), 1);
    EXPECT_EQ(item("b.pas")->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_EQ(item("b.pas")->GetVSSItem()->VersionNumber(), 2);
    EXPECT_TRUE(QFileInfo(local("c.pas")).isDir()) << "nothing written in its place";
    EXPECT_EQ(read(local("d.pas")), "unit d.pas;\n");
}
