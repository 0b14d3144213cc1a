#include "Keys.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace vcl {

namespace {

// Qt keys whose virtual-key code differs from their Qt code.
constexpr std::pair<int, int> KeyTable[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN}, {Qt::Key_Print, 0x2C}, {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, 0x2F}, {Qt::Key_Menu, 0x5D},
    // Shifted digits of a US keyboard are their digit keys.
    {Qt::Key_ParenRight, 0x30}, {Qt::Key_Exclam, 0x31}, {Qt::Key_At, 0x32}, {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34}, {Qt::Key_Percent, 0x35}, {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37},
    {Qt::Key_Asterisk, 0x38}, {Qt::Key_ParenLeft, 0x39},
    // The OEM keys, plain and shifted.
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE}, {Qt::Key_NumLock, 0x90},
};

// Keypad keys other than the digits.
constexpr std::pair<int, int> KeypadTable[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

} // namespace

int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return VK_NUMPAD0 + (qtKey - Qt::Key_0);
        for (const auto& [qt, vk] : KeypadTable)
            if (qt == qtKey)
                return vk;
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    for (const auto& [qt, vk] : KeyTable)
        if (qt == qtKey)
            return vk;
    if (!text.isEmpty() && text.at(0).isPrint())
        return VK_PROCESSKEY;
    return 0;
}

int virtualKey(const QKeyEvent& event) { return virtualKeyFromQt(event.key(), event.modifiers(), event.text()); }

int qtKeyFromVirtualKey(int vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_F1 && vk < VK_F1 + 24)
        return Qt::Key_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + (vk - VK_NUMPAD0);
    for (const auto& [qt, code] : KeypadTable)
        if (code == vk)
            return qt;
    // The first Qt key of the table with that code is its unshifted key.
    for (const auto& [qt, code] : KeyTable)
        if (code == vk)
            return qt;
    return Qt::Key_unknown;
}

ShortCut shiftBits(Qt::KeyboardModifiers modifiers)
{
    ShortCut bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= scShift;
    if (modifiers & Qt::ControlModifier)
        bits |= scCtrl;
    if (modifiers & Qt::AltModifier)
        bits |= scAlt;
    return bits;
}

ShortCut shortCut(int vk, Qt::KeyboardModifiers modifiers)
{
    if (vk <= 0 || vk > 0xFF)
        return 0;
    return static_cast<ShortCut>(vk | shiftBits(modifiers));
}

ShortCut shortCutFromKeySequence(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return 0;
    const QKeyCombination combination = sequence[0];
    return shortCut(virtualKeyFromQt(combination.key(), combination.keyboardModifiers()),
                    combination.keyboardModifiers());
}

QKeySequence keySequenceFromShortCut(ShortCut value)
{
    const int key = qtKeyFromVirtualKey(value & 0xFF);
    if ((value & 0xFF) == 0 || key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (value & scShift)
        modifiers |= Qt::ShiftModifier;
    if (value & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (value & scAlt)
        modifiers |= Qt::AltModifier;
    if ((value & 0xFF) >= VK_NUMPAD0 && (value & 0xFF) <= 0x6F)
        modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

QString shortCutToText(ShortCut value) { return keySequenceFromShortCut(value).toString(QKeySequence::PortableText); }

} // namespace vcl
