// Check In and Undo Check Out over a real database with Admin and Joe, each
// with a working folder: the base of a check-in taken from Admin's own
// check-out, SourceSafe's merge of a file Joe changed meanwhile, conflicts
// that stop their file without ever counting as checked in, both merge
// strategies, and the question before undoing a changed file.
#include "ExecutorTest.h"

#include "vss/ssauto.h"
#include "host/Editors.h"
#include "QVNMergeCheckIn.h"
#include "uQVNExecuteCheckInUndo.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFactories.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "uQVNViewCommands.h"

#include <QFile>
#include <functional>

using namespace operationstest;
using accesstest::q;

namespace {

// What the merges were asked, and what a test makes them do.
struct MergeScript {
    QStringList calls;
    // The built-in merge: true when the user saved a merge.
    std::function<bool(const QString& SavedCopy, const QString& LocalPath)> internal;
    // The visual merge: the result file's name.
    std::function<QString(const QString& LocalPath)> visual;
};

class ScriptedViewCommands : public TQVNViewCommands {
public:
    explicit ScriptedViewCommands(MergeScript& script) : script(script) {}
    bool InternalMerge(const QString& SavedCopy, const QString& LocalPath, const std::shared_ptr<IQVNItem>& Item) override
    {
        script.calls << QStringLiteral("internal %1 %2").arg(SavedCopy, LocalPath);
        return script.internal ? script.internal(SavedCopy, LocalPath)
                               : TQVNViewCommands::InternalMerge(SavedCopy, LocalPath, Item);
    }
    void Merge(const QString& LocalPath, const std::shared_ptr<IVSSItem>& Latest, QString& ResultFile,
               const std::shared_ptr<IVSSItem>& Base) override
    {
        script.calls << QStringLiteral("visual %1 latest %2 base %3")
                            .arg(LocalPath)
                            .arg(Latest->VersionNumber())
                            .arg(Base->VersionNumber());
        ResultFile = script.visual ? script.visual(LocalPath) : QString();
    }

private:
    MergeScript& script;
};

class ScriptedCommandsFactory : public TQVNCommandsFactory {
public:
    std::unique_ptr<TQVNViewCommands> CreateViewCommands() override
    {
        return std::make_unique<ScriptedViewCommands>(script);
    }
    MergeScript script;
};

const QString Base = QStringLiteral("one\ntwo\nthree\n");
const QString Markers = QStringLiteral("<<<<<<< SourceSafe version");

class CheckInUndo : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        previousCommands = std::exchange(QVNCommandsFactory, &commands);
        setIniOption("Multiple_Checkouts", "Yes");
        for (const char* name : {"a.pas", "b.pas"})
            joeCommits(name, Base);
    }
    void TearDown() override
    {
        QVNCommandsFactory = previousCommands;
        ExecutorTest::TearDown();
    }

    // Admin checks the file out beside anybody else.
    void share(const QString& name)
    {
        TQVNCheckoutFlags flags;
        flags.GetLocalCopy = true;
        flags.Exclusive = false;
        flags.ReplaceWriteable = 1;
        item(name)->CheckOut(local(name), QString(), flags);
    }
    // Joe checks a new text in through his own shared check-out.
    void joeCommits(const QString& name, const QString& text)
    {
        const auto db = joe();
        const QString copy = joeFolder + '/' + name;
        db->checkout(vssItem(*db, name), "", copy.toStdString(), VSSFLAG_CHKEXCLUSIVENO);
        write(copy, text);
        db->checkin(vssItem(*db, name), "", copy.toStdString(), 0);
    }
    // Admin has a.pas checked out with his change of line Line; Joe checks
    // in a change of line 1 meanwhile.
    void changedByBoth(int line)
    {
        share("a.pas");
        QStringList lines = Base.split('\n');
        lines[line - 1] += " mine";
        write(local("a.pas"), lines.join('\n'));
        joeCommits("a.pas", QStringLiteral("one Joe's %1\ntwo\nthree\n").arg(++joesChanges));
    }
    QString savedCopy() const { return adminFolder + "/a.org"; }

    ScriptedCommandsFactory commands;
    TQVNCommandsFactory* previousCommands = nullptr;
    int joesChanges = 0;
};

} // namespace

