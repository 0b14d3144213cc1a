#include "QVNFormText.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

enum TValueType : uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet,
    vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String,
};

constexpr uint8_t ffInherited = 1, ffChildPos = 2, ffInline = 4;

// Objects, lists and collections inside each other; forms never come near
// it, and it keeps hostile input from exhausting the stack.
constexpr int MaxNesting = 64;
// Characters of a string per text line before it is continued with " +".
constexpr qsizetype LineLength = 64;
constexpr qsizetype BytesPerLine = 32;

// Ends the conversion; QVNFormText turns it into its error text.
struct EFormError {
    QString Message;
};

[[noreturn]] void invalidStream() { throw EFormError{QStringLiteral("Invalid stream format")}; }

// FloatToStr: 15 significant digits, fixed notation unless the decimal
// exponent is above 15 or the value is below 0.0001, no exponent sign for
// positive exponents, no trailing zeros.
QByteArray floatText(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    // [-]d.ddddddddddddddde[+-]x
    const bool negative = buffer[0] == '-';
    const char* p = buffer + (negative ? 1 : 0);
    QByteArray digits(1, p[0]);
    digits.append(p + 2, 14);
    const int exponent = std::atoi(p + 17) + 1; // value = 0.digits * 10^exponent
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray text = negative ? "-" : "";
    if (exponent > 15 || exponent < -3) {
        text += digits.left(1);
        if (digits.size() > 1)
            text += '.' + digits.mid(1);
        text += 'E' + QByteArray::number(exponent - 1);
    } else if (exponent <= 0) {
        text += "0." + QByteArray(-exponent, '0') + digits;
    } else if (digits.size() <= exponent) {
        text += digits + QByteArray(exponent - digits.size(), '0');
    } else {
        text += digits.left(exponent) + '.' + digits.mid(exponent);
    }
    return text;
}

// Reads a component stream and writes its text form, the way the IDE writes
// it: two spaces per nesting level, CRLF line ends, ANSI text as it stands.
class TFormTextWriter {
public:
    explicit TFormTextWriter(QByteArrayView stream)
        : FData(stream)
    {
    }

    QByteArray Convert()
    {
        if (!FData.startsWith("TPF0"))
            invalidStream();
        FPos = 4;
        ConvertObject();
        return FOut;
    }

private:
    // ------------------------------------------------------------ reading

    [[noreturn]] static void unexpectedEnd() { throw EFormError{QStringLiteral("Unexpected end of form file")}; }

    void need(qsizetype count) const
    {
        if (count > FData.size() - FPos)
            unexpectedEnd();
    }

    uint8_t ReadByte()
    {
        need(1);
        return static_cast<uint8_t>(FData[FPos++]);
    }

    uint8_t NextValue() const
    {
        need(1);
        return static_cast<uint8_t>(FData[FPos]);
    }

    // True (and the end marker consumed) at the end of a list.
    bool ReadListEnd()
    {
        if (NextValue() != vaNull)
            return false;
        ++FPos;
        return true;
    }

    QByteArrayView ReadBytes(qint64 count)
    {
        need(count);
        const QByteArrayView bytes = FData.sliced(FPos, count);
        FPos += count;
        return bytes;
    }

    template <class T>
    T ReadRaw()
    {
        return qFromLittleEndian<T>(ReadBytes(sizeof(T)).data());
    }

    QByteArrayView ReadStr() { return ReadBytes(ReadByte()); }

    qint32 ReadInteger()
    {
        switch (ReadByte()) {
        case vaInt8: return ReadRaw<qint8>();
        case vaInt16: return ReadRaw<qint16>();
        case vaInt32: return ReadRaw<qint32>();
        default: invalidStream();
        }
    }

    long double ReadExtended()
    {
        const auto mantissa = ReadRaw<quint64>();
        const auto signExponent = ReadRaw<quint16>();
        const int exponent = signExponent & 0x7FFF;
        long double value;
        if (exponent == 0x7FFF)
            value = (mantissa << 1) == 0 ? INFINITY : NAN;
        else
            value = std::ldexp(static_cast<long double>(mantissa), std::max(exponent, 1) - 16383 - 63);
        return signExponent & 0x8000 ? -value : value;
    }

