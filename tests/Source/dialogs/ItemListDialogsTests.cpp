// The item list dialogs over a real database with Admin and Joe, each with a
// working folder: made through the form factory and worked as the user
// does (mouse clicks on the rows' boxes, Space, typed comments, the
// advanced options, OK, Apply), with the results read back from SourceSafe
// and through SS.EXE.
#include "ExecutorTest.h"
#include "SampleItems.h"
#include "SsProcess.h"
#include "TestApp.h"

#include "QVNListView.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uFrmAdvancedGet.h"
#include "uFrmAdvancedUndo.h"
#include "uFrmItemListViewAdd.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vss/ssauto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

using namespace operationstest;
using accesstest::q;

namespace {

// Fixture for dialogs run against a live database. A test makes a form, calls Initialize() with a
// list and an executor, and hands showModal() the user's steps; it deletes the form before it
// reads the outcome from files, history, check-outs and SS.EXE. Tests that need no modal loop hold
// the form in a unique_ptr instead and ask it directly.
class ItemListDialogs : public ExecutorTest {
protected:
    // Shows the dialog as a command does; work gets it shown and active and
    // works it. The execute logs shown meanwhile are kept in logs.
    template <class Form>
    int showModal(Form* form, const std::function<void(Form*)>& work)
    {
        // The handler is asked about each dialog shown while it is in scope, so it meets both the
        // form itself and the execute logs that a click on OK or Apply opens from within work.
        vcl::ScopedModalHandler handler([&](QDialog* shown) -> int {
            if (auto* log = qobject_cast<TFrmExecuteLog*>(shown)) {
                logs << log->mmLog->toPlainText().split('\n');
                return vcl::mrOk;
            }
            // A dialog nobody planned for is recorded as a failure and cancelled, so that the run
            // goes on instead of waiting for a user.
            if (shown != form) {
                ADD_FAILURE() << "unexpected form " << shown->windowTitle().toStdString();
                return vcl::mrCancel;
            }
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            work(form);
            // Work can end with the form still open, for example when an ASSERT in the lambda
            // returns early; mrCancel then ends the modal call. Otherwise the form has closed
            // itself and its own result counts.
            return form->isVisible() ? vcl::mrCancel : form->result();
        });
        return form->ShowModal();
    }

    static QPoint boxOf(TQVNListView* list, int row)
    {
        // Only the row's rectangle is known at first: a hit test at its centre returns the row's
        // StateRect, and the centre of that is where the box is. No pixel offset needs to follow a
        // change of style or indent.
        return list->GetHitTestInfoAt(list->RowRect(row).center()).StateRect.center();
    }
    static QPoint captionOf(TQVNListView* list, int row)
    {
        // A click 60 pixels in from the left lands on the caption, clear of the box, so it selects
        // the row and leaves its check alone. A row at left 0 with its centre at y 28 gives (60,
        // 28).
        const QRect r = list->RowRect(row);
        return {r.left() + 60, r.center().y()};
    }
    // The user's clicks come apart, so no two make a double click, and the
    // queue empties before each (the buttons have followed their actions).
    static void tick(TQVNListView* list, int row)
    {
        qvntest::waitForIdle();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, boxOf(list, row), 300);
    }
    static void select(TQVNListView* list, int row)
    {
        qvntest::waitForIdle();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionOf(list, row), 300);
    }
    static void click(QWidget* control)
    {
        // Button states are updated when the queue is empty; without this wait a click could reach
        // a button that is still disabled and do nothing.
        qvntest::waitForIdle();
        // A check box or radio button answers on its box; a push button anywhere.
        auto* box = qobject_cast<QAbstractButton*>(control);
        // The cast gives null for a memo, which is clicked in its centre to take the focus. A
        // check box 20 pixels high is clicked at (6, 10).
        const QPoint at = box && box->isCheckable() ? QPoint(6, control->height() / 2) : control->rect().center();
        QTest::mouseClick(control, Qt::LeftButton, {}, at, 300);
    }
    // Types into the memo as the user does: Enter for each line break.
    static void type(QPlainTextEdit* memo, const QString& text)
    {
        const QStringList lines = text.split('\n');
        // Return goes before each line but the first, so n lines get n - 1 breaks: "a\nb" becomes
        // a, Return, b. An empty text splits into one empty line and sends no key.
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(memo, Qt::Key_Return);
            // asciiToKey() takes ASCII only. A character such as ü (252) is sent as Key_unknown,
            // and the memo inserts it from the text that the event carries.
            for (const QChar c : lines.at(i))
                QTest::sendKeyEvent(QTest::Click, memo, c.unicode() < 128 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
        }
    }

    // Every version's comment of a file, newest first.
    QStringList comments(const QString& name) const
    {
        // Joe's connection reads the history from the database, so the result does not depend on
        // the items the dialog worked with. Callers take value(0) for the newest comment, which is
        // an empty string when there is no version.
        const auto db = joe();
        QStringList result;
        for (const vss::Version& v : db->history(vssItem(*db, name), 0))
            result << QString::fromStdString(v.comment);
        return result;
    }
    // SS.EXE's list of checked-out files of $/Proj, as Joe sees it.
    std::string ssStatus() const { return ss({"Status", "$/Proj"}); }
    static bool writeable(const QString& file) { return IsWriteable(file); }
};

