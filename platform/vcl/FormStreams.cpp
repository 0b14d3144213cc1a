#include "FormStreams.h"

#include "AnsiText.h"

#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace vcl {

EParserError::EParserError(const QString& message, int line)
    : std::runtime_error(QStringLiteral("%1 on line %2").arg(message).arg(line).toStdString()), m_line(line)
{
}

EReadError::EReadError(const QString& message) : std::runtime_error(message.toStdString()) {}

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

[[noreturn]] void invalidStream() { throw EReadError(QStringLiteral("Invalid stream format")); }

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

// ---------------------------------------------------------------- binary to text

// Reads a component stream and writes its text form, the way the IDE writes
// it: two spaces per nesting level, CRLF line ends, ANSI text as it stands.
class TextWriter {
public:
    explicit TextWriter(QByteArrayView stream)
        : m_data(stream)
    {
    }

    QByteArray convert()
    {
        if (!m_data.startsWith("TPF0"))
            invalidStream();
        m_pos = 4;
        convertObject();
        return m_out;
    }

private:
    // ------------------------------------------------------------ reading

    [[noreturn]] static void unexpectedEnd() { throw EReadError(QStringLiteral("Unexpected end of form file")); }

    void need(qsizetype count) const
    {
        if (count > m_data.size() - m_pos)
            unexpectedEnd();
    }

    uint8_t readByte()
    {
        need(1);
        return static_cast<uint8_t>(m_data[m_pos++]);
    }

    uint8_t nextValue() const
    {
        need(1);
        return static_cast<uint8_t>(m_data[m_pos]);
    }

    // True (and the end marker consumed) at the end of a list.
    bool readListEnd()
    {
        if (nextValue() != vaNull)
            return false;
        ++m_pos;
        return true;
    }

    QByteArrayView readBytes(qint64 count)
    {
        need(count);
        const QByteArrayView bytes = m_data.sliced(m_pos, count);
        m_pos += count;
        return bytes;
    }

    template <class T>
    T readRaw()
    {
        return qFromLittleEndian<T>(readBytes(sizeof(T)).data());
    }

    QByteArrayView readStr() { return readBytes(readByte()); }

    qint32 readInteger()
    {
        switch (readByte()) {
        case vaInt8: return readRaw<qint8>();
        case vaInt16: return readRaw<qint16>();
        case vaInt32: return readRaw<qint32>();
        default: invalidStream();
        }
    }

    long double readExtended()
    {
        const auto mantissa = readRaw<quint64>();
        const auto signExponent = readRaw<quint16>();
        const int exponent = signExponent & 0x7FFF;
        long double value;
        if (exponent == 0x7FFF)
            value = (mantissa << 1) == 0 ? INFINITY : NAN;
        else
            value = std::ldexp(static_cast<long double>(mantissa), std::max(exponent, 1) - 16383 - 63);
        return signExponent & 0x8000 ? -value : value;
    }

    // ------------------------------------------------------------ writing

    void writeIndent() { m_out.append(m_level * 2, ' '); }

    void newLine()
    {
        m_out += "\r\n";
        writeIndent();
    }

    void enter()
    {
        if (++m_depth > MaxNesting)
            throw EReadError(QStringLiteral("Form file nested too deeply"));
    }

    void leave() { --m_depth; }

    // Printable runs in quotes, everything else as #code, continued on a new
    // line with " +" every LineLength characters. Units are bytes of an ANSI
    // string or UTF-16 units of a wide one; a wide string quotes only ASCII.
    void writeString(const std::u16string& units, bool wide)
    {
        const qsizetype length = static_cast<qsizetype>(units.size());
        if (length == 0) {
            m_out += "''";
            return;
        }
        const auto literal = [wide](char16_t c) { return c >= u' ' && c != u'\'' && (!wide || c <= 127); };
        ++m_level;
        if (length > LineLength)
            newLine();
        qsizetype i = 0, lineStart = 0;
        do {
            bool lineBreak = false;
            if (literal(units[i])) {
                const qsizetype start = i;
                do
                    ++i;
                while (i < length && literal(units[i]) && i - lineStart < LineLength);
                lineBreak = i - lineStart >= LineLength;
                m_out += '\'';
                for (qsizetype j = start; j < i; ++j)
                    m_out += static_cast<char>(units[j]);
                m_out += '\'';
            } else {
                m_out += '#' + QByteArray::number(units[i]);
                ++i;
                lineBreak = i - lineStart >= LineLength;
            }
            if (lineBreak && i < length) {
                m_out += " +";
                newLine();
                lineStart = i;
            }
        } while (i < length);
        --m_level;
    }