// A file checked out at the newest version goes in as it is, without a
// merge; a file of the keep-writeable masks stays writeable.
TEST_F(CheckInUndo, CheckedOutAtTheNewestVersionGoesInWithoutAMerge)
{
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept writeable" : "read-only");
        const auto files = QVNRegFactory->CreateRegWriteableFiles();
        files->SetMasks(kept ? QStringList{"*/a.pas"} : QStringList());
        files->Save();
        share("a.pas");
        const QString mine = QStringLiteral("unit a; { mine, %1 }\n").arg(kept);
        write(local("a.pas"), mine);
        const int before = latest("a.pas");
        const auto checkIn = QVNExecuteFactory->CreateCheckIn();
        checkIn->Flags().ReadOnly = true;
        run(*checkIn, {"a.pas"}, QStringLiteral("my change"));
        EXPECT_EQ(latest("a.pas"), before + 1);
        EXPECT_EQ(stored("a.pas"), mine);
        EXPECT_EQ(item("a.pas")->GetCheckOutState(), cosNotCheckedOut);
        EXPECT_EQ(IsReadOnly(local("a.pas")), !kept);
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}}));
    }
    EXPECT_TRUE(commands.script.calls.isEmpty());
    EXPECT_TRUE(logs.isEmpty());
}

// The base is the version of the current user's own check-out record,
// whoever else has the file checked out, and the file itself when that is
// the newest version or the user has no record.
TEST_F(CheckInUndo, BaseIsTheVersionOfTheUsersOwnCheckOut)
{
    // b.pas: Joe from version 2, Admin from version 3, newest 3.
    {
        const auto db = joe();
        db->checkout(vssItem(*db, "b.pas"), "", (joeFolder + "/b.pas").toStdString(), VSSFLAG_CHKEXCLUSIVENO);
    }
    share("b.pas");
    write(local("b.pas"), "one\ntwo\nthree mine\n");
    item("b.pas")->CheckIn(local("b.pas"), QString(), TQVNCheckinFlags());
    share("b.pas");
    // a.pas: Admin from version 2 while Joe checks in 3 and 4.
    share("a.pas");
    joeCommits("a.pas", "one\ntwo\nthree\nfour\n");
    joeCommits("a.pas", "one\ntwo\nthree\nfour\nfive\n");
    struct Case {
        const char* name;
        const char* user;
        int base;
        bool itself;
    } cases[] = {
        {"b.pas", "Admin", 3, true}, {"b.pas", "Joe", 2, false}, {"b.pas", "Nobody", 3, true},
        {"a.pas", "Admin", 2, false}, {"a.pas", "ADMIN", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.user);
        const auto vssItem = item(c.name)->GetVSSItem();
        const auto base = CheckedOutVersion(vssItem, c.user);
        EXPECT_EQ(base->VersionNumber(), c.base);
        EXPECT_EQ(base == vssItem, c.itself);
    }
    ASSERT_EQ(checkouts("b.pas").front().user, "Joe") << "Joe's record comes first";
}

// Joe checked in a change of another line meanwhile: SourceSafe merges it
// with Admin's text from Admin's base, and nothing is asked.
TEST_F(CheckInUndo, ChangedMeanwhileByAnotherUserIsMergedFromTheUsersBase)
{
    changedByBoth(3);
    const auto checkIn = QVNExecuteFactory->CreateCheckIn();
    run(*checkIn, {"a.pas"}, QStringLiteral("merged"));
    EXPECT_EQ(latest("a.pas"), 4);
    EXPECT_EQ(stored("a.pas"), "one Joe's 1\ntwo\nthree mine\n");
    EXPECT_EQ(read(local("a.pas")), "one Joe's 1\ntwo\nthree mine\n");
    EXPECT_EQ(item("a.pas")->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}}));
    EXPECT_TRUE(commands.script.calls.isEmpty());
    EXPECT_TRUE(logs.isEmpty());
}

