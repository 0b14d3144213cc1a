#include "uQVNConvert.h"

#include "vcl/FormStreams.h"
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
    try {
        return vcl::isBinaryForm(Binary) ? vcl::ObjectResourceToText(Binary) : vcl::ObjectBinaryToText(Binary);
    } catch (const vcl::EReadError& e) {
        throw EQVNException(e.Message());
    }
}

bool TQVNDfmConvert::IsBinary() { return false; }

void TQVNDfmConvert::ConvertTo(const QString& TargetFile)
{
    const QByteArray source = readFile(FFileName);
    if (!vcl::isBinaryForm(source)) {
        writeFile(TargetFile, source);
        return;
    }
    QByteArray text;
    try {
        text = vcl::ObjectResourceToText(source);
    } catch (const vcl::EReadError& e) {
        throw EQVNException(QStringLiteral("%1: %2").arg(QFileInfo(FFileName).fileName(), e.Message()));
    }
    writeFile(TargetFile, text);
}

TQVNConvertFactory::~TQVNConvertFactory() = default;

std::unique_ptr<TQVNConvert> TQVNConvertFactory::CreateConverter(const QString& FileName)
{
    return std::make_unique<TQVNDfmConvert>(FileName);
}

std::unique_ptr<TQVNConvert> TQVNConvertFactory::FindConverter(const QString& FileName)
{
    if (!QVNSameName(QFileInfo(FileName).suffix(), QStringLiteral("DFM")))
        return nullptr;
    return CreateConverter(FileName);
}

TQVNConvertFactory* QVNConvertFactory = &DefaultConvertFactory;
