// Get and Check Out over a real database, two users and their working
// folders: the writeable-file question and its memory for one run, the
// keep-writeable masks, missing folders made level by level, a file another
// user has checked out, and pinned files with the branch offer.
#include "ExecutorTest.h"

#include "vss/ssauto.h"
#include "uQVNExecuteFactory.h"
#include "uQVNExecuteGetCheckOut.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QDir>
#include <QFileInfo>

using namespace operationstest;
using accesstest::q;

namespace {

class GetCheckOut : public ExecutorTest {
protected:
    // The user's own text in a writeable copy.
    void edit(const QString& name) { write(local(name), mine(name)); }
    static QString mine(const QString& name) { return QStringLiteral("unit %1; { mine }\n").arg(name); }
    static QString original(const QString& name) { return QStringLiteral("unit %1;\n").arg(name); }
    void keepWriteable(const QStringList& masks)
    {
        const auto files = QVNRegFactory->CreateRegWriteableFiles();
        files->SetMasks(masks);
        files->Save();
    }
    void expectReplaceQuestion(const QString& name, int answer)
    {
        prompts().expectMessageDialog(exactly(local(name) + " is writeable, replace?"), answer);
    }
};

} // namespace

// Over writeable copies holding the user's text, each answer decides its own
// file; Yes to All and No to All decide the rest of the run without asking;
// closing the dialog another way keeps the previous decision.
TEST_F(GetCheckOut, WriteableFilesAreAskedAboutUntilAnAnswerForAll)
{
    using namespace vcl;
    const QStringList names{"a.pas", "b.pas", "c.pas", "d.pas"};
    struct Case {
        const char* label;
        QList<int> answers; // one per question, in file order
        QStringList replaced;
    } cases[] = {
        {"Yes to All at the first", {mrYesToAll}, names},
        {"No to All at the first", {mrNoToAll}, {}},
        {"Yes, No, then Yes to All", {mrYes, mrNo, mrYesToAll}, {"a.pas", "c.pas", "d.pas"}},
        {"Yes, closed, No, closed", {mrYes, mrCancel, mrNo, mrCancel}, {"a.pas", "b.pas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& name : names)
            edit(name);
        for (int i = 0; i < c.answers.size(); ++i)
            expectReplaceQuestion(names[i], c.answers[i]);
        const auto get = QVNExecuteFactory->CreateGet();
        get->Flags().ReplaceWriteable = 0;
        run(*get, names);
        EXPECT_TRUE(prompts().pending().isEmpty());
        for (int i = 0; i < names.size(); ++i) {
            const bool replaced = c.replaced.contains(names[i]);
            EXPECT_EQ(read(local(names[i])), replaced ? original(names[i]) : mine(names[i])) << names[i].toStdString();
            EXPECT_EQ(IsReadOnly(local(names[i])), replaced) << names[i].toStdString();
            EXPECT_EQ(done[i].second, replaced) << names[i].toStdString() << ": a file kept is skipped, not done";
        }
    }
    EXPECT_TRUE(logs.isEmpty()) << "a skipped file is no error";
}

// Yes to All lasts for one run: the next run of the same executor asks again.
TEST_F(GetCheckOut, AnAnswerForAllIsForgottenAtTheNextRun)
{
    using namespace vcl;
    const auto get = QVNExecuteFactory->CreateGet();
    get->Flags().ReplaceWriteable = 0;
    edit("a.pas");
    edit("b.pas");
    expectReplaceQuestion("a.pas", mrYesToAll);
    run(*get, {"a.pas", "b.pas"});
    edit("a.pas");
    edit("b.pas");
    expectReplaceQuestion("a.pas", mrNoToAll);
    run(*get, {"a.pas", "b.pas"});
    EXPECT_EQ(read(local("a.pas")), mine("a.pas"));
    EXPECT_EQ(read(local("b.pas")), mine("b.pas"));
}

// The options decide without a question: replace, skip (nothing reported),
// and a file of the keep-writeable masks is replaced and stays writeable
// although the options ask for read-only copies.
TEST_F(GetCheckOut, GetReplacesSkipsOrKeepsWriteableWithoutAsking)
{
    joeChecksIn("b.pas", "unit b; { Joe's }\n");
    keepWriteable({"*/b.pas"});
    struct Case {
        int replaceWriteable;
        QString a; // a.pas afterwards (writeable with the user's text before)
        bool aDone;
    } cases[] = {{1, original("a.pas"), true}, {2, mine("a.pas"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaceWriteable);
        edit("a.pas");
        edit("b.pas");
        const auto get = QVNExecuteFactory->CreateGet();
        get->Flags().ReplaceWriteable = uint8_t(c.replaceWriteable);
        get->Flags().ReadOnly = true;
        run(*get, {"a.pas", "b.pas", "c.pas"});
        EXPECT_EQ(read(local("a.pas")), c.a);
        EXPECT_EQ(done[0].second, c.aDone);
        EXPECT_EQ(read(local("b.pas")), "unit b; { Joe's }\n") << "kept writeable: replaced even under skip";
        EXPECT_TRUE(IsWriteable(local("b.pas")));
        EXPECT_TRUE(IsReadOnly(local("c.pas")));
        EXPECT_EQ(get->Flags().ReadOnly, true) << "the mask changed the options for b.pas only";
    }
    // Asked about a writeable copy, a kept-writeable file is not asked about.
    edit("a.pas");
    edit("b.pas");
    expectReplaceQuestion("a.pas", vcl::mrNo);
    const auto get = QVNExecuteFactory->CreateGet();
    get->Flags().ReplaceWriteable = 0;
    run(*get, {"a.pas", "b.pas"});
    EXPECT_EQ(read(local("a.pas")), mine("a.pas"));
    EXPECT_EQ(read(local("b.pas")), "unit b; { Joe's }\n");
    EXPECT_TRUE(logs.isEmpty());
}

// Under merge, a writeable copy holding the user's change takes Joe's newer
// version without a question: lines changed on one side only are merged and
// the copy stays writeable; where both changed a line, the copy gets the
// conflict markers and the user's own text is kept beside it.
TEST_F(GetCheckOut, GetUnderMergeKeepsTheUsersChanges)
{
    struct Case {
        const char* label;
        const char* mine;   // Admin's copy of line 1..3
        QString expected;   // the copy afterwards; empty: the markers
    } cases[] = {
        {"other lines", "one\ntwo\nthree mine\n", "one Joe's\ntwo\nthree mine\n"},
        {"the same line", "one mine\ntwo\nthree\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        joeChecksIn("a.pas", "one\ntwo\nthree\n");
        const auto get = QVNExecuteFactory->CreateGet();
        get->Flags().ReplaceWriteable = 1;
        run(*get, {"a.pas"});
        write(local("a.pas"), c.mine);
        joeChecksIn("a.pas", "one Joe's\ntwo\nthree\n");
        get->Flags().ReplaceWriteable = 3;
        run(*get, {"a.pas"});
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, true}}));
        EXPECT_TRUE(IsWriteable(local("a.pas")));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(read(local("a.pas")).startsWith("<<<<<<< SourceSafe version")) << read(local("a.pas")).toStdString();
            EXPECT_EQ(read(adminFolder + "/a.org"), c.mine);
        } else {
            EXPECT_EQ(read(local("a.pas")), c.expected);
        }
    }
    EXPECT_TRUE(logs.isEmpty());
}