// ---------------------------------------------------------------- the protocol of each command kind

TEST_F(ItemListDialogs, CheckInOfChangedFilesWithTheMainAndAPerFileComment)
{
    // All three are checked out and changed, c.pas too: it would be checked in as well if the
    // dialog ignored the boxes.
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) {
        checkOut(name);
        write(local(name), QStringLiteral("unit %1; { changed }\n").arg(QLatin1String(name)));
    }
    const QString mainComment = QStringLiteral("Counts the clicks\nand shows them — für alle");
    const QString ownComment = QStringLiteral("b's own: tidied up");

    TFrmItemListViewCheckin* form = QVNFormFactory->CreateCheckInItemList(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateCheckIn();
    form->SetTitle(QStringLiteral("Check In"));
    TQVNItemList list = items({"a.pas", "b.pas", "c.pas"});
    form->Initialize(list, *execute);
    const int result = showModal<TFrmItemListViewCheckin>(form, [&](TFrmItemListViewCheckin* f) {
        EXPECT_FALSE(f->btnOK->isEnabled()) << "nothing is checked yet";
        EXPECT_FALSE(f->btnAdvanced->isVisible()) << "check-in has no advanced options";
        tick(f->lvFileList, 0);
        tick(f->lvFileList, 1);
        click(f->mmComment);
        type(f->mmComment, mainComment);
        select(f->lvFileList, 1);
        EXPECT_TRUE(f->rbMainComment->isChecked());
        EXPECT_EQ(f->mmComment->toPlainText(), mainComment) << "b shows the main comment";
        // Switching to an own comment starts with an empty memo, not with a copy of the main
        // comment; what is typed next belongs to b.pas alone.
        click(f->rbCustomComment);
        EXPECT_TRUE(f->mmComment->toPlainText().isEmpty());
        click(f->mmComment);
        type(f->mmComment, ownComment);
        click(f->btnOK);
    });
    delete form;

    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    EXPECT_EQ(comments("a.pas").value(0), mainComment);
    EXPECT_EQ(comments("b.pas").value(0), ownComment);
    EXPECT_EQ(stored("a.pas"), QStringLiteral("unit a.pas; { changed }\n"));
    EXPECT_EQ(latest("c.pas"), 1) << "c was not ticked";
    // A check-in ends the check-out, so SS.EXE must list c.pas alone of the three.
    const std::string status = ssStatus();
    EXPECT_TRUE(sstest::contains(status, "c.pas")) << status;
    EXPECT_FALSE(sstest::contains(status, "a.pas")) << status;
    EXPECT_FALSE(sstest::contains(status, "b.pas")) << status;
}

TEST_F(ItemListDialogs, GetWithTheAdvancedOptions)
{
    // Joe's versions are newer than the local copies, which still hold the first text; that makes
    // the rows "Different" and gives the Get something to fetch.
    for (const char* name : {"a.pas", "b.pas", "c.pas"})
        joeChecksIn(name, std::string("unit ") + name + "; { Joe's }\n");

    TFrmItemListView* form = QVNFormFactory->CreateItemListView(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    form->SetAdvancedFrameClass(AdvancedFrameClass<TFrmAdvancedGet>());
    form->SetTitle(QStringLiteral("Get Latest Version"));
    TQVNItemList list = items({"a.pas", "b.pas", "c.pas"});
    form->Initialize(list, *execute);
    // The starting focus depends on the rows: OK when one is checked, as here, the list when there
    // are rows but none checked, and Cancel when the list is empty.
    form->CheckItems(items({"a.pas"}));
    const int result = showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Get Latest Version"));
        EXPECT_EQ(f->focusWidget(), f->btnOK) << "a row is checked: OK has the focus";
        EXPECT_EQ(f->lvFileList->RowData(1).SubItems.value(0), QStringLiteral("Different"));
        tick(f->lvFileList, 1);
        const int height = f->height();
        click(f->btnAdvanced);
        auto* frame = qobject_cast<TFrmAdvancedGet*>(f->AdvancedFrame());
        // ASSERT leaves only the lambda; showModal() then cancels the open form, and the test goes
        // on after the call with a result that is not mrOk.
        ASSERT_NE(frame, nullptr);
        EXPECT_GT(f->height(), height) << "the form grows by the panel";
        EXPECT_EQ(f->focusWidget(), frame->cboxFileTime) << "the frame's first control has the focus";
        // One step down moves the selection to index 1, the value FileTime must have at the end.
        QTest::keyClick(frame->cboxFileTime, Qt::Key_Down); // "Modification"
        click(frame->chkbMakeWriteable);
        EXPECT_FALSE(execute->Flags().ReadOnly) << "each control writes its option at once";
        click(f->btnOK);
    });
    delete form;

    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    EXPECT_EQ(read(local("a.pas")), QStringLiteral("unit a.pas; { Joe's }\n"));
    EXPECT_EQ(read(local("b.pas")), QStringLiteral("unit b.pas; { Joe's }\n"));
    EXPECT_EQ(read(local("c.pas")), QStringLiteral("unit c.pas;\n")) << "c was not ticked";
    EXPECT_TRUE(writeable(local("a.pas"))) << "Make writeable";
    EXPECT_TRUE(writeable(local("b.pas")));
    EXPECT_FALSE(writeable(local("c.pas")));
    EXPECT_EQ(execute->Flags().FileTime, 1) << "the options stay with the executor";
}

