#include "uQVNConvert.h"

#include "QVNFormText.h"
#include "uQVNUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TQVNConvert::~TQVNConvert() = default;

TQVNFileConverter::TQVNFileConverter(const QString& FileName)
    : FFileName(FileName)
{
}

namespace {

QByteArray readFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQVNException(QStringLiteral("Cannot open file %1. %2").arg(FileName, file.errorString()));
    return file.readAll();
}

void writeFile(const QString& FileName, const QByteArray& contents)
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        throw EQVNException(QStringLiteral("Cannot create file %1. %2").arg(FileName, file.errorString()));
}

TQVNConvertFactory DefaultConvertFactory;

} // namespace

QByteArray QVNFormBinaryToText(const QByteArray& Binary)
{
    QString error;
    const QByteArray text = QVNFormText(Binary, error);
    if (!error.isEmpty())
        throw EQVNException(error);
    return text;
}

bool TQVNDfmConvert::IsBinary() { return false; }

void TQVNDfmConvert::ConvertTo(const QString& TargetFile)
{
    const QByteArray source = readFile(FFileName);
    if (!QVNIsBinaryForm(source)) {
        writeFile(TargetFile, source);
        return;
    }
    QString error;
    const QByteArray text = QVNFormText(source, error);
    if (!error.isEmpty())
        throw EQVNException(QStringLiteral("%1: %2").arg(QFileInfo(FFileName).fileName(), error));
    writeFile(TargetFile, text);
}

TQVNConvertFactory::~TQVNConvertFactory() = default;

std::unique_ptr<TQVNConvert> TQVNConvertFactory::CreateConverter(const QString& FileName)
{
    return std::make_unique<TQVNDfmConvert>(FileName);
}

std::unique_ptr<TQVNConvert> TQVNConvertFactory::FindConverter(const QString& FileName)
{
    if (QFileInfo(FileName).suffix().toUpper() != QLatin1String("DFM"))
        return nullptr;
    return CreateConverter(FileName);
}

TQVNConvertFactory* QVNConvertFactory = &DefaultConvertFactory;