// Both changed line 1: the file stops with the line naming where Admin's
// text is, stays checked out with no new version, holds the markers, and
// its editor shows them once the executor goes; nobody is told it was
// checked in. The next file goes in.
TEST_F(CheckInUndo, ConflictStopsTheFileWhichStaysCheckedOut)
{
    changedByBoth(1);
    share("b.pas");
    write(local("b.pas"), "one\ntwo\nthree mine\n");
    ide->openFile(local("a.pas"));
    const auto editor = ide->topBuffer();
    QStringList toldCheckedIn;
    QVNItemHooks().ItemCheckedIn = [&](const std::shared_ptr<IQVNItem>& item) { toldCheckedIn << item->GetName(); };
    {
        const auto checkIn = QVNExecuteFactory->CreateCheckIn();
        run(*checkIn, {"a.pas", "b.pas"}, QStringLiteral("conflict"));
    }
    EXPECT_EQ(toldCheckedIn, QStringList{"b.pas"}) << "a check-in that conflicted is no check-in to the comments";
    EXPECT_EQ(logs, (QList<QStringList>{{"a.pas - The merge window is not available yet; the file holds the conflict "
                                         "markers and your text is in " +
                                         savedCopy()}}));
    EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, false}, {1, true}}));
    EXPECT_EQ(item("a.pas")->GetCheckOutState(), cosCheckedOutByMe);
    EXPECT_EQ(latest("a.pas"), 3);
    EXPECT_EQ(read(savedCopy()), "one mine\ntwo\nthree\n");
    EXPECT_TRUE(read(local("a.pas")).startsWith(Markers));
    EXPECT_TRUE(editor->plainText().startsWith(Markers)) << "reloaded: " << editor->plainText().toStdString();
    EXPECT_EQ(item("b.pas")->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_EQ(commands.script.calls, QStringList{"internal " + savedCopy() + " " + local("a.pas")});
}

// The saved copy is looked for under the extension the database names
// (SrcSafe.ini "Merge_Backup_Extension"), else under the add-in's
// "MergeExt". Whatever it is called, a conflict is told from the file
// still checked out with no new version: never done.
TEST_F(CheckInUndo, ConflictIsToldFromTheCheckOutWhateverTheSavedCopyIsCalled)
{
    struct Case {
        const char* label;
        std::optional<std::string> databaseExt;
        QString addInExt;
        QString line;
    } cases[] = {
        {"the add-in's extension differs", {}, ".bak", "a.pas - The file was not checked in because there are still conflicts."},
        {"the database names one", ".sav", ".org", "your text is in " + adminFolder + "/a.sav"},
        {"the database names one without its dot", "keep", ".org", "your text is in " + adminFolder + "/a.keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written as it stands, as a person may write it.
        if (c.databaseExt) {
            vss::IniFile::setValue(ini.toStdString(), "Merge_Backup_Extension", *c.databaseExt);
            reopenDatabases();
        }
        QVNRegFactory->CreateRegDiffView()->SetMergeExt(c.addInExt);
        changedByBoth(1);
        logs.clear();
        const auto checkIn = QVNExecuteFactory->CreateCheckIn();
        run(*checkIn, {"a.pas"});
        ASSERT_EQ(logs.size(), 1);
        EXPECT_TRUE(logs[0].join('\n').endsWith(c.line)) << logs[0].join('\n').toStdString();
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, false}}));
        EXPECT_EQ(item("a.pas")->GetCheckOutState(), cosCheckedOutByMe);
        item("a.pas")->UndoCheckOut(local("a.pas"), TQVNUndoCheckoutFlags());
    }
}