TEST_F(ItemListDialogs, UndoCheckOutOfOneOfSeveralFilesWithApply)
{
    for (const char* name : {"a.pas", "b.pas", "c.pas"})
        checkOut(name);
    joeChecksOut("d.pas");

    TFrmItemListView* form = QVNFormFactory->CreateItemListView(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateUndoCheckOut();
    form->SetAdvancedFrameClass(AdvancedFrameClass<TFrmAdvancedUndo>());
    form->SetTitle(QStringLiteral("Undo Check Out"));
    TQVNItemList list = items({"a.pas", "b.pas", "c.pas"});
    form->Initialize(list, *execute);
    const int result = showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        EXPECT_EQ(f->focusWidget(), f->lvFileList) << "rows but none checked: the list has the focus";
        // The keyboard route: the click on the caption selects the row without checking it, then
        // Space toggles its box.
        select(f->lvFileList, 1);
        QTest::keyClick(f->lvFileList, Qt::Key_Space);
        EXPECT_TRUE(f->lvFileList->IsChecked(1));
        click(f->btnAdvanced);
        auto* frame = qobject_cast<TFrmAdvancedUndo*>(f->AdvancedFrame());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->cboxLocalCopy->currentText(), QStringLiteral("Replace"));
        click(f->btnApply);
        EXPECT_TRUE(f->isVisible()) << "Apply keeps the dialog open";
        // A finished row is disabled as well as unchecked, so another Apply cannot run it a second
        // time.
        EXPECT_EQ(f->lvFileList->GetCheckState(1), csUncheckedDisabled) << "done: unchecked and greyed";
        EXPECT_EQ(f->btnCancel->text(), QStringLiteral("&Close"));
        qvntest::waitForIdle();
        EXPECT_FALSE(f->btnApply->isEnabled()) << "nothing left checked";
        click(f->btnCancel);
    });
    delete form;

    EXPECT_EQ(result, vcl::mrOk) << "closing after Apply returns OK";
    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    const std::string status = ssStatus();
    EXPECT_FALSE(sstest::contains(status, "b.pas")) << status;
    EXPECT_TRUE(sstest::contains(status, "a.pas")) << status;
    EXPECT_TRUE(sstest::contains(status, "c.pas")) << status;
    EXPECT_TRUE(sstest::contains(status, "d.pas")) << "Joe's own check-out stays: " << status;
    EXPECT_FALSE(writeable(local("b.pas"))) << "the replaced copy is read-only again";
}

// ---------------------------------------------------------------- checking rows