// A file in folders that do not exist yet asks for each missing level, the
// top one first. Yes to All and No to All last as long as the executor; a
// level not made stops that file with "<folder> does not exist" and the run
// goes on.
TEST_F(GetCheckOut, MissingFoldersAreAskedForLevelByLevel)
{
    using namespace vcl;
    accesstest::addFile(ini, "$/Proj/sub/deep", "x.pas", "unit x;\n");
    accesstest::addFile(ini, "$/Proj/other", "z.pas", "unit z;\n");
    setAdminWorkingFolder();
    const QString sub = adminFolder + "/sub", deep = sub + "/deep", other = adminFolder + "/other";
    struct Case {
        const char* label;
        QList<int> answers; // for sub, then deep
        bool subMade, deepMade;
        // The next run on other/z.pas: asked (answered Yes) or not, made or not.
        bool laterAsked, laterMade;
    } cases[] = {
        {"Yes, Yes", {mrYes, mrYes}, true, true, true, true},
        {"Yes, No", {mrYes, mrNo}, true, false, true, true},
        {"Cancel", {mrCancel}, false, false, true, true},
        {"Yes to All", {mrYesToAll}, true, true, false, true},
        {"No to All", {mrNoToAll}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(sub).removeRecursively();
        QDir(other).removeRecursively();
        logs.clear();
        const QStringList folders{sub, deep};
        for (int i = 0; i < c.answers.size(); ++i)
            prompts().expectMessageDialog(exactly("Folder " + folders[i] + " not found, create?"), c.answers[i]);
        const auto get = QVNExecuteFactory->CreateGet();
        TQVNItemList list;
        list.Add(itemOf("$/Proj/sub/deep/x.pas"));
        list.Add(item("a.pas"));
        run(*get, list);
        EXPECT_EQ(QFileInfo(sub).isDir(), c.subMade);
        EXPECT_EQ(QFileInfo(deep).isDir(), c.deepMade);
        EXPECT_EQ(read(local("sub/deep/x.pas")), c.deepMade ? "unit x;\n" : "<missing>");
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, c.deepMade}, {1, true}}));
        EXPECT_EQ(logs, c.deepMade ? QList<QStringList>() : QList<QStringList>{{"x.pas - " + deep + " does not exist"}});

        logs.clear();
        if (c.laterAsked)
            prompts().expectMessageDialog(exactly("Folder " + other + " not found, create?"), mrYes);
        list.Clear();
        list.Add(itemOf("$/Proj/other/z.pas"));
        run(*get, list);
        EXPECT_EQ(read(local("other/z.pas")), c.laterMade ? "unit z;\n" : "<missing>");
        EXPECT_EQ(logs.size(), c.laterMade ? 0 : 1);
    }
}

