/*
 * Checks the common base form: how it restores and saves its placement, how it limits resizing,
 * and how it offers hints and context help. Create builds a form and then loads its placement, and
 * deleting the form saves it, with LoadPlacement and SavePlacement as the points where descendants
 * add values of their own. Small probe forms share one registry key, so a test can store values
 * before creating a form and read them after its deletion. Help requests are caught by overriding
 * WMHelp, which lets the tests inspect what would be asked for.
 */
#include "DialogsFixture.h"

#include "uFrmLogin.h"
#include "uQVNForm.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "vcl/Menus.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A minimal form for the tests. Its descendants inherit the stored name as well, so they all read
// and write the same key.
class ProbeForm : public TQVNForm {
public:
    explicit ProbeForm(TFormBorderStyle style = bsSizeable, unsigned icons = biSystemMenu | biMinimize | biHelp)
    {
        // Names the key the placement is kept under. It is set in the constructor, so it is in
        // place before the placement is loaded.
        setProperty("vclClassName", "TFrmProbe");
        SetBorderStyle(style);
        SetBorderIcons(icons);
        // The designed size, which the tests expect whenever nothing is restored.
        resize(300, 200);
    }
};

// Keeps a column width under its own key, as list windows do.
class ColumnsForm : public ProbeForm {
public:
    using ProbeForm::ProbeForm;
    int loaded = 0;
    int column = 0;

protected:
    void LoadPlacement() override
    {
        ProbeForm::LoadPlacement();
        // Falls back to 50 when no width is stored, so a test storing another number can tell that
        // the value was really read.
        loaded = RegWindow().GetColumnWidth(0, 50);
    }
    void SavePlacement() override
    {
        ProbeForm::SavePlacement();
        RegWindow().SetColumnWidth(0, column);
    }
};

class FailingForm : public ProbeForm {
public:
    // The base form is complete when this throws, so its destructor runs during unwinding and must
    // not save anything.
    FailingForm() { throw EQVNException(QStringLiteral("not built")); }
};

// Construction fails late: its own placement can not be loaded.
class FailingLoadForm : public ProbeForm {
public:
    // Static because the form no longer exists when the test reads the count.
    static inline int saves = 0;

protected:
    void LoadPlacement() override
    {
        // The base part has loaded by now and the form is fully constructed, so this is a
        // different failure from a throwing constructor: Create has to free the form itself.
        ProbeForm::LoadPlacement();
        throw EQVNException(QStringLiteral("placement not loaded"));
    }
    void SavePlacement() override
    {
        ++saves;
        ProbeForm::SavePlacement();
    }
};

class StorePlacement : public DialogsTest {
protected:
    // Takes height before top and top before left, so mind the order: store(state, 420, 260, 40,
    // 30) puts the form at x = 30, y = 40.
    static void store(int state, int width, int height, int top, int left)
    {
        putInt("TFrmProbe", "State", state);
        putInt("TFrmProbe", "Width", width);
        putInt("TFrmProbe", "Height", height);
        putInt("TFrmProbe", "Top", top);
        putInt("TFrmProbe", "Left", left);
    }
};

} // namespace

TEST_F(StorePlacement, LoadRules)
{
    // One case of the load rules: the border style decides whether stored values count at all, and
    // the stored position is corrected only where it is negative.
    struct Row {
        const char* what;
        TQVNForm::TFormBorderStyle style;
        bool stored;
        int top, left;
        QSize size;          // expected
        std::optional<QPoint> position; // expected; none: centred
    } rows[] = {
        {"sizeable, never saved: designed size, centred", TQVNForm::bsSizeable, false, 0, 0, {300, 200}, {}},
        {"sizeable, saved: size and position", TQVNForm::bsSizeable, true, 40, 30, {420, 260}, QPoint(30, 40)},
        {"negative left and top become 0", TQVNForm::bsSizeable, true, -15, -20, {420, 260}, QPoint(0, 0)},
        {"sizeable tool window is restored too", TQVNForm::bsSizeToolWin, true, 40, 30, {420, 260}, QPoint(30, 40)},
        {"fixed dialog ignores what was saved", TQVNForm::bsDialog, true, 40, 30, {300, 200}, {}},
        {"single border ignores what was saved", TQVNForm::bsSingle, true, 40, 30, {300, 200}, {}},
    };
    for (const Row& row : rows) {
        // Set up afresh for each row, because the form deleted at the end of the previous pass
        // saves its placement under the same key.
        SetUp();
        if (row.stored)
            store(TRegWindow::wsNormal, 420, 260, row.top, row.left);
        std::unique_ptr<ProbeForm> form(TQVNForm::Create<ProbeForm>(row.style));
        EXPECT_EQ(form->size(), row.size) << row.what;
        // Centring goes by the frame, which includes the title bar and borders, and not by the
        // client area alone.
        EXPECT_EQ(form->pos(), row.position.value_or(centred(form->frameGeometry().size()))) << row.what;
        EXPECT_EQ(form->windowState(), Qt::WindowNoState) << row.what;
    }
}