TEST_F(ItemListDialogs, AFileChecksItsAssociatedFileButCheckAllGoesRowByRow)
{
    {
        // The dialog is never handed this object. Save() stores the association, and the form has
        // to find it there when a row is ticked.
        const auto assoc = QVNRegFactory->CreateRegAssoc();
        assoc->SetAssoc(QStringLiteral(".pas"), QStringLiteral("*.dfm"));
        assoc->Save();
    }
    accesstest::addFile(ini, "$/Proj", "a.dfm", "object Form1: TForm1\nend\n");
    item("a.dfm")->Get(local("a.dfm"), TQVNGetFlags());

    TFrmItemListView* form = QVNFormFactory->CreateItemListView(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    // b.pas in row 0 has no associated file in the list and serves as the control; a.pas is row 1
    // and a.dfm row 2.
    TQVNItemList list = items({"b.pas", "a.pas", "a.dfm"});
    form->Initialize(list, *execute);
    showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        EXPECT_FALSE(f->btnAdvanced->isVisible()) << "no advanced frame class: no button";
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Quorvane")) << "no title set: the product's name";
        tick(f->lvFileList, 1);
        EXPECT_TRUE(f->IsItemChecked(2)) << "a.pas brings a.dfm";
        EXPECT_FALSE(f->IsItemChecked(0));
        tick(f->lvFileList, 1);
        EXPECT_FALSE(f->IsItemChecked(2)) << "and takes it away again";
        // Both rows are unchecked at this point, so a check on a.pas could only come from a.dfm.
        // The association works from .pas to .dfm and not back.
        tick(f->lvFileList, 2);
        EXPECT_FALSE(f->IsItemChecked(1)) << "a form file brings no unit";

        // One row of three is checked here. From a mixed state the button checks the rest; only
        // when all are checked does it clear them, and its caption changes to say so.
        click(f->btnSelectAll);
        EXPECT_TRUE(f->AllChecked());
        qvntest::waitForIdle();
        EXPECT_EQ(f->btnSelectAll->text(), QStringLiteral("Clear A&ll"));
        click(f->btnSelectAll);
        EXPECT_FALSE(f->AnyChecked());
        qvntest::waitForIdle();
        EXPECT_EQ(f->btnSelectAll->text(), QStringLiteral("Check A&ll"));
        EXPECT_FALSE(f->btnOK->isEnabled());
        EXPECT_FALSE(f->btnApply->isEnabled());
        click(f->btnCancel);
    });
    delete form;
}

TEST_F(ItemListDialogs, AnEmptyListStillOpensWithTheFocusOnCancel)
{
    TFrmItemListView* form = QVNFormFactory->CreateItemListView(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    TQVNItemList list;
    // An empty list is no reason for this form to stay closed, so Initialize() and ShowModal()
    // must both cope with zero rows.
    EXPECT_TRUE(form->ShowWhenEmpty());
    form->Initialize(list, *execute);
    const int result = showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        EXPECT_EQ(f->focusWidget(), f->btnCancel);
        QTest::keyClick(f, Qt::Key_Escape);
    });
    delete form;
    EXPECT_EQ(result, vcl::mrCancel);
}

// ---------------------------------------------------------------- comments and bad input

// The memo edits the main comment unless the selected file has its own;
// going back to the main comment drops the file's own.
TEST_F(ItemListDialogs, TheMemoEditsTheMainCommentUnlessTheSelectedFileHasItsOwn)
{
    TFrmItemListViewComment* form = QVNFormFactory->CreateCommentItemList(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateCheckOut();
    TQVNItemList list = items({"a.pas", "b.pas", "c.pas"});
    form->Initialize(list, *execute);
    form->CheckAll(true);
    const int result = showModal<TFrmItemListViewComment>(form, [&](TFrmItemListViewComment* f) {
        QString text;
        // a.pas is selected while the text is typed, yet the text goes into the main comment,
        // because the memo is not switched to an own one.
        select(f->lvFileList, 0);
        click(f->mmComment);
        type(f->mmComment, QStringLiteral("for all"));
        select(f->lvFileList, 1);
        f->GetMainComment(text);
        EXPECT_EQ(text, QStringLiteral("for all")) << "a.pas has no comment of its own";
        EXPECT_EQ(f->mmComment->toPlainText(), QStringLiteral("for all"));
        click(f->rbCustomComment);
        click(f->mmComment);
        type(f->mmComment, QStringLiteral("b only"));
        // Leaving row 1 shows that b's comment is kept with the item and not just in the memo.
        select(f->lvFileList, 2);
        // True means that the item has its own comment, which is written to text; false means that
        // the main comment applies.
        EXPECT_TRUE(f->GetItemComment(1, text));
        EXPECT_EQ(text, QStringLiteral("b only"));
        EXPECT_EQ(f->lvFileList->RowData(1).SubItems.value(1), QStringLiteral("b only")) << "the comment column";
        select(f->lvFileList, 1);
        EXPECT_TRUE(f->rbCustomComment->isChecked());
        EXPECT_EQ(f->mmComment->toPlainText(), QStringLiteral("b only"));
        // This drops "b only" for good, which is why b.pas is checked out below with "for all"
        // like the other two.
        click(f->rbMainComment);
        EXPECT_FALSE(f->GetItemComment(1, text)) << "back to the main comment";
        EXPECT_EQ(f->mmComment->toPlainText(), QStringLiteral("for all"));
        click(f->btnOK);
    });
    delete form;
    EXPECT_EQ(result, vcl::mrOk);
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(checkouts(name).size(), 1u);
        EXPECT_EQ(QString::fromStdString(checkouts(name).at(0).comment), QStringLiteral("for all"));
    }
}