// Check Out over a writeable copy: without a local copy nothing is asked and
// the copy keeps the user's text; under skip the file counts as handled but
// is not checked out; asked, Yes replaces it and No skips it; a file of the
// keep-writeable masks is replaced without a question.
TEST_F(GetCheckOut, CheckOutOverAWriteableCopy)
{
    using namespace vcl;
    struct Case {
        const char* label;
        bool getLocalCopy;
        int replaceWriteable;
        std::optional<int> answer;
        bool keptWriteable;
        bool checkedOut, replaced, isDone;
    } cases[] = {
        {"no local copy", false, 0, {}, false, true, false, true},
        {"skip", true, 2, {}, false, false, false, true},
        {"asked, Yes", true, 0, mrYes, false, true, true, true},
        {"asked, No", true, 0, mrNo, false, false, false, false},
        {"kept writeable", true, 0, {}, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        keepWriteable(c.keptWriteable ? QStringList{"*/a.pas"} : QStringList());
        edit("a.pas");
        if (c.answer)
            expectReplaceQuestion("a.pas", *c.answer);
        {
            const auto checkOut = QVNExecuteFactory->CreateCheckOut();
            checkOut->Flags().GetLocalCopy = c.getLocalCopy;
            checkOut->Flags().ReplaceWriteable = uint8_t(c.replaceWriteable);
            run(*checkOut, {"a.pas"});
        }
        EXPECT_EQ(item("a.pas")->GetCheckOutState(), c.checkedOut ? cosCheckedOutByMe : cosNotCheckedOut);
        EXPECT_EQ(read(local("a.pas")), c.replaced ? original("a.pas") : mine("a.pas"));
        EXPECT_TRUE(IsWriteable(local("a.pas")));
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, c.isDone}}));
        EXPECT_TRUE(logs.isEmpty());
        if (c.checkedOut)
            item("a.pas")->UndoCheckOut(local("a.pas"), TQVNUndoCheckoutFlags());
    }
}

// A file Joe has checked out asks with his name; Yes checks it out beside
// him, shared, for that file only: the next file is checked out exclusively
// as the options say. No skips it without a message.
TEST_F(GetCheckOut, FileCheckedOutByAnotherUserAsksWithTheirName)
{
    setIniOption("Multiple_Checkouts", "Yes");
    {
        const auto db = joe();
        db->checkout(vssItem(*db, "a.pas"), "", (joeFolder + "/a.pas").toStdString(), VSSFLAG_CHKEXCLUSIVENO);
    }
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        prompts().expectMessageBox(exactly(local("a.pas") + " is already checked out to Joe, Continue?"), answer);
        const auto checkOut = QVNExecuteFactory->CreateCheckOut();
        checkOut->Flags().Exclusive = true;
        run(*checkOut, {"a.pas", "b.pas"});
        EXPECT_EQ(prompts().shownPrompts().last().flags & 0xFF, MB_YESNO | MB_ICONQUESTION);
        const auto a = checkouts("a.pas");
        if (answer == IDYES) {
            ASSERT_EQ(a.size(), 2u);
            EXPECT_EQ(a[1].user, "Admin");
            EXPECT_FALSE(a[1].exclusive);
        } else {
            EXPECT_EQ(a.size(), 1u) << "Joe's alone";
        }
        const auto b = checkouts("b.pas");
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(b[0].exclusive) << "the user's option again for the next file";
        EXPECT_EQ(done, (QList<QPair<int, bool>>{{0, answer == IDYES}, {1, true}}));
        EXPECT_TRUE(logs.isEmpty());
        for (const char* name : {"a.pas", "b.pas"})
            if (item(name)->GetCheckOutState() == cosCheckedOutByMe)
                item(name)->UndoCheckOut(local(name), TQVNUndoCheckoutFlags());
    }
}

