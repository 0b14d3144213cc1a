#include "vcl/Event.h"
#include "vcl/Keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStringList>

using namespace vcl;

TEST(Event, KeepReplaceCallAndRestoreTheHandler)
{
    QStringList calls;
    Event<void(int)> onPopup;
    onPopup(1); // nothing installed: nothing happens
    onPopup = [&](int v) { calls << QStringLiteral("ide %1").arg(v); };

    auto kept = onPopup.handler();
    onPopup = [&, kept](int v) {
        if (kept)
            kept(v);
        calls << QStringLiteral("hook %1").arg(v);
    };
    onPopup(2);
    onPopup = kept;
    onPopup(3);

    EXPECT_EQ(calls, (QStringList{"ide 2", "hook 2", "ide 3"}));
}

TEST(Event, ResultOfAMissingHandlerIsTheDefault)
{
    Event<int(int)> e;
    EXPECT_FALSE(e.assigned());
    EXPECT_EQ(e(5), 0);
    e = [](int v) { return v * 2; };
    EXPECT_EQ(e(5), 10);
    e = nullptr;
    EXPECT_FALSE(e);
}

TEST(Shortcuts, VclEncodingOfKeyCombinations)
{
    struct Case {
        QKeySequence keys;
        ShortCut expected;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), 0x4000 | 'O'},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), 0x6000 | 'C'},
        {QKeySequence(Qt::ALT | Qt::Key_F11), 0x8000 | 0x7A},
        {QKeySequence(Qt::Key_F2), 0x71},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), 0x2000 | 0x2D},
        {QKeySequence(Qt::CTRL | Qt::Key_Semicolon), 0x4000 | 0xBA},
        {QKeySequence(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toString().toStdString());
        EXPECT_EQ(shortCutFromKeySequence(c.keys), c.expected);
        if (c.expected) {
            EXPECT_EQ(shortCutFromKeySequence(keySequenceFromShortCut(c.expected)), c.expected);
        }
    }
    EXPECT_TRUE(keySequenceFromShortCut(0).isEmpty());
    EXPECT_TRUE(keySequenceFromShortCut(scCtrl).isEmpty()); // modifiers without a key bind nothing
    EXPECT_EQ(shortCutToText(0x4000 | 'K'), QStringLiteral("Ctrl+K"));
}

TEST(Shortcuts, VirtualKeysOfTypedKeys)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int vk;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'A'},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", '1'},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", VK_BACK},
        {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN},
        {Qt::Key_Left, Qt::NoModifier, "", VK_LEFT},
        {Qt::Key_5, Qt::KeypadModifier, "5", VK_NUMPAD0 + 5},
        {Qt::Key_Minus, Qt::KeypadModifier, "-", 0x6D},
        {Qt::Key_BraceLeft, Qt::ShiftModifier, "{", 0xDB},
        {Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)), VK_PROCESSKEY},
        {Qt::Key_F5, Qt::NoModifier, "", 0x74},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(virtualKey(event), c.vk) << "key " << c.key;
    }
}