TEST_F(ItemListDialogs, ACommentWithAControlCharacterIsRefusedBeforeAnythingRuns)
{
    struct Case {
        QString comment;
        bool ownComment; // typed as b's own comment, else as the main one
        QString message; // empty: accepted
    };
    // The message names the character by its decimal code: \a is 7 and \x1b is 27. For an own
    // comment it also names the file. Tab and line break are control characters too, but are
    // accepted.
    const QList<Case> cases = {
        {QStringLiteral("a bell \a here"), false, QStringLiteral("^The comment contains the control character 7\\. ")},
        {QStringLiteral("nul ") + QChar(0) + QStringLiteral(" here"), true,
         QStringLiteral("^The comment of \\$/Proj/b\\.pas contains the control character 0\\. ")},
        {QStringLiteral("escape \x1b"), false, QStringLiteral("control character 27\\.")},
        {QStringLiteral("tab\there and\nthere"), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment.toStdString());
        // The rounds share one database. An accepted comment leaves both files checked out, and a
        // round that follows must start with none for the count at the end to hold.
        for (const char* name : {"a.pas", "b.pas"})
            if (!checkouts(name).empty())
                item(name)->UndoCheckOut(local(name), TQVNUndoCheckoutFlags());
        if (!c.message.isEmpty())
            prompts().expectMessageBox(c.message, vcl::IDOK);
        TFrmItemListViewComment* form = QVNFormFactory->CreateCommentItemList(nullptr);
        const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateCheckOut();
        TQVNItemList list = items({"a.pas", "b.pas"});
        form->Initialize(list, *execute);
        form->CheckAll(true);
        showModal<TFrmItemListViewComment>(form, [&](TFrmItemListViewComment* f) {
            if (c.ownComment) {
                select(f->lvFileList, 1);
                click(f->rbCustomComment);
            }
            // Inserted in one piece, since a text edit ignores key events whose text is not
            // printable, and a bell or a nul would never arrive in the memo through type().
            f->mmComment->setFocus();
            f->mmComment->insertPlainText(c.comment);
            click(f->btnOK);
            // A refused comment leaves the form open and needs Cancel; an accepted one has closed
            // it already.
            if (f->isVisible()) {
                EXPECT_FALSE(c.message.isEmpty()) << "refused";
                click(f->btnCancel);
            }
        });
        delete form;
        ASSERT_EQ(checkouts("b.pas").size(), c.message.isEmpty() ? 1u : 0u);
        if (c.message.isEmpty()) {
            EXPECT_EQ(QString::fromStdString(checkouts("b.pas").at(0).comment), c.comment);
        }
    }
}