// A file pinned in its project (its newest pin entry not undone by a newer
// unpin) is offered a branch when another project shares it: Yes branches
// and checks out the branched file, No refuses it; a file not shared is
// refused without a question. With the pin check off, pinning is not
// examined and SourceSafe's own refusal is the log line.
TEST_F(GetCheckOut, PinnedFilesAreBranchedOrRefused)
{
    const QString refused = "a.pas - The file is pinned and can not be checked out";
    const QString offer = "The file " + local("a.pas") +
                          " is pinned, and can only be checked out if it is branched. Would you like to branch the file?";
    // Shares made by a case stay for the later ones; the branch comes last.
    struct Case {
        const char* label;
        bool share, checkPinned;
        std::optional<int> answer;
        QStringList log;
        bool branched;
    } cases[] = {
        {"not shared", false, true, {}, {refused}, false},
        {"check off", true, false, {}, {"a.pas - File $/Proj/a.pas is pinned and cannot be checked out"}, false},
        {"shared, No", false, true, IDNO, {refused}, false},
        {"shared, Yes", false, true, IDYES, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t links = 0;
        {
            const auto db = joe();
            if (c.share)
                db->share(db->newProject(db->item("$/", false), "Other", ""), vssItem(*db, "a.pas"), "");
            db->pin(vssItem(*db, "a.pas"), 1);
            links = db->links(vssItem(*db, "a.pas")).size();
        }
        logs.clear();
        if (c.answer)
            prompts().expectMessageBox(exactly(offer), *c.answer);
        const auto checkOut = QVNExecuteFactory->CreateCheckOut();
        checkOut->Flags().CheckPinned = c.checkPinned;
        run(*checkOut, {"a.pas", "c.pas"});
        EXPECT_EQ(logs, c.log.isEmpty() ? QList<QStringList>() : QList<QStringList>{c.log});
        EXPECT_EQ(item("a.pas")->GetCheckOutState(), c.branched ? cosCheckedOutByMe : cosNotCheckedOut);
        EXPECT_EQ(item("c.pas")->GetCheckOutState(), cosCheckedOutByMe) << "the run goes on";
        const auto db = joe();
        EXPECT_EQ(db->links(vssItem(*db, "a.pas")).size(), c.branched ? 1u : links);
        EXPECT_EQ(vssItem(*db, "a.pas").pinnedVersion, c.branched ? 0 : 1);
        for (const char* name : {"a.pas", "c.pas"})
            if (item(name)->GetCheckOutState() == cosCheckedOutByMe)
                item(name)->UndoCheckOut(local(name), TQVNUndoCheckoutFlags());
        if (!c.branched)
            db->unpin(vssItem(*db, "a.pas"));
    }
}

// The pin test reads the project's history newest first: an unpin newer
// than the pin frees the file; the entry must name the file's whole path.
TEST_F(GetCheckOut, PinnedIsTheNewestPinEntryOfTheFilesOwnPath)
{
    accesstest::addFile(ini, "$/Proj", "a.p", "unit ap;\n");
    const auto db = joe();
    const auto pinned = [&](const char* name) {
        std::shared_ptr<IQVNItem> it;
        ItemsManager->GetItemOf(QStringLiteral("$/Proj/") + name, item("a.pas")->GetDatabase(), it, false);
        return IsPinned(*it->GetVSSItem());
    };
    EXPECT_FALSE(pinned("a.pas"));
    db->pin(vssItem(*db, "a.pas"), 1);
    EXPECT_TRUE(pinned("a.pas"));
    EXPECT_FALSE(pinned("a.p")) << "$/Proj/a.pas is not $/Proj/a.p";
    db->unpin(vssItem(*db, "a.pas"));
    EXPECT_FALSE(pinned("a.pas"));
    db->pin(vssItem(*db, "a.pas"), 1);
    EXPECT_TRUE(pinned("a.pas"));
}