    // ------------------------------------------------------------ writing

    void WriteIndent() { FOut.append(FLevel * 2, ' '); }

    void NewLine()
    {
        FOut += "\r\n";
        WriteIndent();
    }

    void Enter()
    {
        if (++FDepth > MaxNesting)
            throw EFormError{QStringLiteral("Form file nested too deeply")};
    }

    void Leave() { --FDepth; }

    // Printable runs in quotes, everything else as #code, continued on a new
    // line with " +" every LineLength characters. Units are bytes of an ANSI
    // string or UTF-16 units of a wide one; a wide string quotes only ASCII.
    void WriteString(const std::u16string& units, bool wide)
    {
        const qsizetype length = static_cast<qsizetype>(units.size());
        if (length == 0) {
            FOut += "''";
            return;
        }
        const auto literal = [wide](char16_t c) { return c >= u' ' && c != u'\'' && (!wide || c <= 127); };
        ++FLevel;
        if (length > LineLength)
            NewLine();
        qsizetype i = 0, lineStart = 0;
        do {
            bool lineBreak = false;
            if (literal(units[i])) {
                const qsizetype start = i;
                do
                    ++i;
                while (i < length && literal(units[i]) && i - lineStart < LineLength);
                lineBreak = i - lineStart >= LineLength;
                FOut += '\'';
                for (qsizetype j = start; j < i; ++j)
                    FOut += static_cast<char>(units[j]);
                FOut += '\'';
            } else {
                FOut += '#' + QByteArray::number(units[i]);
                ++i;
                lineBreak = i - lineStart >= LineLength;
            }
            if (lineBreak && i < length) {
                FOut += " +";
                NewLine();
                lineStart = i;
            }
        } while (i < length);
        --FLevel;
    }

    void WriteAnsiString(QByteArrayView bytes)
    {
        std::u16string units(bytes.size(), u'\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            units[i] = static_cast<uint8_t>(bytes[i]);
        WriteString(units, false);
    }

    void WriteWideString(const QString& text) { WriteString(text.toStdU16String(), true); }

    void ConvertBinary()
    {
        const auto count = ReadRaw<quint32>();
        need(count);
        FOut += '{';
        ++FLevel;
        for (qsizetype left = count; left > 0;) {
            if (count >= BytesPerLine)
                NewLine();
            const qsizetype chunk = std::min(left, BytesPerLine);
            FOut += ReadBytes(chunk).toByteArray().toHex().toUpper();
            left -= chunk;
        }
        --FLevel;
        FOut += '}';
    }

    void ConvertValue()
    {
        const uint8_t type = ReadByte();
        switch (type) {
        case vaList:
            Enter();
            FOut += '(';
            ++FLevel;
            while (!ReadListEnd()) {
                NewLine();
                ConvertValue();
            }
            --FLevel;
            FOut += ')';
            Leave();
            break;
        case vaInt8: FOut += QByteArray::number(ReadRaw<qint8>()); break;
        case vaInt16: FOut += QByteArray::number(ReadRaw<qint16>()); break;
        case vaInt32: FOut += QByteArray::number(ReadRaw<qint32>()); break;
        case vaInt64: FOut += QByteArray::number(ReadRaw<qint64>()); break;
        case vaExtended: FOut += floatText(ReadExtended()); break;
        case vaSingle: FOut += floatText(ReadRaw<float>()) + 's'; break;
        case vaCurrency: FOut += floatText(ReadRaw<qint64>()) + 'c'; break; // stored in ten-thousandths
        case vaDate: FOut += floatText(ReadRaw<double>()) + 'd'; break;
        case vaString: WriteAnsiString(ReadStr()); break;
        case vaLString: WriteAnsiString(ReadBytes(ReadRaw<quint32>())); break;
        case vaWString: {
            const auto count = ReadRaw<quint32>();
            const QByteArrayView units = ReadBytes(qint64(count) * 2);
            WriteWideString(QString(reinterpret_cast<const QChar*>(units.data()), count));
            break;
        }
        case vaUTF8String: {
            const QByteArrayView bytes = ReadBytes(ReadRaw<quint32>());
            WriteWideString(QString::fromUtf8(bytes));
            break;
        }
        case vaIdent: FOut.append(ReadStr()); break;
        case vaFalse: FOut += "False"; break;
        case vaTrue: FOut += "True"; break;
        case vaNil: FOut += "nil"; break;
        case vaNull: FOut += "Null"; break;
        case vaBinary: ConvertBinary(); break;
        case vaSet: {
            FOut += '[';
            for (bool first = true;; first = false) {
                const QByteArrayView name = ReadStr();
                if (name.isEmpty())
                    break;
                if (!first)
                    FOut += ", ";
                FOut.append(name);
            }
            FOut += ']';
            break;
        }
        case vaCollection:
            ConvertCollection();
            break;
        default:
            invalidStream();
        }
    }

    void ConvertCollection()
    {
        Enter();
        FOut += '<';
        ++FLevel;
        while (!ReadListEnd()) {
            NewLine();
            FOut += "item";
            const uint8_t next = NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                FOut += " [";
                ConvertValue();
                FOut += ']';
            }
            FOut += "\r\n";
            if (ReadByte() != vaList)
                invalidStream();
            ++FLevel;
            while (!ReadListEnd())
                ConvertProperty();
            --FLevel;
            WriteIndent();
            FOut += "end";
        }
        --FLevel;
        FOut += '>';
        Leave();
    }