namespace {

// A fixed dialog whose form file gives no size: only its layout knows it.
class LaidOutDialog : public TQVNForm {
public:
    // Calls no resize(), so there is no designed size that the base form could keep.
    LaidOutDialog()
    {
        SetBorderStyle(bsDialog);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Enter your user name and password.")));
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
    }
};

} // namespace

TEST_F(StorePlacement, FixedDialogWithoutADesignedSizeTakesItsLayoutsSize)
{
    std::unique_ptr<TQVNForm> forms[] = {std::unique_ptr<TQVNForm>(TQVNForm::Create<LaidOutDialog>()),
                                         std::unique_ptr<TQVNForm>(TQVNForm::Create<TFrmLogin>())};
    for (const auto& form : forms) {
        const char* kind = form->metaObject()->className();
        // The size the layout asks for. It is compared before and after showing, since Qt can
        // still adjust a window when it first appears.
        const QSize needed = form->sizeHint();
        EXPECT_NE(form->size(), QSize(640, 480)) << kind << ": Qt's default size for a window";
        EXPECT_EQ(form->size(), needed) << kind;
        form->show();
        EXPECT_EQ(form->size(), needed) << kind << ": shown, it stays fixed";
        // Equal minimum and maximum sizes are what stop the user from resizing a window in Qt.
        EXPECT_EQ(form->minimumSize(), form->maximumSize()) << kind;
    }
}

