#pragma once
// The binary form stream (the component resource "TPF0" ...) in the text form
// the IDE writes. Needs nothing but Qt Core, so the fuzz target builds it alone.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A binary form file: its first byte is 0xFF (a resource header follows).
bool QVNIsBinaryForm(QByteArrayView File);

// The text form (Windows-1252, CRLF line ends) of a component stream, bare or
// after the resource header of a binary .dfm file. For a stream it can not
// read: empty, with Error set ("Invalid stream format", "Unexpected end of
// form file", "Form file nested too deeply").
QByteArray QVNFormText(QByteArrayView Binary, QString& Error);
