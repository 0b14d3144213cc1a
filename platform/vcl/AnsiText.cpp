#include "AnsiText.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

namespace vcl {

namespace {

QTextCodec* codec()
{
    static QTextCodec* windows1252 = QTextCodec::codecForName("Windows-1252");
    return windows1252;
}

} // namespace

QString fromAnsi(const QByteArray& bytes) { return codec()->toUnicode(bytes); }

QByteArray toAnsi(const QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QByteArray bytes = codec()->fromUnicode(text.constData(), static_cast<int>(text.size()), &state);
    // The codec writes 0 for what it cannot encode; a real NUL stays NUL.
    for (qsizetype i = 0, j = 0; i < bytes.size() && j < text.size(); ++i, ++j) {
        if (bytes[i] == '\0' && text[j] != QChar(0))
            bytes[i] = '?';
        if (text[j].isHighSurrogate() && j + 1 < text.size())
            ++j;
    }
    return bytes;
}

bool isAnsi(const QString& text) { return codec()->canEncode(text); }

bool readAnsiFile(const QString& fileName, QString& text, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    text = fromAnsi(file.readAll());
    return true;
}

bool writeAnsiFile(const QString& fileName, const QString& text, QString* error)
{
    // Replacing the file through a temporary one would get round a read-only file.
    const QFileDevice::Permissions writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (QFile::exists(fileName) && !(QFile::permissions(fileName) & writeBits)) {
        if (error)
            *error = QStringLiteral("Access is denied");
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(toAnsi(text)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace vcl
