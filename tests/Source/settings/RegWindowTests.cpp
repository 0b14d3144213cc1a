/*
 * Checks how TRegWindow saves and restores the size, position and state of a form. The values lie
 * in a subkey of Window named after the form's class, so a test either plants them with
 * storePlacement or lets SaveForm write them, and then restores into a freshly made form. Whether
 * the form can be resized and has a minimize button decides how much of the placement is used.
 */
#include "SettingsFixture.h"

#include "TestSupport.h"
#include "uQVNRegistry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

const QString WindowKey = QString(qvntest::ProductKey) + "\\Window";

// A form whose design is 300 by 200 at (10, 20), values that differ from the stored placements, so
// a test can tell restored from untouched. The vclClassName property supplies the subkey name that
// storePlacement writes to.
class TFrmPlacement : public QWidget {
public:
    explicit TFrmPlacement(bool minimizeButton)
    {
        setWindowFlags(minimizeButton ? Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                                      : Qt::Window | Qt::WindowCloseButtonHint);
        setProperty("vclClassName", "TFrmPlacement");
        resize(300, 200);
        move(10, 20);
    }
};

// Mirrors the expected centring within the free area of the primary screen. For an area of 800 by
// 600 at the origin, a form of 300 by 200 lands at (250, 200).
QPoint centred(const QSize& size)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

} // namespace

class Placement : public SettingsTest {
protected:
    // Top comes before left here and in the rows below, while QPoint takes left first: top 40 and
    // left 30 give the position (30, 40).
    void storePlacement(int state, int width, int height, int top, int left)
    {
        const QString key = WindowKey + "\\TFrmPlacement";
        putInt(key, "State", state);
        putInt(key, "Width", width);
        putInt(key, "Height", height);
        putInt(key, "Top", top);
        putInt(key, "Left", left);
    }
};

TEST_F(Placement, RestoreRules)
{
    struct Row {
        const char* what;
        bool minimizeButton;
        bool storeIt;
        int top, left;
        QSize size;         // expected
        bool centre;        // expected position: centred on the screen
        QPoint position;    // else this
    } rows[] = {
        {"never saved: centred, designed size", true, false, 0, 0, {300, 200}, true, {}},
        {"with a minimize button: size and position", true, true, 40, 30, {400, 250}, false, {30, 40}},
        {"without a minimize button: size, centred", false, true, 40, 30, {400, 250}, true, {}},
        {"negative left and top become 0", true, true, -15, -200, {400, 250}, false, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Removes the placement of the previous row, and for the first row makes sure that nothing
        // is saved.
        store().deleteKey(win::RootKey::CurrentUser, WindowKey.toStdString());
        if (row.storeIt)
            storePlacement(TRegWindow::wsNormal, 400, 250, row.top, row.left);
        TFrmPlacement form(row.minimizeButton);
        TRegWindow().RestoreForm(&form);
        EXPECT_EQ(form.size(), row.size);
        // The centre is worked out from the restored size, so a form that grows to 400 by 250 is
        // centred as such and not by its design.
        EXPECT_EQ(form.pos(), row.centre ? centred(row.size) : row.position);
        EXPECT_EQ(form.windowState(), Qt::WindowNoState);
    }
}

TEST_F(Placement, FixedSizeFormsKeepTheirDesign)
{
    storePlacement(TRegWindow::wsNormal, 400, 250, 40, 30);
    // A form counts as fixed either through the window hint or through equal minimum and maximum
    // sizes. The stored size and position are both ignored then.
    for (bool fixedHint : {false, true}) {
        TFrmPlacement form(true);
        if (fixedHint)
            form.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
        else
            form.setFixedSize(300, 200);
        EXPECT_FALSE(TRegWindow::IsSizeable(&form));
        TRegWindow().RestoreForm(&form);
        EXPECT_EQ(form.size(), QSize(300, 200)) << fixedHint;
        EXPECT_EQ(form.pos(), QPoint(10, 20)) << fixedHint;
    }
}

TEST_F(Placement, SaveThenRestoreOnANewForm)
{
    {
        TFrmPlacement form(true);
        form.resize(420, 310);
        form.move(55, 66);
        TRegWindow().SaveForm(&form);
    }
    const QString key = WindowKey + "\\TFrmPlacement";
    EXPECT_EQ(stored(key, "State"), win::RegValue::fromDWord(0));
    EXPECT_EQ(stored(key, "Width"), win::RegValue::fromDWord(420));
    EXPECT_EQ(stored(key, "Height"), win::RegValue::fromDWord(310));
    EXPECT_EQ(stored(key, "Top"), win::RegValue::fromDWord(66));
    EXPECT_EQ(stored(key, "Left"), win::RegValue::fromDWord(55));

    // A new form starts with the design values, so the geometry can only come from the registry.
    TFrmPlacement again(true);
    TRegWindow().RestoreForm(&again);
    EXPECT_EQ(again.geometry(), QRect(55, 66, 420, 310));
}

TEST_F(Placement, MaximizedStateIsSavedWithoutTheSizeAndRestored)
{
    // Plants a normal placement first. Saving the maximized form replaces State but must not touch
    // Width, or the size to return to would be lost.
    storePlacement(TRegWindow::wsNormal, 400, 250, 40, 30);
    TFrmPlacement form(true);
    form.setWindowState(Qt::WindowMaximized);
    TRegWindow().SaveForm(&form);
    const QString key = WindowKey + "\\TFrmPlacement";
    EXPECT_EQ(stored(key, "State"), win::RegValue::fromDWord(TRegWindow::wsMaximized));
    EXPECT_EQ(stored(key, "Width"), win::RegValue::fromDWord(400)) << "the normal size stays as it was";

    TFrmPlacement again(true);
    TRegWindow().RestoreForm(&again);
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(Placement, TheSubkeyIsTheFormsClassName)
{
    QDialog plain;
    EXPECT_EQ(TRegWindow::FormClassName(&plain), "QDialog");
    // The dynamic property takes precedence over the Qt class name that was used before.
    plain.setProperty("vclClassName", "TFrmLogin");
    EXPECT_EQ(TRegWindow::FormClassName(&plain), "TFrmLogin");
    TRegWindow window;
    window.SaveForm(&plain);
    EXPECT_TRUE(stored(WindowKey + "\\TFrmLogin", "State").has_value());
    // SaveForm has moved the object to the subkey of TFrmLogin. SavePass is not stored there yet,
    // so its default 1 is read, and the setter below writes to the same subkey.
    EXPECT_EQ(window.GetSavePass(), 1) << "per-form values follow the form saved last";
    window.SetSavePass(0);
    EXPECT_EQ(stored(WindowKey + "\\TFrmLogin", "SavePass"), win::RegValue::fromDWord(0));
}