TEST_F(ItemListDialogs, ARequiredCommentStopsOKAndApplyWhileTheMemoIsBlank)
{
    QVNRegFactory->CreateRegOptions()->SetForceCheckInComments(true);
    checkOut("a.pas");
    write(local("a.pas"), QStringLiteral("unit a; { changed }\n"));
    // One message is for OK and one for Apply; both buttons must go through the same check.
    prompts().expectMessageBox(exactly(QStringLiteral("Please type a check-in comment.")), vcl::IDOK);
    prompts().expectMessageBox(exactly(QStringLiteral("Please type a check-in comment.")), vcl::IDOK);

    TFrmItemListViewCheckin* form = QVNFormFactory->CreateCheckInItemList(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateCheckIn();
    TQVNItemList list = items({"a.pas"});
    form->Initialize(list, *execute);
    form->CheckAll(true);
    const int result = showModal<TFrmItemListViewCheckin>(form, [&](TFrmItemListViewCheckin* f) {
        click(f->mmComment);
        // With three blanks the memo is not empty, but blanks alone count as no comment.
        type(f->mmComment, QStringLiteral("   "));
        click(f->btnOK);
        EXPECT_TRUE(f->isVisible());
        click(f->btnApply);
        EXPECT_EQ(f->focusWidget(), f->mmComment) << "Apply puts the focus into the memo";
        EXPECT_EQ(latest("a.pas"), 1) << "nothing ran";
        // Typed behind the three blanks still in the memo. They do not block the comment now and
        // are stored with it, untrimmed, as the last line checks.
        type(f->mmComment, QStringLiteral("now with words"));
        click(f->btnOK);
    });
    delete form;
    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_EQ(latest("a.pas"), 2);
    EXPECT_EQ(comments("a.pas").value(0), QStringLiteral("   now with words"));
}

TEST_F(ItemListDialogs, ApplyPressedTwiceQuicklyRunsOnce)
{
    // Asked once whether to check out Joe's d.pas too; No leaves its row checked.
    joeChecksOut("d.pas");
    // Only one answer is prepared, so a second run would bring a question that has none. The No
    // also keeps Apply enabled; if every row were done, the disabled button alone would swallow
    // the second click.
    prompts().expectMessageBox(QStringLiteral("d\\.pas is already checked out to Joe"), vcl::IDNO);
    TFrmItemListViewComment* form = QVNFormFactory->CreateCommentItemList(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateCheckOut();
    TQVNItemList list = items({"a.pas", "d.pas"});
    form->Initialize(list, *execute);
    form->CheckAll(true);
    showModal<TFrmItemListViewComment>(form, [&](TFrmItemListViewComment* f) {
        qvntest::waitForIdle();
        const QPoint at = f->btnApply->rect().center();
        for (int i = 0; i < 2; ++i) {
            // Posted, not sent: both clicks are in the queue before the first is handled, as when
            // the user is faster than the run. QTest::mouseClick() would finish one run before the
            // second click began.
            QCoreApplication::postEvent(f->btnApply, new QMouseEvent(QEvent::MouseButtonPress, at, f->btnApply->mapToGlobal(at),
                                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(f->btnApply, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                                     f->btnApply->mapToGlobal(at), Qt::LeftButton,
                                                                     Qt::NoButton, Qt::NoModifier));
        }
        QCoreApplication::processEvents();
        qvntest::waitForIdle();
        EXPECT_TRUE(f->lvFileList->IsChecked(1)) << "the failed file stays checked";
        EXPECT_TRUE(f->btnApply->isEnabled());
        click(f->btnCancel);
    });
    delete form;
    EXPECT_EQ(prompts().shown().size(), 1) << "one run, one question";
    EXPECT_EQ(checkouts("a.pas").size(), 1u);
}

TEST_F(ItemListDialogs, AFileThatVanishedBeforeTheRunIsOneLogLineAndTheRestRuns)
{
    for (const char* name : {"a.pas", "b.pas", "c.pas"})
        joeChecksIn(name, std::string("unit ") + name + "; { Joe's }\n");
    TFrmItemListView* form = QVNFormFactory->CreateItemListView(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    TQVNItemList list = items({"a.pas", "b.pas", "c.pas"});
    form->Initialize(list, *execute);
    form->CheckAll(true);
    showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        // Destroyed after Initialize() and CheckAll(), so the dialog still shows b.pas as a
        // checked row and finds out only while running.
        const auto db = joe();
        db->destroy(vssItem(*db, QStringLiteral("b.pas")));
        click(f->btnOK);
    });
    delete form;
    ASSERT_EQ(logs.size(), 1);
    ASSERT_EQ(logs.at(0).size(), 1) << logs.at(0).join('\n').toStdString();
    EXPECT_TRUE(logs.at(0).at(0).startsWith(QStringLiteral("b.pas - "))) << logs.at(0).at(0).toStdString();
    EXPECT_EQ(read(local("a.pas")), QStringLiteral("unit a.pas; { Joe's }\n"));
    EXPECT_EQ(read(local("c.pas")), QStringLiteral("unit c.pas; { Joe's }\n"));
}

// The database goes away while the dialog is open: the rows are painted
// again without a message, and OK gives each file its log line.
TEST_F(ItemListDialogs, ADatabaseGoneWhileTheDialogIsOpenFailsEachFileWithoutACrash)
{
    for (const char* name : {"a.pas", "b.pas"})
        joeChecksIn(name, std::string("unit ") + name + "; { Joe's }\n");
    // The database is the folder that holds the ini file; renaming it takes its files away at
    // once, and the new name beside it lets the test put it back.
    const QString folder = QFileInfo(ini).absolutePath();
    const QString moved = folder + "-moved";
    TFrmItemListView* form = QVNFormFactory->CreateItemListView(nullptr);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    TQVNItemList list = items({"a.pas", "b.pas"});
    form->Initialize(list, *execute);
    form->CheckAll(true);
    showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        EXPECT_EQ(f->lvFileList->RowData(0).SubItems.value(0), QStringLiteral("Different"));
        ASSERT_TRUE(QDir().rename(folder, moved));
        for (int i = 0; i < list.Count(); ++i)
            f->lvFileList->InvalidateRow(i);
        f->grab(); // paints every row: nothing is raised to the user
        click(f->btnOK);
    });
    delete form;
    // Moved back before the other checks, so that an early return from them does not leave the
    // database under the wrong name.
    ASSERT_TRUE(QDir().rename(moved, folder));
    ASSERT_EQ(logs.size(), 1);
    // One log for the run with a line for each of the two files: the first failure does not stop
    // the second file.
    EXPECT_EQ(logs.at(0).size(), 2) << logs.at(0).join('\n').toStdString();
    EXPECT_EQ(read(local("a.pas")), QStringLiteral("unit a.pas;\n"));
}

// ---------------------------------------------------------------- placement