TEST_F(StorePlacement, MaximisedFormReopensMaximised)
{
    store(TRegWindow::wsMaximized, 420, 260, 40, 30);
    std::unique_ptr<ProbeForm> form(TQVNForm::Create<ProbeForm>());
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(StorePlacement, SavedOnDeleteWhateverTheBorder)
{
    // A fixed dialog ignores a stored size when it loads, yet still writes its own when it is
    // deleted.
    for (auto style : {TQVNForm::bsSizeable, TQVNForm::bsDialog}) {
        SetUp();
        auto* form = TQVNForm::Create<ProbeForm>(style);
        form->move(55, 66);
        // Deleted by hand, because the values can only be read back once the deletion has saved
        // them.
        delete form;
        EXPECT_EQ(storedInt("TFrmProbe", "State"), TRegWindow::wsNormal);
        EXPECT_EQ(storedInt("TFrmProbe", "Width"), 300);
        EXPECT_EQ(storedInt("TFrmProbe", "Height"), 200);
        EXPECT_EQ(storedInt("TFrmProbe", "Left"), 55);
        EXPECT_EQ(storedInt("TFrmProbe", "Top"), 66);
    }
}

// In C++ a virtual call made from a base destructor no longer reaches the descendant. The
// descendant's column width is saved nevertheless, so saving has to happen before destruction gets
// that far, whichever way the form is deleted.
TEST_F(StorePlacement, DescendantsOverridesRunAtLoadAndAtEveryKindOfDelete)
{
    putInt("TFrmProbe", "ColumnWidth0", 77);
    auto* form = TQVNForm::Create<ColumnsForm>();
    EXPECT_EQ(form->loaded, 77);

    // Deleted as the derived class, as a QObject, and later from the event loop.
    form->column = 91;
    delete form;
    EXPECT_EQ(storedInt("TFrmProbe", "ColumnWidth0"), 91);

    form = TQVNForm::Create<ColumnsForm>();
    form->column = 92;
    // QObject has a virtual destructor, so deleting through it is valid, but a delete that relied
    // on the static type of the form would be bypassed here.
    delete static_cast<QObject*>(form);
    EXPECT_EQ(storedInt("TFrmProbe", "ColumnWidth0"), 92);

    form = TQVNForm::Create<ColumnsForm>();
    form->column = 93;
    form->deleteLater();
    // deleteLater only posts an event. Asking for this event type explicitly carries out the
    // deletion without a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(storedInt("TFrmProbe", "ColumnWidth0"), 93);
}

TEST_F(StorePlacement, FixedDialogsKeepTheirOwnValuesToo)
{
    putInt("TFrmProbe", "ColumnWidth0", 64);
    // The fixed border only keeps the base form from restoring its size and position; the
    // descendant's overrides still run.
    auto* form = TQVNForm::Create<ColumnsForm>(TQVNForm::bsDialog);
    EXPECT_EQ(form->loaded, 64);
    form->column = 65;
    delete form;
    EXPECT_EQ(storedInt("TFrmProbe", "ColumnWidth0"), 65);
}

TEST_F(StorePlacement, FormWhoseConstructionFailedSavesNothing)
{
    EXPECT_THROW(TQVNForm::Create<FailingForm>(), EQVNException);
    // storedInt yields an empty optional when the value is absent, so this proves that nothing was
    // written, not that a zero was.
    EXPECT_FALSE(storedInt("TFrmProbe", "State"));
    // Failing once the form exists, while its placement loads: it is freed unsaved.
    EXPECT_THROW(TQVNForm::Create<FailingLoadForm>(), EQVNException);
    EXPECT_EQ(FailingLoadForm::saves, 0);
    EXPECT_FALSE(storedInt("TFrmProbe", "State"));
}

TEST_F(DialogsTest, FormLook)
{
    // Minimise is left out of the icons here, which is why its window hint must be missing below
    // while the other two are present.
    std::unique_ptr<ProbeForm> form(TQVNForm::Create<ProbeForm>(TQVNForm::bsSizeable, TQVNForm::biSystemMenu | TQVNForm::biHelp));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(form->HelpFile, QStringLiteral("Quorx.hlp"));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(form->WhatsThis1->Caption(), QStringLiteral("What's This?"));
    // The menu must not open by itself: the form shows it only after finding a control with a help
    // context.
    EXPECT_FALSE(form->pmWhatsThis->AutoPopup);
}

// WMSizing corrects the proposed rectangle in place. The proposal ends at x = 220 and y = 190, so
// with a minimum of 200 by 150 a left edge that gives way lands at 220 - 200 = 20, and a top edge
// at 190 - 150 = 40.
TEST_F(DialogsTest, DraggedEdgeStopsAtTheMinimumSize)
{
    std::unique_ptr<ProbeForm> form(TQVNForm::Create<ProbeForm>());
    form->setMinimumSize(200, 150);
    // Proposed: left 100, top 100, 120 wide, 90 high (both below the minimum).
    const QRect proposed(100, 100, 120, 90);
    // The cases cover both directions at once, as both are too small. A direction in which no edge
    // is dragged is corrected at its left or top: dragging only the right edge keeps x at 100 but
    // moves y to 40.
    struct Row {
        const char* what;
        unsigned edge;
        QRect expected;
    } rows[] = {
        {"left edge moves back", TQVNForm::WMSZ_LEFT, QRect(20, 40, 200, 150)},
        {"right edge moves out", TQVNForm::WMSZ_RIGHT, QRect(100, 40, 200, 150)},
        {"top edge moves back", TQVNForm::WMSZ_TOP, QRect(20, 40, 200, 150)},
        {"bottom edge moves out", TQVNForm::WMSZ_BOTTOM, QRect(20, 100, 200, 150)},
        {"top-left corner", TQVNForm::WMSZ_TOPLEFT, QRect(20, 40, 200, 150)},
        {"top-right corner", TQVNForm::WMSZ_TOPRIGHT, QRect(100, 40, 200, 150)},
        {"bottom-left corner", TQVNForm::WMSZ_BOTTOMLEFT, QRect(20, 100, 200, 150)},
        {"bottom-right corner", TQVNForm::WMSZ_BOTTOMRIGHT, QRect(100, 100, 200, 150)},
    };
    for (const Row& row : rows) {
        QRect rect = proposed;
        form->WMSizing(row.edge, rect);
        EXPECT_EQ(rect, row.expected) << row.what;
        // The edge is computed from x and width because QRect::right() is one less than their sum.
        // The two sides must agree: the right edge stays at 220 exactly when the left one was
        // moved to 20.
        EXPECT_EQ(rect.x() + rect.width() == 220, row.expected.x() == 20) << row.what << ": the right edge stays";
    }
    QRect wide(100, 100, 400, 300);
    form->WMSizing(TQVNForm::WMSZ_LEFT, wide);
    EXPECT_EQ(wide, QRect(100, 100, 400, 300)) << "above the minimum nothing changes";
}

TEST_F(DialogsTest, ControlHints)
{
    std::unique_ptr<ProbeForm> form(TQVNForm::Create<ProbeForm>());
    auto* edit = new QLineEdit(form.get());
    // Has no parent and so belongs to no form, which makes it a stranger to the form under test.
    QWidget elsewhere;
    struct Row {
        const char* what;
        QWidget* control;
        const char* hint;
        bool handled;
        const char* shown; // HintStr afterwards
    } rows[] = {
        {"a number is a help context: no tooltip", edit, "12", true, ""},
        {"a negative number too", edit, "-3", true, ""},
        {"zero is shown", edit, "0", true, "0"},
        {"text is shown", edit, "Save the file", true, "Save the file"},
        {"a control of another form is left alone", &elsewhere, "Other", false, "Other"},
        {"no control", nullptr, "None", false, "None"},
    };
    for (const Row& row : rows) {
        if (row.control)
            row.control->setToolTip(QString::fromUtf8(row.hint));
        vcl::HintInfo info;
        info.HintControl = row.control;
        QString hint = QString::fromUtf8(row.hint);
        // Starts as false, so a true value afterwards can only come from the form.
        bool canShow = false;
        EXPECT_EQ(form->ShowControlHint(hint, canShow, info), row.handled) << row.what;
        EXPECT_EQ(hint, QString::fromUtf8(row.shown)) << row.what;
        // A hint that was not handled has nothing more to check, as only handled hints are given
        // the form's window class, width and timeout.
        if (!row.handled)
            continue;
        EXPECT_TRUE(canShow) << row.what;
        EXPECT_EQ(info.HintWindowClass, QStringLiteral("TQVNHelpHintWindow"));
        EXPECT_EQ(info.HintMaxWidth, 300);
        // Compared with a fresh HintInfo, so the test asks for 1000 more than the default,
        // whatever that default is.
        EXPECT_EQ(info.HideTimeout, vcl::HintInfo().HideTimeout + 1000);
    }
}

namespace {

class HelpForm : public ProbeForm {
public:
    HelpForm()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit = new QLineEdit);
        layout->addWidget(label = new QLabel(QStringLiteral("Disabled")));
        layout->addWidget(button = new QPushButton(QStringLiteral("Plain")));
        // The edit and the label get different contexts and the button gets none, so a request
        // tells which control it came from. The label is disabled as well, to cover controls that
        // receive no mouse input.
        SetHelpContext(edit, 5);
        SetHelpContext(label, 7);
        label->setEnabled(false);
    }
    // Records the request instead of passing it on, so no help is opened during the tests.
    void WMHelp(const THelpInfo& Info) override { requests.push_back(Info); }

    QLineEdit* edit;
    QLabel* label;
    QPushButton* button;
    std::vector<THelpInfo> requests;
};

