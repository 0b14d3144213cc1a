#pragma once
// Form files: the text form ("object Form1: TForm1 ... end") and the binary
// form stream ("TPF0" ...) of the component streaming system, and the binary
// form resource a binary .dfm file holds (a resource header, then the stream).
// Needs nothing but Qt Core, so the fuzz targets build it alone.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <stdexcept>

namespace vcl {

// A text form that cannot be read; the message names the line.
class EParserError : public std::runtime_error {
public:
    EParserError(const QString& message, int line);
    int Line() const { return m_line; }

private:
    int m_line;
};

// A binary form that cannot be read: "Invalid stream format", "Unexpected end
// of form file" or "Form file nested too deeply".
class EReadError : public std::runtime_error {
public:
    explicit EReadError(const QString& message);
    QString Message() const { return QString::fromUtf8(what()); }
};

QByteArray ObjectTextToBinary(const QString& text);
// Binary stream with the resource header of a binary .dfm file (first byte 0xFF).
QByteArray ObjectTextToResource(const QString& text);

// The text form the IDE writes (Windows-1252 bytes, CRLF line ends, strings
// continued every 64 characters) of a bare stream, or of the stream inside a
// binary .dfm file's resource header.
QByteArray ObjectBinaryToText(QByteArrayView binary);
QByteArray ObjectResourceToText(QByteArrayView resource);

// True for a binary form file (what ObjectTextToResource writes).
bool isBinaryForm(QByteArrayView fileStart);

} // namespace vcl