    void writeAnsiString(QByteArrayView bytes)
    {
        std::u16string units(bytes.size(), u'\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            units[i] = static_cast<uint8_t>(bytes[i]);
        writeString(units, false);
    }

    void writeWideString(const QString& text) { writeString(text.toStdU16String(), true); }

    void convertBinary()
    {
        const auto count = readRaw<quint32>();
        need(count);
        m_out += '{';
        ++m_level;
        for (qsizetype left = count; left > 0;) {
            if (count >= BytesPerLine)
                newLine();
            const qsizetype chunk = std::min(left, BytesPerLine);
            m_out += readBytes(chunk).toByteArray().toHex().toUpper();
            left -= chunk;
        }
        --m_level;
        m_out += '}';
    }

    void convertValue()
    {
        const uint8_t type = readByte();
        switch (type) {
        case vaList:
            enter();
            m_out += '(';
            ++m_level;
            while (!readListEnd()) {
                newLine();
                convertValue();
            }
            --m_level;
            m_out += ')';
            leave();
            break;
        case vaInt8: m_out += QByteArray::number(readRaw<qint8>()); break;
        case vaInt16: m_out += QByteArray::number(readRaw<qint16>()); break;
        case vaInt32: m_out += QByteArray::number(readRaw<qint32>()); break;
        case vaInt64: m_out += QByteArray::number(readRaw<qint64>()); break;
        case vaExtended: m_out += floatText(readExtended()); break;
        case vaSingle: m_out += floatText(readRaw<float>()) + 's'; break;
        case vaCurrency: m_out += floatText(readRaw<qint64>()) + 'c'; break; // stored in ten-thousandths
        case vaDate: m_out += floatText(readRaw<double>()) + 'd'; break;
        case vaString: writeAnsiString(readStr()); break;
        case vaLString: writeAnsiString(readBytes(readRaw<quint32>())); break;
        case vaWString: {
            const auto count = readRaw<quint32>();
            const QByteArrayView units = readBytes(qint64(count) * 2);
            writeWideString(QString(reinterpret_cast<const QChar*>(units.data()), count));
            break;
        }
        case vaUTF8String: {
            const QByteArrayView bytes = readBytes(readRaw<quint32>());
            writeWideString(QString::fromUtf8(bytes));
            break;
        }
        case vaIdent: m_out.append(readStr()); break;
        case vaFalse: m_out += "False"; break;
        case vaTrue: m_out += "True"; break;
        case vaNil: m_out += "nil"; break;
        case vaNull: m_out += "Null"; break;
        case vaBinary: convertBinary(); break;
        case vaSet: {
            m_out += '[';
            for (bool first = true;; first = false) {
                const QByteArrayView name = readStr();
                if (name.isEmpty())
                    break;
                if (!first)
                    m_out += ", ";
                m_out.append(name);
            }
            m_out += ']';
            break;
        }
        case vaCollection:
            convertCollection();
            break;
        default:
            invalidStream();
        }
    }

    void convertCollection()
    {
        enter();
        m_out += '<';
        ++m_level;
        while (!readListEnd()) {
            newLine();
            m_out += "item";
            const uint8_t next = nextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                m_out += " [";
                convertValue();
                m_out += ']';
            }
            m_out += "\r\n";
            if (readByte() != vaList)
                invalidStream();
            ++m_level;
            while (!readListEnd())
                convertProperty();
            --m_level;
            writeIndent();
            m_out += "end";
        }
        --m_level;
        m_out += '>';
        leave();
    }

    void convertProperty()
    {
        const QByteArrayView name = readStr();
        writeIndent();
        m_out.append(name);
        m_out += " = ";
        convertValue();
        m_out += "\r\n";
    }