    void ConvertProperty()
    {
        const QByteArrayView name = ReadStr();
        WriteIndent();
        FOut.append(name);
        FOut += " = ";
        ConvertValue();
        FOut += "\r\n";
    }

    void ConvertHeader()
    {
        uint8_t flags = 0;
        qint32 position = 0;
        if ((NextValue() & 0xF0) == 0xF0) {
            flags = ReadByte() & 0x0F;
            if (flags & ffChildPos)
                position = ReadInteger();
        }
        const QByteArrayView className = ReadStr();
        const QByteArrayView objectName = ReadStr();
        WriteIndent();
        if (flags & ffInherited)
            FOut += "inherited ";
        else if (flags & ffInline)
            FOut += "inline ";
        else
            FOut += "object ";
        if (!objectName.isEmpty()) {
            FOut.append(objectName);
            FOut += ": ";
        }
        FOut.append(className);
        if (flags & ffChildPos)
            FOut += " [" + QByteArray::number(position) + ']';
        FOut += "\r\n";
    }

    void ConvertObject()
    {
        Enter();
        ConvertHeader();
        ++FLevel;
        while (!ReadListEnd())
            ConvertProperty();
        while (!ReadListEnd())
            ConvertObject();
        --FLevel;
        WriteIndent();
        FOut += "end\r\n";
        Leave();
    }

    QByteArrayView FData;
    qsizetype FPos = 0;
    QByteArray FOut;
    int FLevel = 0;
    int FDepth = 0;
};

// The component stream inside a binary .dfm file: after 0xFF, the resource
// type (RT_RCDATA, 10), the name (0xFF + an ordinal, or a zero-ended text),
// the memory flags and the data size.
QByteArrayView resourceData(QByteArrayView file)
{
    constexpr uint8_t RT_RCDATA = 10;
    if (file.size() < 3 || static_cast<uint8_t>(file[1]) != RT_RCDATA || file[2] != 0)
        invalidStream();
    qsizetype pos = 3;
    if (pos < file.size() && static_cast<uint8_t>(file[pos]) == 0xFF) {
        pos += 3;
    } else {
        const qsizetype end = file.indexOf('\0', pos);
        if (end < 0)
            invalidStream();
        pos = end + 1;
    }
    pos += 2; // memory flags
    if (pos + 4 > file.size())
        invalidStream();
    const auto size = qFromLittleEndian<quint32>(file.data() + pos);
    pos += 4;
    return file.sliced(pos, std::min<qint64>(size, file.size() - pos));
}

} // namespace

bool QVNIsBinaryForm(QByteArrayView File) { return !File.isEmpty() && static_cast<uint8_t>(File[0]) == 0xFF; }

QByteArray QVNFormText(QByteArrayView Binary, QString& Error)
{
    try {
        return TFormTextWriter(QVNIsBinaryForm(Binary) ? resourceData(Binary) : Binary).Convert();
    } catch (const EFormError& e) {
        Error = e.Message;
        return QByteArray();
    }
}