// FormContextPopup takes a position in form coordinates, so the centre of the control has to be
// mapped first.
QPoint middleOf(QWidget* control, QWidget* form) { return control->mapTo(form, control->rect().center()); }

} // namespace

TEST_F(DialogsTest, WhatsThisForControlsWithAHelpContext)
{
    std::unique_ptr<HelpForm> form(TQVNForm::Create<HelpForm>());
    form->show();

    // A right click on the edit reaches the form first.
    QContextMenuEvent onEdit(QContextMenuEvent::Mouse, QPoint(3, 3), form->edit->mapToGlobal(QPoint(3, 3)));
    // Sent to the edit, which has a context menu of its own; the form's menu must appear instead.
    QCoreApplication::sendEvent(form->edit, &onEdit);
    EXPECT_TRUE(form->pmWhatsThis->isVisible());
    // Choosing the entry asks for help on the control the menu was opened for, so the form has to
    // remember that control in between.
    form->WhatsThis1->Click();
    ASSERT_EQ(form->requests.size(), 1u);
    const THelpInfo& info = form->requests.front();
    EXPECT_EQ(info.cbSize, 28);
    EXPECT_EQ(info.iContextType, THelpInfo::HELPINFO_WINDOW);
    EXPECT_EQ(info.iCtrlId, 0);
    EXPECT_EQ(info.hItemHandle, form->edit);
    EXPECT_EQ(info.dwContextId, 5);
    // The position reported is the control's top left corner on the screen, not the point (3, 3)
    // that was clicked.
    EXPECT_EQ(info.MousePos, form->edit->mapToGlobal(QPoint(0, 0)));
    form->pmWhatsThis->hide();

    bool handled = false;
    // Qt gives a disabled widget no mouse events, so the form has to find the label by position.
    form->FormContextPopup(middleOf(form->label, form.get()), handled);
    EXPECT_TRUE(handled) << "disabled controls are found too";
    form->pmWhatsThis->hide();
    form->WhatsThis1->Click();
    ASSERT_EQ(form->requests.size(), 2u);
    EXPECT_EQ(form->requests.back().dwContextId, 7);

    handled = false;
    form->FormContextPopup(middleOf(form->button, form.get()), handled);
    EXPECT_FALSE(handled) << "help context 0: no menu";
    EXPECT_FALSE(form->pmWhatsThis->isVisible());

    // A control made after the form was built is heard as well.
    auto* late = new QLineEdit;
    TQVNForm::SetHelpContext(late, 9);
    form->layout()->addWidget(late);
    // Activating the layout places the new control at once, and it needs its own show() because
    // the form is already visible.
    form->layout()->activate();
    late->show();
    QContextMenuEvent onLate(QContextMenuEvent::Mouse, QPoint(2, 2), late->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(late, &onLate);
    EXPECT_TRUE(form->pmWhatsThis->isVisible());
    form->WhatsThis1->Click();
    EXPECT_EQ(form->requests.back().dwContextId, 9);
}

namespace {

// Controls Qt builds from parts: the click lands on a viewport or an edit field.
class CompositeControlsForm : public ProbeForm {
public:
    CompositeControlsForm()
    {
        auto* layout = new QVBoxLayout(this);
        auto* tree = new QTreeWidget;
        new QTreeWidgetItem(tree, {QStringLiteral("Unit1.pas")});
        auto* list = new QListWidget;
        list->addItem(QStringLiteral("Unit1.pas"));
        auto* combo = new QComboBox;
        combo->setEditable(true);
        controls = {tree, list, new QPlainTextEdit(QStringLiteral("memo")), new QSpinBox, combo};
        // Incremented before use, so the controls get the contexts 31 to 35, each different.
        int context = 30;
        for (QWidget* control : controls) {
            layout->addWidget(control);
            SetHelpContext(control, ++context);
        }
    }
    void WMHelp(const THelpInfo& Info) override { requests.push_back(Info); }

    QList<QWidget*> controls;
    std::vector<THelpInfo> requests;
};

} // namespace

// Clicks go to the window and not to the control, so Qt itself picks the inner widget that is hit,
// as with a real mouse. The form then has to climb from that part to the control that carries the
// help context.
TEST_F(DialogsTest, WhatsThisOverListsTreesMemosSpinBoxesAndEditableComboBoxes)
{
    std::unique_ptr<CompositeControlsForm> form(TQVNForm::Create<CompositeControlsForm>());
    form->resize(320, 640);
    form->show();
    // The window has to be on screen before it can take simulated clicks, otherwise every later
    // check would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (QWidget* control : form->controls) {
        const char* kind = control->metaObject()->className();
        // The user right-clicks the middle of the control, then chooses the entry.
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, control->mapTo(form.get(), control->rect().center()));
        ASSERT_TRUE(form->pmWhatsThis->isVisible()) << kind;
        const std::size_t before = form->requests.size();
        // Clicks the entry inside the open menu, so closing the menu and asking for help are
        // tested together.
        QTest::mouseClick(form->pmWhatsThis, Qt::LeftButton, {}, form->pmWhatsThis->actionGeometry(form->WhatsThis1).center());
        EXPECT_FALSE(form->pmWhatsThis->isVisible()) << kind;
        ASSERT_EQ(form->requests.size(), before + 1) << kind;
        // Must name the whole control, not the viewport or edit field that was hit.
        EXPECT_EQ(form->requests.back().hItemHandle, control) << kind;
        EXPECT_EQ(form->requests.back().dwContextId, TQVNForm::HelpContext(control)) << kind;
    }
}

TEST_F(DialogsTest, HelpButtonThenAClickOnAControl)
{
    std::unique_ptr<HelpForm> form(TQVNForm::Create<HelpForm>());
    form->show();
    // Remembered so that the number of new requests can be checked: two events are sent, but the
    // button has no help context and may add nothing.
    const std::size_t before = form->requests.size();
    for (QWidget* control : {static_cast<QWidget*>(form->edit), static_cast<QWidget*>(form->button)}) {
        // The event Qt sends when a control is clicked after the help button in the title bar was
        // pressed.
        QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(1, 1), control->mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(control, &whatsThis);
    }
    ASSERT_EQ(form->requests.size(), before + 1) << "only the control with a help context";
    EXPECT_EQ(form->requests.back().hItemHandle, form->edit);
    EXPECT_EQ(form->requests.back().dwContextId, 5);
}
