// The prompts seam and the modal runner: scripted answers, failures that stop
// the code under test, the Qt message box's buttons and Help, and the guards.
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QInputDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace vcl;

TEST(PromptsText, CarriageReturnsBecomeLineBreaks)
{
    struct Case { QString in, out; };
    // A carriage return with its line feed counts as one break, two carriage returns in a row as
    // two, and a line feed already there stays as it is.
    const Case cases[] = {
        {"one\rtwo", "one\ntwo"},
        {"one\r\ntwo", "one\ntwo"},
        {"a\r\rb\n", "a\n\nb\n"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayText(c.in), c.out) << c.in.toStdString();
}

TEST(PromptsText, VclFilterBecomesQtFilter)
{
    struct Case { QString vcl, qt; };
    // The VCL form is one string of descriptions and masks in turn, split at "|", with ";" between
    // masks. Qt wants the masks in brackets, split by spaces, and ";;" between filters. A
    // description with no masks after it yields no filter.
    const Case cases[] = {
        {"Delphi Files|*.pas;*.dfm|Units|*.pas", "Delphi Files (*.pas *.dfm);;Units (*.pas)"},
        {"All Files|*.*", "All Files (*.*)"},
        {"", ""},
        {"Dangling description", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtFileFilter(c.vcl), c.qt) << c.vcl.toStdString();
}

TEST(PromptsButtons, SetKeepsDisplayOrderAndModalResults)
{
    // Given out of order on purpose of the check: list() returns display order whatever order the
    // set was written in.
    const MsgDlgButtons buttons{mbYesToAll, mbNo, mbYes, mbNoToAll, mbCancel};
    EXPECT_EQ(buttons.list(), (QList<MsgDlgBtn>{mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll}));
    EXPECT_TRUE(buttons.has(mbNoToAll));
    EXPECT_FALSE(buttons.has(mbOK));
    EXPECT_EQ(modalResultOf(mbYesToAll), mrYesToAll);
    EXPECT_EQ(modalResultOf(mbNoToAll), mrNoToAll);
    EXPECT_EQ(modalResultOf(mbAll), mrAll);
    EXPECT_EQ(modalResultOf(mbOK), mrOk);
}

class ScriptedPromptsTest : public testing::Test {
protected:
    // Declared before the guard, which is built from it. While the guard lives, prompts() answers
    // from this script; on teardown the guard goes first.
    std::shared_ptr<ScriptedPrompts> script = std::make_shared<ScriptedPrompts>();
    ScopedPrompts guard{script};
};

TEST_F(ScriptedPromptsTest, AnswersEachKindInOrder)
{
    // Expectations are queued and used up from the front. The text is a regular expression
    // searched for in the prompt, so "Label" fits "Label:" while "^" and "$" tie it to an end. For
    // file dialogs it is compared with the title.
    script->expectMessageBox("^Save changes", IDNO)
        .expectMessageDialog("create\\?$", mrYesToAll)
        .expectInputBox("Label", QString("v1.0"))
        .expectInputBox("Label", std::nullopt)
        .expectOpenFile("Add", {"/a/x.pas", "/a/y.pas"})
        .expectSaveFile("Save", {"/b/z.txt"})
        .expectBrowseFolder("Working folder", "/work")
        .expectChooseColor(0x0000FFu);

    EXPECT_EQ(prompts().messageBox("Save changes to x?", "Quorvane", MB_YESNO), IDNO);
    EXPECT_EQ(prompts().messageDialog("Folder /x not found, create?", mtConfirmation, {mbYes, mbNo}), mrYesToAll);
    // Starts with a value of its own, so that an accepted box can be seen to replace it. The
    // cancelled one after it must not.
    QString value = "old";
    EXPECT_TRUE(prompts().inputBox("Quorvane", "Label:", "", value));
    EXPECT_EQ(value, "v1.0");
    EXPECT_FALSE(prompts().inputBox("Quorvane", "Label:", "", value));
    EXPECT_EQ(value, "v1.0") << "a cancelled input box leaves the value alone";
    EXPECT_EQ(prompts().openFileDialog({"Add files", "All|*.*", 1, "/a", "", "", true}),
              (QStringList{"/a/x.pas", "/a/y.pas"}));
    EXPECT_EQ(prompts().saveFileDialog({"Save report", "", 1, "", "", "", false}), QStringList{"/b/z.txt"});
    EXPECT_EQ(prompts().browseFolder("Working folder", "/", "/home"), "/work");
    EXPECT_EQ(prompts().chooseColor(0xFF0000), std::optional<unsigned>(0x0000FF));

    EXPECT_TRUE(script->failures().isEmpty());
    EXPECT_TRUE(script->pending().isEmpty());
    // Eight prompts for eight expectations: the cancelled input box counts as shown too.
    EXPECT_EQ(script->shown().size(), 8);
    EXPECT_EQ(script->shown().first(), "Save changes to x?");
    EXPECT_EQ(script->shownPrompts().first().caption, "Quorvane");
    EXPECT_EQ(script->shownPrompts().first().flags, MB_YESNO);
}

TEST_F(ScriptedPromptsTest, UnexpectedOrMismatchingPromptsFailAndStop)
{
    // Nothing is scripted yet, so the first prompt throws and the calling code goes no further.
    // The failure is recorded as well, and remains even if a caller catches the exception.
    EXPECT_THROW(prompts().messageBox("Nobody asked for this", "Quorvane", MB_OK), UnexpectedPrompt);
    ASSERT_EQ(script->failures().size(), 1);
    EXPECT_TRUE(script->failures().first().contains("Nobody asked for this"));

    script->expectMessageBox("Check in", IDYES);
    EXPECT_THROW(prompts().messageBox("Check out x?", "Quorvane", MB_YESNO), UnexpectedPrompt);
    EXPECT_TRUE(script->failures().last().contains("Check out x?"));
    EXPECT_EQ(script->pending().size(), 1) << "a mismatch does not consume the expectation";

    QString value;
    // The text does contain "Check in", but the waiting expectation is for a message box. Kind and
    // text must both fit.
    EXPECT_THROW(prompts().inputBox("Quorvane", "Check in comment", "", value), UnexpectedPrompt);
    EXPECT_TRUE(script->failures().last().contains("input box"));
    EXPECT_EQ(script->failures().size(), 3);
    // Refused prompts are listed as shown, too.
    EXPECT_EQ(script->shown(), (QStringList{"Nobody asked for this", "Check out x?", "Check in comment"}));
}

TEST_F(ScriptedPromptsTest, HelpIsPressedBeforeTheAnswerAndWhileShownRuns)
{
    int helpContext = 0;
    bool sawPrompt = false;
    // The last argument asks the script to press Help first. That calls the prompt's help function
    // with its context, 42, before IDOK is returned.
    script->expectMessageBox("Help me", IDOK, true);
    // Written out in full to add a function that runs while the prompt counts as shown, before the
    // answer is given.
    script->expect({PromptKind::MessageBox, "second", {IDCANCEL, {}, {}, {}, false},
                    [&](const ShownPrompt& p) { sawPrompt = p.text == "second"; }});
    EXPECT_EQ(prompts().messageBox("Help me", "Quorvane", MB_OK, 42, [&](int c) { helpContext = c; }), IDOK);
    EXPECT_EQ(helpContext, 42);
    // Set because the caller passed a help function; the second prompt passes none.
    EXPECT_TRUE(script->shownPrompts().first().hasHelp);
    EXPECT_EQ(prompts().messageBox("second", "Quorvane", MB_OKCANCEL), IDCANCEL);
    EXPECT_TRUE(sawPrompt);
    EXPECT_FALSE(script->shownPrompts().last().hasHelp);
}

TEST_F(ScriptedPromptsTest, AnswerForAnyKindFitsThePromptThatCame)
{
    // One answer per prompt, whatever its kind: respond sees what came.
    auto respond = [](const ShownPrompt& p) {
        ScriptedPrompts::Answer a;
        // The result suits the kind that came. Files are filled in each time but matter only to
        // the file dialogs, and no colour is set, so the colour dialog below counts as cancelled.
        a.result = p.kind == PromptKind::MessageBox ? IDNO : mrYes;
        a.files = {"/x/" + p.text};
        return a;
    };
    script->expectAny("^Save", respond).expectAny("Add", respond).expectAny("Color", respond);
    EXPECT_EQ(prompts().messageBox("Save changes?", "Quorvane", MB_YESNO), IDNO);
    EXPECT_EQ(prompts().openFileDialog({"Add files", "", 1, "", "", "", true}), QStringList{"/x/Add files"});
    EXPECT_FALSE(prompts().chooseColor(0)) << "the colour dialog's text is its title";
    EXPECT_EQ(script->shown().last(), "Color");

    script->expectAny("^Check in$", respond);
    QString value;
    // Any kind is accepted, but the text must still match: "Label" doesn't fit "^Check in$", so
    // the prompt fails and the expectation stays pending.
    EXPECT_THROW(prompts().inputBox("Quorvane", "Label", "", value), UnexpectedPrompt);
    EXPECT_TRUE(script->failures().last().startsWith("unanswered prompt: Label (input box; "))
        << script->failures().last().toStdString();
    EXPECT_EQ(script->pending(), QStringList{"any prompt matching \"^Check in$\""});
}

TEST_F(ScriptedPromptsTest, ModalFormsAreWorkedByAFunctionAndAnUnexpectedOneIsCancelled)
{
    qvntest::app();
    // Connects showModal to the script, so that forms are answered from the same queue as prompts.
    ScopedModalHandler modal(script->modalHandler());
    QDialog form;
    form.setWindowTitle("Check In");
    bool shownWhenWorked = false;
    // The pattern is compared with the window title. The function works on the form while it is
    // visible, and its return value becomes the modal result.
    script->expectForm("^Check In$", [&](QDialog* shown) {
        shownWhenWorked = shown == &form && shown->isVisible();
        return mrOk;
    });
    EXPECT_EQ(showModal(&form), mrOk);
    EXPECT_TRUE(shownWhenWorked);
    EXPECT_FALSE(form.isVisible());

    QDialog unnamed;
    // Without a title the form is known by its object name, which is what the failure message must
    // show.
    unnamed.setObjectName("LabelDialog");
    EXPECT_EQ(showModal(&unnamed), mrCancel) << "a form nobody answered is cancelled, not thrown through its caller";
    ASSERT_EQ(script->failures().size(), 1);
    EXPECT_TRUE(script->failures().first().startsWith("unanswered prompt: LabelDialog (modal form; nothing was expected)"))
        << script->failures().first().toStdString();

    // Its text would fit the form's title, so only the difference in kind can make the form fail.
    script->expectMessageBox("Check In", IDOK);
    EXPECT_EQ(showModal(&form), mrCancel) << "a form does not take a message box's answer";
    EXPECT_TRUE(script->failures().last().contains("expected a message box")) << script->failures().last().toStdString();
}

TEST(ScopedPrompts, GuardsNestAndRestore)
{
    // Compared by address throughout: each guard must put back the very object that was in place
    // before it, the inner one first.
    Prompts* original = &prompts();
    auto outer = std::make_shared<ScriptedPrompts>();
    {
        ScopedPrompts outerGuard(outer);
        EXPECT_EQ(&prompts(), outer.get());
        {
            auto inner = std::make_shared<ScriptedPrompts>();
            ScopedPrompts innerGuard(inner);
            EXPECT_EQ(&prompts(), inner.get());
        }
        EXPECT_EQ(&prompts(), outer.get());
    }
    EXPECT_EQ(&prompts(), original);
    // With no guard in place the prompts are the real Qt dialogs.
    EXPECT_NE(dynamic_cast<QtPrompts*>(original), nullptr);
}

namespace {

// Clicks the button with this text in the modal message box once it is up.
void clickWhenShown(const QString& text, std::function<void(QMessageBox*)> check = {})
{
    // Call this before the blocking prompt: the timer fires inside the box's own event loop. The
    // check runs before the click, while the box is still untouched.
    QTimer::singleShot(0, [text, check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (check)
            check(box);
        // Button texts include the "&" of their shortcut letter, so "&Yes" has to be asked for as
        // such.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        // Closes the box when no button matched; otherwise its loop would never end and the test
        // would hang.
        box->done(0);
    });
}

QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    return texts;
}

} // namespace

TEST(QtPrompts, MessageBoxButtonsFromFlagsAndHelpKeepsItOpen)
{
    qvntest::app();
    QtPrompts impl;
    // Calls go through the interface, as they do for code that uses prompts().
    Prompts& qt = impl;
    int helpCalls = 0;
    // Help first: the box must still be up for the second click.
    clickWhenShown("&Help", [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Quorvane");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->text(), "Line one\nLine two");
        EXPECT_TRUE(buttonTexts(box).contains("&Yes"));
        EXPECT_TRUE(buttonTexts(box).contains("&No"));
        EXPECT_TRUE(buttonTexts(box).contains("Cancel"));
        // The second of Yes, No and Cancel is No, as MB_DEFBUTTON2 asks.
        EXPECT_EQ(box->defaultButton()->text(), "&No");
        // Queued before Help is clicked but run after it. If Help closed the box, this timer would
        // find no message box and fail the test.
        clickWhenShown("&No");
    });
    const int result = qt.messageBox("Line one\rLine two", "Quorvane",
                                     MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 7,
                                     [&](int context) {
                                         EXPECT_EQ(context, 7);
                                         ++helpCalls;
                                     });
    EXPECT_EQ(result, IDNO);
    // Exactly one call: the answer that closes the box must not run the help function again.
    EXPECT_EQ(helpCalls, 1);
}

TEST(QtPrompts, MessageDialogCustomButtons)
{
    qvntest::app();
    QtPrompts impl;
    Prompts& qt = impl;
    clickWhenShown("Yes to &All", [](QMessageBox* box) {
        // All five buttons of the set are there. With no default named, Yes is the one
        // preselected.
        EXPECT_EQ(buttonTexts(box).size(), 5);
        EXPECT_EQ(box->defaultButton()->text(), "&Yes");
    });
    EXPECT_EQ(qt.messageDialog("Folder /x not found, create?", mtConfirmation,
                               {mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll}),
              mrYesToAll);
}

TEST(QtPrompts, ColourDialogSpeaksWindowsColourValues)
{
    qvntest::app();
    QtPrompts impl;
    Prompts& qt = impl;
    QColor initial;
    // Runs in the dialog's own loop: it keeps the starting colour for the check below, picks
    // another and accepts.
    QTimer::singleShot(0, [&initial] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        initial = dialog->currentColor();
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Red is the low byte, so red 0x10, green 0x20 and blue 0x30 come back as 0x302010.
    EXPECT_EQ(qt.chooseColor(0x0000FF), std::optional<unsigned>(0x302010));
    EXPECT_EQ(initial, QColor(255, 0, 0)) << "255 is red";

    QTimer::singleShot(0, [] { QMetaObject::invokeMethod(QApplication::activeModalWidget(), "reject"); });
    EXPECT_EQ(qt.chooseColor(0), std::nullopt);
}

TEST(QtPrompts, InputBoxGivesTheTextOnlyOnOk)
{
    qvntest::app();
    QtPrompts impl;
    Prompts& qt = impl;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelText(), "Label\nfor all files");
        // The field starts with the default passed as third argument, not with the caller's
        // variable, which holds "unchanged".
        EXPECT_EQ(dialog->textValue(), "v1");
        dialog->setTextValue("v2");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QString value = "unchanged";
    EXPECT_TRUE(qt.inputBox("Quorvane", "Label\rfor all files", "v1", value));
    EXPECT_EQ(value, "v2");

    QTimer::singleShot(0, [] { QMetaObject::invokeMethod(QApplication::activeModalWidget(), "reject"); });
    EXPECT_FALSE(qt.inputBox("Quorvane", "Label", "v1", value));
    // Still the text accepted before: cancelling writes neither the default nor an empty string.
    EXPECT_EQ(value, "v2");
}

TEST(QtPrompts, FolderBrowserStaysBelowItsRoot)
{
    qvntest::app();
    const QString base = QDir::currentPath();
    // Made below the current directory, so both the root and a folder inside it exist for the two
    // calls.
    QDir().mkpath(base + "/root/inner");
    QtPrompts impl;
    Prompts& qt = impl;
    QString seen;
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = dialog->directory().absolutePath();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // "/" lies outside the root, so the dialog must open at the root. Accepting it unchanged then
    // returns the root itself.
    EXPECT_EQ(qt.browseFolder("Working folder", base + "/root", "/"), base + "/root");
    EXPECT_EQ(seen, base + "/root") << "an initial folder outside the root starts at the root";

    // Closing the window counts as cancelling, and the result is an empty string even though the
    // initial folder was a valid one.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(qt.browseFolder("Working folder", base + "/root", base + "/root/inner"), "");
}

TEST(ModalRunner, HandlerWorksTheShownFormWithoutALoopAndGuardRestores)
{
    qvntest::app();
    QDialog form;
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("edComment");
    QList<int> finished;
    // Collects each closing of the form with its result, so a form closed twice would show up as
    // an extra entry.
    QObject::connect(&form, &QDialog::finished, [&](int r) { finished << r; });
    {
        // The handler takes the place of the dialog's event loop: showModal shows the form, calls
        // this, and closes the form with the returned value.
        ScopedModalHandler guard([](QDialog* f) {
            EXPECT_TRUE(f->isVisible());
            f->findChild<QLineEdit*>("edComment")->setText("typed by the test");
            return mrOk;
        });
        EXPECT_EQ(showModal(&form), mrOk);
        EXPECT_EQ(edit->text(), "typed by the test");
        EXPECT_EQ(form.result(), mrOk);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(finished, QList<int>{mrOk});

        // A form the handler closes itself is closed once.
        ScopedModalHandler inner([](QDialog* f) {
            // The form has already finished when the handler returns, so showModal must not finish
            // it again; the list grows by one mrYes only.
            f->done(mrYes);
            return mrYes;
        });
        EXPECT_EQ(showModal(&form), mrYes);
        EXPECT_EQ(finished, (QList<int>{mrOk, mrYes}));

        // Replaces the handler before it until the block ends. Its exception must reach the
        // caller, but not before the form has been hidden.
        ScopedModalHandler throwing([](QDialog*) -> int { throw std::runtime_error("stop"); });
        EXPECT_THROW(showModal(&form), std::runtime_error);
        EXPECT_FALSE(form.isVisible());
    }
    // Without a handler exec() runs; a rejected form gives mrCancel.
    QTimer::singleShot(0, &form, &QDialog::reject);
    EXPECT_EQ(showModal(&form), mrCancel);
    // A result given to done() comes through unchanged.
    QTimer::singleShot(0, &form, [&form] { form.done(mrYes); });
    EXPECT_EQ(showModal(&form), mrYes);
}
