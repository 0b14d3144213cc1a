#pragma once
// Keys as the VCL sees them: Windows virtual-key codes and shortcuts in the
// VCL encoding (key code in the low byte, scShift, scCtrl, scAlt above it).
#include <QKeySequence>
#include <QString>
#include <cstdint>

class QKeyEvent;

namespace vcl {

using ShortCut = std::uint16_t;

constexpr ShortCut scShift = 0x2000;
constexpr ShortCut scCtrl = 0x4000;
constexpr ShortCut scAlt = 0x8000;
constexpr ShortCut scNone = 0;

// A few virtual-key codes by their Windows names.
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
              VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
              VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
              VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_F1 = 0x70, VK_F5 = 0x74, VK_PROCESSKEY = 0xE5;

// The virtual-key code of a Qt key (with the keypad flag); 0 when it has none.
// A printable key without a code of its own gives VK_PROCESSKEY.
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
int virtualKey(const QKeyEvent& event);
// The Qt key of a virtual-key code (Qt::Key_unknown when none).
int qtKeyFromVirtualKey(int vk);

// Shift state bits of the VCL encoding for Qt modifiers.
ShortCut shiftBits(Qt::KeyboardModifiers modifiers);

ShortCut shortCut(int vk, Qt::KeyboardModifiers modifiers);
// The shortcut of a key combination (first key of the sequence); 0 when none.
ShortCut shortCutFromKeySequence(const QKeySequence& sequence);
QKeySequence keySequenceFromShortCut(ShortCut shortCut);
// "Ctrl+Shift+O" as the VCL writes it; empty for 0.
QString shortCutToText(ShortCut shortCut);

} // namespace vcl
