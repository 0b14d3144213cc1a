#pragma once
// File names as the component library compares them: letter case is folded for
// the ASCII letters only, so "abc.pas" and "ABC.pas" are one name while
// "ärger.pas" and "Ärger.pas" (or "Maße.pas" and "Masse.pas") are two. This is
// the one place that rule is written; the add-in's name functions use it.
// And file masks, matched under the same rule:
//   vcl::matchesMask("Unit1.PAS", "unit?.pas") == true
#include <QChar>
#include <QString>

namespace vcl {

// The character with an ASCII lower-case letter made upper case.
inline QChar foldAsciiLetter(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 'a' + 'A') : c;
}

// The text with its ASCII letters upper-cased.
QString foldAsciiCase(const QString& text);

// The name matches the mask: "*" any run of characters, "?" one character,
// "[set]" one of a set with ranges ("[0-9]") and "!" negation ("[!a-c]");
// letter case folded as above. A malformed mask (an unclosed "[") matches nothing.
bool matchesMask(const QString& name, const QString& mask);

} // namespace vcl
