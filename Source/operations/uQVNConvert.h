#pragma once
// Converters that turn files which are not plain text into text before they
// are compared or viewed. The only one turns binary form files into the text
// form the IDE writes.
#include <QByteArray>
#include <QString>
#include <memory>

class TQVNConvert {
public:
    virtual ~TQVNConvert();
    // Whether the converted output is still binary.
    virtual bool IsBinary() = 0;
    // Writes the converted file; raises EQVNException when it can not.
    virtual void ConvertTo(const QString& TargetFile) = 0;
};

// A converter of one source file.
class TQVNFileConverter : public TQVNConvert {
public:
    explicit TQVNFileConverter(const QString& FileName);
    QString FileName() const { return FFileName; }

protected:
    QString FFileName;
};

// A binary form (first byte 0xFF) becomes its text form; any other file is
// copied unchanged.
class TQVNDfmConvert : public TQVNFileConverter {
public:
    using TQVNFileConverter::TQVNFileConverter;
    bool IsBinary() override;
    void ConvertTo(const QString& TargetFile) override;
};

// The text form (Windows-1252, CRLF line ends) of a binary form: a component
// stream ("TPF0" ...), bare or after the resource header of a binary .dfm
// file. Raises EQVNException for a stream it can not read.
QByteArray QVNFormBinaryToText(const QByteArray& Binary);

// Reached through QVNConvertFactory; a test may put a derived factory there.
class TQVNConvertFactory {
public:
    virtual ~TQVNConvertFactory();
    virtual std::unique_ptr<TQVNConvert> CreateConverter(const QString& FileName);
    // A converter for FileName when its extension is ".DFM" (in any case), else none.
    virtual std::unique_ptr<TQVNConvert> FindConverter(const QString& FileName);
};

extern TQVNConvertFactory* QVNConvertFactory;
