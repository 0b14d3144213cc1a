#pragma once
// Delphi and C++Builder sources and forms are Windows-1252 ("ANSI") text.
#include <QByteArray>
#include <QString>

namespace vcl {

QString fromAnsi(const QByteArray& bytes);
// Characters Windows-1252 cannot hold become "?", as Windows writes them.
QByteArray toAnsi(const QString& text);
// True when every character of the text has a Windows-1252 byte.
bool isAnsi(const QString& text);

// Whole files; false (and error set) when the file cannot be read or written.
bool readAnsiFile(const QString& fileName, QString& text, QString* error = nullptr);
bool writeAnsiFile(const QString& fileName, const QString& text, QString* error = nullptr);

} // namespace vcl