TEST_F(ItemListDialogs, EachDialogClassKeepsItsColumnWidthsAndNoAdvancedPanelInItsHeight)
{
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    TQVNItemList list = items({"a.pas"});
    int height = 0;
    {
        // The block destroys the form with its advanced panel open, and that is the moment that
        // matters: its placement must be stored by the end of the block for the next form to find
        // it.
        std::unique_ptr<TFrmItemListView> form(QVNFormFactory->CreateItemListView(nullptr));
        form->SetAdvancedFrameClass(AdvancedFrameClass<TFrmAdvancedGet>());
        form->Initialize(list, *execute);
        form->show();
        form->lvFileList->Column(1)->SetWidth(177);
        // Measured before the panel opens. With 400 here and a panel of 100 the form is 500 high
        // when it goes, and the next one must still open at 400.
        height = form->height();
        form->ShowAdvanced();
        EXPECT_GT(form->height(), height);
    }
    std::unique_ptr<TFrmItemListView> again(QVNFormFactory->CreateItemListView(nullptr));
    EXPECT_EQ(again->lvFileList->Column(1)->Width(), 177);
    EXPECT_EQ(again->height(), height) << "the stored height leaves the advanced panel out";
    // 177 was set on the other class only; if the widths were stored in one place, it would show
    // up here.
    std::unique_ptr<TFrmItemListViewComment> other(QVNFormFactory->CreateCommentItemList(nullptr));
    EXPECT_EQ(other->lvFileList->Column(1)->Width(), 120) << "another class keeps its own";
}

// ---------------------------------------------------------------- row texts and adding files

// An item whose every question to SourceSafe fails.
struct FailingItem : SampleItem {
    using SampleItem::SampleItem;
    // Only the comparison with the local file fails. The form must catch the exception and show
    // "(unknown)" as the status.
    bool IsDifferent(const QString&) override { throw EQVNException(QStringLiteral("The database is offline")); }
};

TEST_F(ItemListDialogs, RowTextsRelativeToTheProjectAndAStatusThatCannotBeAskedIsUnknown)
{
    write(adminFolder + QStringLiteral("/there.pas"), QStringLiteral("unit there;\n"));
    const auto project = std::make_shared<SampleProject>(adminFolder + QStringLiteral("/Project1.dpr"),
                                                         QStringLiteral("$/Proj"));
    const QString there = adminFolder + QStringLiteral("/there.pas");
    const QString gone = adminFolder + QStringLiteral("/gone.pas");
    // A folder where the file belongs is no local copy.
    const QString folder = adminFolder + QStringLiteral("/folder.pas");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        std::shared_ptr<IQVNItem> item;
        QString caption;
        QString status;
    };
    // Captions lose the "$/Proj/" prefix: "$/Proj/sub/x.pas" becomes "sub/x.pas", while
    // "$/Other/z.pas" lies outside and stays whole. An item without a database path shows its
    // local path and is New. A missing local file comes before the comparison: gone.pas and x.pas
    // both end in true, yet one is Missing and the other Modified.
    const QList<Case> cases = {
        {std::make_shared<SampleItem>("$/Proj/sub/x.pas", there, cosCheckedOutByMe, true), "sub/x.pas", "Modified"},
        {std::make_shared<SampleItem>("$/Proj/y.pas", there, cosNotCheckedOut, false), "y.pas", "Current"},
        {std::make_shared<SampleItem>("$/Other/z.pas", there, cosNotCheckedOut, false), "$/Other/z.pas", "Current"},
        {std::make_shared<SampleItem>("$/Proj/gone.pas", gone, cosNotCheckedOut, true), "gone.pas", "Missing"},
        {std::make_shared<SampleItem>("$/Proj/folder.pas", folder, cosNotCheckedOut, false), "folder.pas", "Missing"},
        {std::make_shared<SampleItem>("$/Proj/nowhere.pas", "", cosNotCheckedOut, false), "nowhere.pas", "Missing"},
        {std::make_shared<SampleItem>("", there, cosNoItem, false), there, "New"},
        {std::make_shared<FailingItem>("$/Proj/w.pas", there, cosNotCheckedOut, false), "w.pas", "(unknown)"},
    };
    std::unique_ptr<TFrmItemListView> form(QVNFormFactory->CreateItemListView(project));
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    TQVNItemList list;
    for (const Case& c : cases)
        list.Add(c.item);
    form->Initialize(list, *execute);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].caption.toStdString());
        // RowOfItem() translates the index in the list into the displayed row, since the two need
        // not agree.
        const vcl::ListRowData row = form->lvFileList->RowData(form->lvFileList->RowOfItem(i));
        EXPECT_EQ(row.Caption, cases[i].caption);
        EXPECT_EQ(row.SubItems.value(0), cases[i].status);
    }
}