    void convertHeader()
    {
        uint8_t flags = 0;
        qint32 position = 0;
        if ((nextValue() & 0xF0) == 0xF0) {
            flags = readByte() & 0x0F;
            if (flags & ffChildPos)
                position = readInteger();
        }
        const QByteArrayView className = readStr();
        const QByteArrayView objectName = readStr();
        writeIndent();
        if (flags & ffInherited)
            m_out += "inherited ";
        else if (flags & ffInline)
            m_out += "inline ";
        else
            m_out += "object ";
        if (!objectName.isEmpty()) {
            m_out.append(objectName);
            m_out += ": ";
        }
        m_out.append(className);
        if (flags & ffChildPos)
            m_out += " [" + QByteArray::number(position) + ']';
        m_out += "\r\n";
    }

    void convertObject()
    {
        enter();
        convertHeader();
        ++m_level;
        while (!readListEnd())
            convertProperty();
        while (!readListEnd())
            convertObject();
        --m_level;
        writeIndent();
        m_out += "end\r\n";
        leave();
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    QByteArray m_out;
    int m_level = 0;
    int m_depth = 0;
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


// ---------------------------------------------------------------- text to binary

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

class TextReader {
public:
    explicit TextReader(const QString& text) : m_text(text) {}

    QByteArray convert()
    {
        m_out.append("TPF0");
        readObject();
        skipBlanks();
        if (m_pos < m_text.size())
            fail(QStringLiteral("Text after the last 'end'"));
        return m_out;
    }

private:
    [[noreturn]] void fail(const QString& message) const { throw EParserError(message, m_line); }

    void skipBlanks()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (!c.isSpace())
                return;
            if (c == QLatin1Char('\n'))
                ++m_line;
            ++m_pos;
        }
    }

    QChar peek()
    {
        skipBlanks();
        return at(m_pos);
    }

