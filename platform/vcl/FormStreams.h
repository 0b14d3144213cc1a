#pragma once
// Form files: the text form ("object Form1: TForm1 ... end") and the binary
// form stream ("TPF0" ...) of the component streaming system, and the binary
// form resource a binary .dfm file holds (a resource header, then the stream).
#include <QByteArray>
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

class EReadError : public std::runtime_error {
public:
    explicit EReadError(const QString& message);
};

QByteArray ObjectTextToBinary(const QString& text);
QString ObjectBinaryToText(const QByteArray& binary);
// Binary stream with the resource header of a binary .dfm file (first byte 0xFF).
QByteArray ObjectTextToResource(const QString& text);
QString ObjectResourceToText(const QByteArray& resource);
// True for a binary form file (what ObjectTextToResource writes).
bool isBinaryForm(const QByteArray& fileStart);

} // namespace vcl