// Once the merge window (here scripted) saved a merge, the user is asked
// whether to check it in now: Yes checks the merged text in and SourceSafe
// removes the saved copy; No, or a merge not saved, leaves the file checked
// out; merged text that still holds markers is refused by SourceSafe.
TEST_F(CheckInUndo, AMergeSavedInTheWindowIsCheckedInWhenTheUserSaysSo)
{
    const QString merged = QStringLiteral("one Joe's mine\ntwo\nthree\n");
    struct Case {
        const char* label;
        std::optional<QString> saved; // what the window writes; none: not saved
        std::optional<int> answer;
        bool checkedIn;
        bool logged;
    } cases[] = {
        {"saved, Yes", merged, IDYES, true, false},
        {"saved, No", merged, IDNO, false, false},
        {"not saved", {}, {}, false, false},
        {"saved with markers, Yes", {}, IDYES, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        changedByBoth(1);
        const int before = latest("a.pas");
        const bool keepsMarkers = c.logged;
        commands.script.internal = [&](const QString& savedCopy, const QString& path) {
            EXPECT_EQ(read(savedCopy), "one mine\ntwo\nthree\n");
            if (c.saved)
                write(path, *c.saved);
            return c.saved.has_value() || keepsMarkers;
        };
        if (c.answer)
            prompts().expectMessageBox(exactly("Would you like to check it in now?"), *c.answer);
        logs.clear();
        const auto checkIn = QVNExecuteFactory->CreateCheckIn();
        run(*checkIn, {"a.pas"});
        EXPECT_EQ(latest("a.pas"), c.checkedIn ? before + 1 : before);
        EXPECT_EQ(item("a.pas")->GetCheckOutState(), c.checkedIn ? cosNotCheckedOut : cosCheckedOutByMe);
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, c.checkedIn}}));
        EXPECT_EQ(logs.size(), c.logged ? 1 : 0);
        if (c.checkedIn) {
            EXPECT_EQ(stored("a.pas"), merged);
            EXPECT_FALSE(QFile::exists(savedCopy()));
        } else {
            EXPECT_TRUE(QFile::exists(savedCopy())) << "the user's text is kept";
            item("a.pas")->UndoCheckOut(local("a.pas"), TQVNUndoCheckoutFlags());
            QFile::remove(savedCopy());
        }
    }
}