// The command's own file is checked before the dialog shows, and the list
// opens scrolled to it.
TEST_F(ItemListDialogs, CheckItemsScrollsTheFirstCheckedRowToTheTop)
{
    TQVNItemList list;
    // Two digits with a leading zero, u00 to u59, make the order by name the same as the order in
    // the list, so item 30 is also row 30. Sixty rows are there to give the list something to
    // scroll.
    for (int i = 0; i < 60; ++i)
        list.Add(std::make_shared<SampleItem>(QStringLiteral("$/Proj/u%1.pas").arg(i, 2, 10, QLatin1Char('0')),
                                              local(QStringLiteral("a.pas")), cosNotCheckedOut, false));
    std::unique_ptr<TFrmItemListView> form(QVNFormFactory->CreateItemListView(nullptr));
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    form->Initialize(list, *execute);
    form->show();
    TQVNItemList current;
    // 40 goes in before 30, so a form that scrolled to the first item passed would end at 40.
    current.Add(list.Items(40));
    current.Add(list.Items(30));
    form->CheckItems(current);
    EXPECT_TRUE(form->IsItemChecked(30));
    EXPECT_TRUE(form->IsItemChecked(40));
    EXPECT_EQ(form->lvFileList->TopRow(), 30) << "the first checked row in display order";
}

// Differences and other SourceSafe files come with their own windows; until
// then the buttons say so.
TEST_F(ItemListDialogs, ShowDiffAndAddingOtherFilesSayTheyAreNotAvailableYet)
{
    const auto project = std::make_shared<SampleProject>(adminFolder + QStringLiteral("/Project1.dpr"),
                                                         QStringLiteral("$/Proj"));
    prompts().expectMessageBox(exactly(QStringLiteral("Showing the differences of a file is not available yet.")),
                               vcl::IDOK);
    prompts().expectMessageBox(exactly(QStringLiteral("Adding other SourceSafe files is not available yet.")),
                               vcl::IDOK);
    TFrmItemListView* form = QVNFormFactory->CreateItemListView(project);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateGet();
    TQVNItemList list = items({"a.pas"});
    form->Initialize(list, *execute);
    showModal<TFrmItemListView>(form, [&](TFrmItemListView* f) {
        qvntest::waitForIdle();
        EXPECT_FALSE(f->btnDiff->isEnabled()) << "no row selected";
        // The selection enables btnDiff, and the idle wait inside click() gives the button time to
        // follow.
        select(f->lvFileList, 0);
        click(f->btnDiff);
        click(f->btnOther);
        click(f->btnCancel);
    });
    delete form;
}

TEST_F(ItemListDialogs, AddingLocalFilesAppendsCheckedRowsOnce)
{
    const QString fresh = adminFolder + QStringLiteral("/fresh.pas");
    write(fresh, QStringLiteral("unit fresh;\n"));
    const auto project = std::make_shared<SampleProject>(adminFolder + QStringLiteral("/Project1.dpr"),
                                                         QStringLiteral("$/Proj"));
    prompts().expectOpenFile(QStringLiteral("^Add Files$"), {fresh});
    prompts().expectOpenFile(QStringLiteral("^Add Files$"), {fresh});
    TFrmItemListViewAdd* form = QVNFormFactory->CreateAddItemList(project);
    const std::unique_ptr<TQVNExecute> execute = QVNExecuteFactory->CreateAddFile();
    form->SetTitle(QStringLiteral("Add Files to SourceSafe"));
    // Starts empty. The form appends to this very list, which is why it holds the file after the
    // form is gone.
    TQVNItemList list;
    form->Initialize(list, *execute);
    showModal<TFrmItemListViewAdd>(form, [&](TFrmItemListViewAdd* f) {
        EXPECT_TRUE(f->chkbKeepCheckedOut->isChecked());
        EXPECT_TRUE(execute->Flags().KeepCheckedOut);
        EXPECT_FALSE(f->btnDiff->isVisible());
        click(f->btnOther);
        ASSERT_EQ(f->lvFileList->Count(), 1);
        EXPECT_TRUE(f->IsItemChecked(0));
        const vcl::ListRowData row = f->lvFileList->RowData(0);
        EXPECT_EQ(row.Caption, QStringLiteral("fresh.pas"));
        // The add dialog shows the project folder the file goes to, in place of the status that
        // the other dialogs show first.
        EXPECT_EQ(row.SubItems, QStringList{QStringLiteral("$/Proj/")});
        // Unchecks the row, so that the second round has a check to restore.
        tick(f->lvFileList, 0);
        click(f->btnOther);
        EXPECT_EQ(f->lvFileList->Count(), 1) << "a file already listed only gets its row checked";
        EXPECT_TRUE(f->IsItemChecked(0));
        click(f->btnCancel);
    });
    delete form;
    EXPECT_EQ(list.Count(), 1);
}

} // namespace
