// Menus as the user opens them: a popup container whose root item sits in a
// menu bar, popups at a screen point, items linked to actions.
#include "vcl/Menus.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using namespace vcl;

namespace {

class Menus : public testing::Test {
protected:
    void SetUp() override { qvntest::app(); }
};

// Closes whatever popup is open once the event loop runs (a popup's exec waits for it).
void closePopupsSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
}

} // namespace

TEST_F(Menus, PopupRootInTheMenuBarRunsItsOnClickWhenPulledDown)
{
    QMainWindow window;
    ActionList list(&window);
    auto* action = new Action(&window);
    action->setText(QStringLiteral("&Get"));
    action->SetActionList(&list);
    int updates = 0;
    action->OnUpdate = [&](QObject*) { ++updates; };

    PopupMenu container(&window);
    container.AutoPopup = false;
    auto* entry = new MenuItem(&window);
    entry->SetAction(action);
    container.Items()->Add(entry);
    QStringList seen;
    container.OnPopup = [&](QObject*) { seen << QStringLiteral("popup"); };
    container.Items()->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, container.Items());
        seen << QStringLiteral("click");
    };
    container.Items()->setObjectName(QStringLiteral("QVNMenu"));
    container.Items()->SetCaption(QStringLiteral("S&ourceSafe"));
    window.menuBar()->addAction(container.Items());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The user pulls the menu down with the mouse, then closes it.
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(container.Items()).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(container.isVisible());
    container.close();
    EXPECT_EQ(seen, QStringList{"click"});
    EXPECT_GE(updates, 1) << "the entries' actions are updated before the opening handler";

    // Taken out of the bar, it is a popup again: Popup runs OnPopup.
    window.menuBar()->removeAction(container.Items());
    EXPECT_FALSE(container.RootInAMenu());
    seen.clear();
    closePopupsSoon();
    container.Popup(10, 10);
    EXPECT_EQ(seen, QStringList{"popup"});
}