// Without the merge control, a check-in executor made while "InternalMerge"
// is off warns once, switches the setting on for good and uses the built-in
// merge.
TEST_F(CheckInUndo, WithoutTheMergeControlTheBuiltInMergeIsSwitchedOnOnce)
{
    QVNRegFactory->CreateRegOptions()->SetInternalMerge(false);
    prompts().expectMessageBox(
        exactly("Quorvane can not use the SourceSafe merge OCX because it is not installed on your computer."), IDOK);
    QVNExecuteFactory->CreateCheckIn();
    ASSERT_EQ(prompts().shownPrompts().size(), 1);
    EXPECT_EQ(prompts().shownPrompts()[0].helpContext, 68);
    EXPECT_EQ(prompts().shownPrompts()[0].flags & vcl::MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(QVNRegFactory->CreateRegOptions()->GetInternalMerge());
    QVNExecuteFactory->CreateCheckIn();
    EXPECT_EQ(prompts().shownPrompts().size(), 1) << "warned once";
    EXPECT_TRUE(dynamic_cast<TQVNInternalMergeCheckIn*>(CreateMergeCheckIn().get()));
}

// The visual merge: a saved copy left by an earlier conflict asks whether
// its conflicts were resolved (Yes checks in without merging again, No may
// redo the merge); the merge's result goes in after the user confirms it;
// an empty result means conflicts are left.
TEST_F(CheckInUndo, VisualMergeChecksInWhatTheUserResolved)
{
    using vcl::ScriptedPrompts;
    const QString resolved = QStringLiteral("one Joe's and mine\ntwo\nthree\n");
    const QString result = adminFolder + "/../result.pas";
    struct Case {
        const char* label;
        bool conflictedBefore;   // a first check-in left the saved copy
        QList<QPair<QString, int>> questions;
        std::optional<QString> visualResult; // none: the merge is not run
        bool checkedIn;
        bool reload;                         // ended with EAbortAndReload
    } cases[] = {
        {"leftover, resolved", true, {{"Have all conflicts in a.pas been resolved?", IDYES}}, {}, true, false},
        {"leftover, not resolved, no redo", true,
         {{"Have all conflicts in a.pas been resolved?", IDNO}, {"Redo automatic merge?", IDNO}}, {}, false, false},
        {"merged, Yes", false, {{"a.pas has been merged. Would you like to check it in now?", IDYES}}, resolved, true,
         false},
        {"merged, No", false, {{"a.pas has been merged. Would you like to check it in now?", IDNO}}, resolved, false,
         true},
        {"empty result", false, {{"The file was not checked in because there are still conflicts.", IDOK}}, "", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        commands.script.calls.clear();
        changedByBoth(1);
        if (c.conflictedBefore) {
            item("a.pas")->CheckIn(local("a.pas"), QString(), TQVNCheckinFlags());
            ASSERT_TRUE(QFile::exists(savedCopy()));
            write(local("a.pas"), resolved);
        }
        commands.script.visual = [&](const QString&) {
            write(result, *c.visualResult);
            return result;
        };
        for (const auto& [question, answer] : c.questions)
            prompts().expectMessageBox(exactly(question), answer);
        const int before = latest("a.pas");
        const auto a = item("a.pas");
        TQVNSSMergeCheckIn strategy;
        bool reload = false;
        try {
            strategy.MergeCheckIn(a, local("a.pas"), CheckedOutVersion(a->GetVSSItem(), "Admin"), TQVNCheckinFlags(),
                                  QString());
        } catch (const EAbortAndReload&) {
            reload = true;
        } catch (const EAbort&) {
        }
        EXPECT_EQ(reload, c.reload);
        EXPECT_EQ(latest("a.pas"), c.checkedIn ? before + 1 : before);
        if (c.checkedIn) {
            EXPECT_EQ(stored("a.pas"), resolved);
            EXPECT_FALSE(QFile::exists(savedCopy()));
        }
        EXPECT_EQ(commands.script.calls.size(), c.visualResult ? 1 : 0);
        if (c.visualResult) {
            EXPECT_EQ(commands.script.calls[0],
                      QStringLiteral("visual %1 latest %2 base %3").arg(local("a.pas")).arg(before).arg(before - 1));
        }
        if (!c.checkedIn)
            item("a.pas")->UndoCheckOut(local("a.pas"), TQVNUndoCheckoutFlags());
        QFile::remove(savedCopy());
    }
}

// Undo Check Out asks only about a changed file; No leaves it checked out
// with the user's text. A file of the keep-writeable masks stays writeable.
// Unsaved editor text counts as a change: it is saved first, then asked about.
TEST_F(CheckInUndo, UndoAsksOnlyWhenTheFileChanged)
{
    const QString question = " has changed. Undo check out and lose changes?";
    struct Case {
        const char* label;
        QString text;     // in the local file; empty: unchanged
        bool inEditor;    // typed into the IDE's buffer, not saved
        bool kept;
        std::optional<int> answer;
        bool undone;
    } cases[] = {
        {"unchanged", {}, false, false, {}, true},
        {"changed, Yes", "one\ntwo mine\nthree\n", false, false, IDYES, true},
        {"changed, No", "one\ntwo mine\nthree\n", false, false, IDNO, false},
        {"changed in the editor, No", "one\ntwo typed\nthree\n", true, false, IDNO, false},
        {"unchanged, kept writeable", {}, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto files = QVNRegFactory->CreateRegWriteableFiles();
        files->SetMasks(c.kept ? QStringList{"*/a.pas"} : QStringList());
        files->Save();
        share("a.pas");
        std::shared_ptr<host::SourceBuffer> editor;
        if (c.inEditor) {
            ide->openFile(local("a.pas"));
            editor = ide->topBuffer();
            editor->setText(c.text);
        } else if (!c.text.isEmpty()) {
            write(local("a.pas"), c.text);
        }
        if (c.answer)
            prompts().expectMessageBox(exactly(local("a.pas") + question), *c.answer);
        {
            const auto undo = QVNExecuteFactory->CreateUndoCheckOut();
            undo->Flags().ReadOnly = true;
            run(*undo, {"a.pas"});
        }
        EXPECT_EQ(item("a.pas")->GetCheckOutState(), c.undone ? cosNotCheckedOut : cosCheckedOutByMe);
        EXPECT_EQ(read(local("a.pas")), c.undone ? Base : c.text);
        EXPECT_EQ(IsReadOnly(local("a.pas")), c.undone && !c.kept);
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, c.undone}}));
        if (editor) {
            EXPECT_EQ(editor->plainText(), c.text) << "the user's text stays in the editor";
        }
        if (!c.undone)
            item("a.pas")->UndoCheckOut(local("a.pas"), TQVNUndoCheckoutFlags());
        if (editor)
            ide->closeAll();
    }
    EXPECT_TRUE(logs.isEmpty());
}