    // The character at i without skipping blanks; null past the end.
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text[i] : QChar(); }

    void enter()
    {
        if (++m_depth > MaxNesting)
            fail(QStringLiteral("Form file nested too deeply"));
    }

    void leave() { --m_depth; }

    bool isIdentChar(QChar c, bool first) const
    {
        return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter()) ||
               (!first && (isDigit(c) || c == QLatin1Char('.')));
    }

    QString ident()
    {
        skipBlanks();
        if (!isIdentChar(at(m_pos), true))
            fail(QStringLiteral("Identifier expected"));
        const qsizetype start = m_pos;
        while (isIdentChar(at(m_pos), false))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    void expect(QChar c)
    {
        if (peek() != c)
            fail(QStringLiteral("'%1' expected").arg(c));
        ++m_pos;
    }

    void shortString(const QString& s)
    {
        const QByteArray bytes = toAnsi(s);
        if (bytes.size() > 255)
            fail(QStringLiteral("Name too long"));
        m_out.append(static_cast<char>(bytes.size()));
        m_out.append(bytes);
    }

    template <class T>
    void raw(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        m_out.append(bytes, sizeof(T));
    }

    void integer(qint64 v)
    {
        if (v >= -128 && v <= 127) {
            m_out.append(static_cast<char>(vaInt8));
            raw<qint8>(static_cast<qint8>(v));
        } else if (v >= -32768 && v <= 32767) {
            m_out.append(static_cast<char>(vaInt16));
            raw<qint16>(static_cast<qint16>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            m_out.append(static_cast<char>(vaInt32));
            raw<qint32>(static_cast<qint32>(v));
        } else {
            m_out.append(static_cast<char>(vaInt64));
            raw<qint64>(v);
        }
    }

    // The 80-bit extended layout: 64-bit mantissa with its leading 1, then
    // sign and biased exponent.
    void extended(long double d)
    {
        quint64 mantissa = 0;
        quint16 exponent = 0;
        if (d != 0) {
            int e = 0;
            const long double m = std::frexp(std::fabs(d), &e);
            if (e - 1 + 16383 >= 1) {
                mantissa = static_cast<quint64>(std::ldexp(m, 64));
                exponent = static_cast<quint16>(e - 1 + 16383);
            } else { // denormal: exponent 0, no leading 1
                mantissa = static_cast<quint64>(std::ldexp(std::fabs(d), 16382 + 63));
            }
        }
        if (std::signbit(d))
            exponent |= 0x8000;
        m_out.append(static_cast<char>(vaExtended));
        raw<quint64>(mantissa);
        raw<quint16>(exponent);
    }

    // One string value: quoted runs and #code characters written next to each
    // other, and such literals joined by "+". Literals separated by blanks
    // alone are separate values (the items of a string list).
    void string()
    {
        QByteArray ansi;
        QString wide;
        bool isWide = false;
        for (;;) {
            const QChar c = at(m_pos);
            if (c == QLatin1Char('\'')) {
                ++m_pos;
                for (;;) {
                    const QChar q = at(m_pos);
                    if (q.isNull() || q == QLatin1Char('\n') || q == QLatin1Char('\r'))
                        fail(QStringLiteral("Unterminated string"));
                    ++m_pos;
                    if (q == QLatin1Char('\'')) {
                        if (at(m_pos) != QLatin1Char('\''))
                            break;
                        ++m_pos;
                    }
                    wide += q;
                    if (isAnsi(QString(q)))
                        ansi += toAnsi(QString(q));
                    else
                        isWide = true;
                }
            } else if (c == QLatin1Char('#')) {
                ++m_pos;
                const qsizetype start = m_pos;
                while (isDigit(at(m_pos)))
                    ++m_pos;
                bool ok = false;
                const uint code = m_text.mid(start, m_pos - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Invalid character code"));
                // #0..#255 are bytes of an ANSI string; a larger code makes it wide.
                wide += QChar(static_cast<char16_t>(code));
                if (code <= 255)
                    ansi += static_cast<char>(code);
                else
                    isWide = true;
            } else {
                const qsizetype mark = m_pos;
                const int markLine = m_line;
                if (peek() == QLatin1Char('+')) {
                    ++m_pos;
                    const QChar next = peek();
                    if (next != QLatin1Char('\'') && next != QLatin1Char('#'))
                        fail(QStringLiteral("String expected"));
                    continue;
                }
                m_pos = mark;
                m_line = markLine;
                break;
            }
        }
        if (isWide) {
            m_out.append(static_cast<char>(vaWString));
            raw<quint32>(static_cast<quint32>(wide.size()));
            for (QChar c : wide)
                raw<quint16>(c.unicode());
        } else if (ansi.size() <= 255) {
            m_out.append(static_cast<char>(vaString));
            m_out.append(static_cast<char>(ansi.size()));
            m_out.append(ansi);
        } else {
            m_out.append(static_cast<char>(vaLString));
            raw<quint32>(static_cast<quint32>(ansi.size()));
            m_out.append(ansi);
        }
    }

    // Integers (decimal or $hex) and floats; a float with the suffix s, c or
    // d is a single, a currency (in ten-thousandths) or a date.
    void number()
    {
        const qsizetype start = m_pos;
        if (at(m_pos) == QLatin1Char('$')) {
            ++m_pos;
            while (at(m_pos).unicode() < 128 && std::isxdigit(at(m_pos).unicode()))
                ++m_pos;
            bool ok = false;
            const qint64 v = m_text.mid(start + 1, m_pos - start - 1).toLongLong(&ok, 16);
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            integer(v);
            return;
        }
        if (at(m_pos) == QLatin1Char('-') || at(m_pos) == QLatin1Char('+'))
            ++m_pos;
        bool isFloat = false;
        for (;;) {
            const QChar c = at(m_pos);
            if (isDigit(c)) {
                ++m_pos;
            } else if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
                isFloat = true;
                ++m_pos;
                if (at(m_pos) == QLatin1Char('-') || at(m_pos) == QLatin1Char('+'))
                    ++m_pos;
            } else {
                break;
            }
        }
        const QByteArray digits = m_text.mid(start, m_pos - start).toLatin1();
        const QChar suffix = at(m_pos).toLower();
        if (!isFloat && suffix != QLatin1Char('s') && suffix != QLatin1Char('c') && suffix != QLatin1Char('d')) {
            bool ok = false;
            const qint64 v = digits.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            integer(v);
            return;
        }
        char* end = nullptr;
        const long double d = std::strtold(digits.constData(), &end);
        if (digits.isEmpty() || end != digits.constData() + digits.size())
            fail(QStringLiteral("Invalid number"));
        // Beyond its type's range a value would be written as infinity.
        const long double range = suffix == QLatin1Char('s')   ? std::numeric_limits<float>::max()
                                  : suffix == QLatin1Char('d') ? std::numeric_limits<double>::max()
                                                               : std::numeric_limits<long double>::max();
        if (!(std::fabs(d) <= range))
            fail(QStringLiteral("Invalid number"));
        if (suffix == QLatin1Char('s')) {
            ++m_pos;
            m_out.append(static_cast<char>(vaSingle));
            raw<float>(static_cast<float>(d));
        } else if (suffix == QLatin1Char('c')) {
            ++m_pos;
            if (!(std::fabs(d) < 9.2e18L))
                fail(QStringLiteral("Invalid number"));
            m_out.append(static_cast<char>(vaCurrency));
            raw<qint64>(static_cast<qint64>(std::llround(d)));
        } else if (suffix == QLatin1Char('d')) {
            ++m_pos;
            m_out.append(static_cast<char>(vaDate));
            raw<double>(static_cast<double>(d));
        } else {
            extended(d);
        }
    }

    void identValue(const QString& name)
    {
        if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            m_out.append(static_cast<char>(vaTrue));
        else if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            m_out.append(static_cast<char>(vaFalse));
        else if (name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
            m_out.append(static_cast<char>(vaNil));
        else if (name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
            m_out.append(static_cast<char>(vaNull));
        else {
            m_out.append(static_cast<char>(vaIdent));
            shortString(name);
        }
    }

    void binary()
    {
        ++m_pos;
        QByteArray hex;
        while (peek() != QLatin1Char('}')) {
            const QChar h = at(m_pos++);
            if (h.isNull())
                fail(QStringLiteral("'}' expected"));
            if (h.unicode() >= 128 || !std::isxdigit(h.unicode()))
                fail(QStringLiteral("Invalid binary value"));
            hex.append(static_cast<char>(h.unicode()));
        }
        ++m_pos;
        if (hex.size() % 2)
            fail(QStringLiteral("Invalid binary value"));
        const QByteArray data = QByteArray::fromHex(hex);
        m_out.append(static_cast<char>(vaBinary));
        raw<quint32>(static_cast<quint32>(data.size()));
        m_out.append(data);
    }

    void set()
    {
        ++m_pos;
        m_out.append(static_cast<char>(vaSet));
        if (peek() != QLatin1Char(']')) {
            for (;;) {
                shortString(ident());
                if (peek() == QLatin1Char(']'))
                    break;
                expect(QLatin1Char(','));
            }
        }
        expect(QLatin1Char(']'));
        m_out.append('\0');
    }

    void list()
    {
        ++m_pos;
        enter();
        m_out.append(static_cast<char>(vaList));
        while (peek() != QLatin1Char(')')) {
            // A Null item would be read as the end of the list.
            const qsizetype item = m_out.size();
            value();
            if (m_out.size() == item + 1 && m_out[item] == vaNull)
                fail(QStringLiteral("Null is not allowed in a list"));
        }
        ++m_pos;
        m_out.append(static_cast<char>(vaNull));
        leave();
    }

    // "item [order]" (the order is optional), its properties, "end".
    void collection()
    {
        ++m_pos;
        enter();
        m_out.append(static_cast<char>(vaCollection));
        while (peek() != QLatin1Char('>')) {
            if (ident().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
                fail(QStringLiteral("'item' expected"));
            if (peek() == QLatin1Char('[')) {
                ++m_pos;
                const QChar c = peek();
                const qsizetype order = m_out.size();
                if (isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('$'))
                    number();
                const bool isInteger = m_out.size() > order && (m_out[order] == vaInt8 || m_out[order] == vaInt16 ||
                                                                m_out[order] == vaInt32);
                if (!isInteger)
                    fail(QStringLiteral("Integer expected"));
                expect(QLatin1Char(']'));
            }
            m_out.append(static_cast<char>(vaList));
            for (;;) {
                const QString name = ident();
                if (name.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
                    break;
                property(name);
            }
            m_out.append('\0');
        }
        ++m_pos;
        m_out.append('\0');
        leave();
    }

    void value()
    {
        const QChar c = peek();
        if (c.isNull())
            fail(QStringLiteral("Value expected"));
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            string();
        else if (isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('$'))
            number();
        else if (c == QLatin1Char('['))
            set();
        else if (c == QLatin1Char('('))
            list();
        else if (c == QLatin1Char('{'))
            binary();
        else if (c == QLatin1Char('<'))
            collection();
        else
            identValue(ident());
    }

    void property(const QString& name)
    {
        shortString(name);
        expect(QLatin1Char('='));
        value();
    }

    void readObject()
    {
        enter();
        const QString kind = ident();
        unsigned char flags = 0;
        if (kind.compare(QLatin1String("inherited"), Qt::CaseInsensitive) == 0)
            flags |= ffInherited;
        else if (kind.compare(QLatin1String("inline"), Qt::CaseInsensitive) == 0)
            flags |= ffInline;
        else if (kind.compare(QLatin1String("object"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("'object' expected"));
        QString name;
        QString className = ident();
        if (peek() == QLatin1Char(':')) {
            ++m_pos;
            name = className;
            className = ident();
        }
        qint64 childPos = -1;
        if (peek() == QLatin1Char('[')) {
            ++m_pos;
            skipBlanks();
            const qsizetype start = m_pos;
            while (isDigit(at(m_pos)))
                ++m_pos;
            bool ok = false;
            childPos = m_text.mid(start, m_pos - start).toLongLong(&ok);
            if (!ok || childPos > INT32_MAX)
                fail(QStringLiteral("Integer expected"));
            expect(QLatin1Char(']'));
            flags |= ffChildPos;
        }
        // A class name of 240 characters or more has a length byte that reads
        // as a flags byte; an explicit (empty) flags byte keeps it apart.
        if (flags || toAnsi(className).size() >= 0xF0) {
            m_out.append(static_cast<char>(0xF0 | flags));
            if (childPos >= 0)
                integer(childPos);
        }
        shortString(className);
        shortString(name);
        // Properties, then the owned objects, each list ending in a 0 byte.
        for (;;) {
            skipBlanks();
            const qsizetype mark = m_pos;
            const int markLine = m_line;
            const QString word = ident();
            if (word.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
                m_out.append('\0');
                m_out.append('\0');
                leave();
                return;
            }
            if (isObjectKeyword(word)) {
                m_pos = mark;
                m_line = markLine;
                break;
            }
            property(word);
        }
        m_out.append('\0');
        for (;;) {
            skipBlanks();
            const qsizetype mark = m_pos;
            const int markLine = m_line;
            const QString word = ident();
            if (word.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
                break;
            if (!isObjectKeyword(word))
                fail(QStringLiteral("'end' expected"));
            m_pos = mark;
            m_line = markLine;
            readObject();
        }
        m_out.append('\0');
        leave();
    }

    static bool isObjectKeyword(const QString& word)
    {
        return word.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0 ||
               word.compare(QLatin1String("inherited"), Qt::CaseInsensitive) == 0 ||
               word.compare(QLatin1String("inline"), Qt::CaseInsensitive) == 0;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_depth = 0;
    QByteArray m_out;
};

// The class name of the root object of a binary stream.
QByteArray rootClassName(const QByteArray& binary)
{
    auto at = [&binary](qsizetype i) { return i < binary.size() ? static_cast<unsigned char>(binary[i]) : 0; };
    qsizetype pos = 4;
    if ((at(pos) & 0xF0) == 0xF0) {
        const unsigned char flags = at(pos++) & 0x0F;
        if (flags & ffChildPos) {
            const unsigned char type = at(pos++);
            pos += type == vaInt8 ? 1 : type == vaInt16 ? 2 : 4;
        }
    }
    const int length = at(pos);
    return binary.mid(pos + 1, length);
}

} // namespace

QByteArray ObjectTextToBinary(const QString& text) { return TextReader(text).convert(); }

QByteArray ObjectTextToResource(const QString& text)
{
    const QByteArray binary = ObjectTextToBinary(text);
    QByteArray resource;
    resource.append('\xFF');
    resource.append('\x0A');
    resource.append('\x00'); // type RT_RCDATA by number
    resource.append(rootClassName(binary).toUpper());
    resource.append('\0');
    char word[2];
    qToLittleEndian<quint16>(0x1030, word); // moveable, pure, discardable
    resource.append(word, 2);
    char size[4];
    qToLittleEndian<quint32>(static_cast<quint32>(binary.size()), size);
    resource.append(size, 4);
    resource.append(binary);
    return resource;
}

QByteArray ObjectBinaryToText(QByteArrayView binary) { return TextWriter(binary).convert(); }

QByteArray ObjectResourceToText(QByteArrayView resource)
{
    if (!isBinaryForm(resource))
        invalidStream();
    return ObjectBinaryToText(resourceData(resource));
}

bool isBinaryForm(QByteArrayView fileStart) { return !fileStart.isEmpty() && static_cast<uint8_t>(fileStart[0]) == 0xFF; }

} // namespace vcl
