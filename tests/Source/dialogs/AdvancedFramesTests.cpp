// The advanced option frames: LoadFlags shows each option by its control's
// mapping (a value outside a drop-down's choices leaves it as it is), and
// each control, worked by mouse or key, writes its option at once.
#include "DialogsFixture.h"

#include "QVNTypes.h"
#include "uFrmAdvancedCheckout.h"
#include "uFrmAdvancedUndo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

namespace {

// Each test passes a frame the address of a local flags struct through SetFlags, then calls
// LoadFlags. The controls write into that same struct, so it is declared before its frame and
// outlives it.
class AdvancedFrames : public DialogsTest {
protected:
    // Aims 6 pixels in from the left edge, at the indicator: a box stretched wider than its
    // caption ignores clicks beyond the caption, so its centre could miss.
    static void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
};

TEST_F(AdvancedFrames, LoadFlagsShowsEachOptionByItsMapping)
{
    TQVNCheckoutFlags flags;
    flags.FileTime = 2;
    flags.ReplaceWriteable = 3; // merge: no choice of the list
    flags.ReadOnly = false;
    flags.Exclusive = false;
    flags.CheckPinned = true;
    flags.GetLocalCopy = false;
    TFrmAdvancedCheckout frame;
    // Entry 1 differs from the usual initial 0, so a reset by LoadFlags would show. Selecting it
    // before SetFlags keeps this change from overwriting the 3.
    frame.cboxReplace->setCurrentIndex(1);
    frame.SetFlags(&flags);
    frame.LoadFlags();
    EXPECT_EQ(frame.cboxFileTime->currentText(), QStringLiteral("Check In"));
    EXPECT_EQ(frame.cboxReplace->currentText(), QStringLiteral("Replace")) << "left as it was";
    EXPECT_TRUE(frame.chkbMakeWriteable->isChecked()) << "the get frame's part runs first";
    // The frame is never shown here, so isVisible would be false for every control; isHidden tells
    // that this one was hidden explicitly.
    EXPECT_TRUE(frame.chkbMakeWriteable->isHidden()) << "check-out has no Make writeable";
    // Inverted mapping: Exclusive false ticks the box, as GetLocalCopy false does below.
    EXPECT_TRUE(frame.chkbAllowMultiple->isChecked());
    EXPECT_TRUE(frame.chkbCheckPinnedFiles->isChecked());
    EXPECT_TRUE(frame.chkDontGetLocalCopy->isChecked());
    EXPECT_EQ(flags.ReplaceWriteable, 3) << "showing writes nothing back";

    TQVNUndoCheckoutFlags undo;
    undo.DeleteLocal = true;
    TFrmAdvancedUndo undoFrame;
    undoFrame.SetFlags(&undo);
    undoFrame.LoadFlags();
    EXPECT_EQ(undoFrame.cboxLocalCopy->currentText(), QStringLiteral("Delete"));
}

TEST_F(AdvancedFrames, EachControlWritesItsOptionAtOnce)
{
    TQVNCheckoutFlags flags;
    TFrmAdvancedCheckout frame;
    frame.SetFlags(&flags);
    frame.LoadFlags();
    frame.show();
    ASSERT_FALSE(flags.CheckPinned);
    ASSERT_TRUE(flags.Exclusive);
    // Writing the struct does not move the control, so a second LoadFlags unticks the box and the
    // later click must turn true into false.
    flags.GetLocalCopy = true;
    frame.LoadFlags();

    QTest::keyClick(frame.cboxFileTime, Qt::Key_Down);
    EXPECT_EQ(flags.FileTime, 1);
    // End jumps to the last entry, index 2, whatever was selected before.
    QTest::keyClick(frame.cboxReplace, Qt::Key_End);
    EXPECT_EQ(flags.ReplaceWriteable, 2) << "Skip";
    click(frame.chkbAllowMultiple);
    EXPECT_FALSE(flags.Exclusive);
    click(frame.chkbCheckPinnedFiles);
    EXPECT_TRUE(flags.CheckPinned);
    click(frame.chkDontGetLocalCopy);
    EXPECT_FALSE(flags.GetLocalCopy);

    TQVNUndoCheckoutFlags undo;
    TFrmAdvancedUndo undoFrame;
    undoFrame.SetFlags(&undo);
    undoFrame.LoadFlags();
    undoFrame.show();
    QTest::keyClick(undoFrame.cboxLocalCopy, Qt::Key_Down);
    EXPECT_TRUE(undo.DeleteLocal);
    QTest::keyClick(undoFrame.cboxLocalCopy, Qt::Key_Up);
    EXPECT_FALSE(undo.DeleteLocal);
}

} // namespace
