#include "FormStreams.h"

#include "AnsiText.h"

#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace vcl {

EParserError::EParserError(const QString& message, int line)
    : std::runtime_error(QStringLiteral("%1 on line %2").arg(message).arg(line).toStdString()), m_line(line)
{
}

EReadError::EReadError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

enum ValueType : unsigned char {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
    vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
    vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
};

constexpr unsigned char ffInherited = 1, ffChildPos = 2, ffInline = 4;

// ---------------------------------------------------------------- text to binary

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
            if (c == QLatin1Char('\n'))
                ++m_line;
            if (!c.isSpace())
                return;
            ++m_pos;
        }
    }

    QChar peek()
    {
        skipBlanks();
        return m_pos < m_text.size() ? m_text[m_pos] : QChar();
    }

    bool isIdentChar(QChar c, bool first) const
    {
        return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter()) ||
               (!first && ((c.unicode() < 128 && c.isDigit()) || c == QLatin1Char('.')));
    }

    QString ident()
    {
        skipBlanks();
        if (m_pos >= m_text.size() || !isIdentChar(m_text[m_pos], true))
            fail(QStringLiteral("Identifier expected"));
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isIdentChar(m_text[m_pos], false))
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

    void extended(double d)
    {
        quint64 mantissa = 0;
        quint16 exponent = 0;
        if (d != 0.0 && std::isfinite(d)) {
            int e = 0;
            const double m = std::frexp(std::fabs(d), &e);
            mantissa = static_cast<quint64>(std::ldexp(m, 64));
            exponent = static_cast<quint16>(e - 1 + 16383);
        }
        if (std::signbit(d))
            exponent |= 0x8000;
        m_out.append(static_cast<char>(vaExtended));
        raw<quint64>(mantissa);
        raw<quint16>(exponent);
    }

    QString stringLiteral()
    {
        QString value;
        for (;;) {
            const QChar c = peek();
            if (c == QLatin1Char('\'')) {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size() || m_text[m_pos] == QLatin1Char('\n'))
                        fail(QStringLiteral("Unterminated string"));
                    if (m_text[m_pos] == QLatin1Char('\'')) {
                        if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\'')) {
                            value += QLatin1Char('\'');
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        break;
                    }
                    value += m_text[m_pos++];
                }
            } else if (c == QLatin1Char('#')) {
                ++m_pos;
                const qsizetype start = m_pos;
                while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                    ++m_pos;
                bool ok = false;
                const uint code = m_text.mid(start, m_pos - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Invalid character code"));
                value += QChar(static_cast<char16_t>(code));
            } else if (c == QLatin1Char('+') && !value.isNull()) {
                ++m_pos; // a string continued on the next line
                const QChar next = peek();
                if (next != QLatin1Char('\'') && next != QLatin1Char('#'))
                    fail(QStringLiteral("String expected"));
            } else {
                return value;
            }
            if (value.isNull())
                value = QLatin1String("");
        }
    }

    void string(const QString& s)
    {
        bool wide = false;
        for (QChar c : s)
            if (c.unicode() > 255 && !isAnsi(QString(c)))
                wide = true;
        if (wide) {
            m_out.append(static_cast<char>(vaWString));
            raw<quint32>(static_cast<quint32>(s.size()));
            for (QChar c : s)
                raw<quint16>(c.unicode());
            return;
        }
        const QByteArray bytes = toAnsi(s);
        if (bytes.size() <= 255) {
            m_out.append(static_cast<char>(vaString));
            m_out.append(static_cast<char>(bytes.size()));
        } else {
            m_out.append(static_cast<char>(vaLString));
            raw<quint32>(static_cast<quint32>(bytes.size()));
        }
        m_out.append(bytes);
    }

    void number()
    {
        const qsizetype start = m_pos;
        if (m_text[m_pos] == QLatin1Char('$')) {
            ++m_pos;
            while (m_pos < m_text.size() && isxdigit(m_text[m_pos].toLatin1()))
                ++m_pos;
            bool ok = false;
            const qint64 v = m_text.mid(start + 1, m_pos - start - 1).toLongLong(&ok, 16);
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            integer(v);
            return;
        }
        if (m_text[m_pos] == QLatin1Char('-') || m_text[m_pos] == QLatin1Char('+'))
            ++m_pos;
        bool isFloat = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isDigit()) {
                ++m_pos;
            } else if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
                isFloat = true;
                ++m_pos;
                if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('-') || m_text[m_pos] == QLatin1Char('+')))
                    ++m_pos;
            } else {
                break;
            }
        }
        const QString digits = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (isFloat) {
            const double d = digits.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            extended(d);
        } else {
            const qint64 v = digits.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("Invalid number"));
            integer(v);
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

    void value()
    {
        const QChar c = peek();
        if (c.isNull())
            fail(QStringLiteral("Value expected"));
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            string(stringLiteral());
        } else if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('$')) {
            number();
        } else if (c == QLatin1Char('[')) {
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
        } else if (c == QLatin1Char('(')) {
            ++m_pos;
            m_out.append(static_cast<char>(vaList));
            while (peek() != QLatin1Char(')'))
                value();
            ++m_pos;
            m_out.append(static_cast<char>(vaNull));
        } else if (c == QLatin1Char('{')) {
            ++m_pos;
            QByteArray hex;
            while (peek() != QLatin1Char('}')) {
                if (m_pos >= m_text.size())
                    fail(QStringLiteral("'}' expected"));
                const char h = m_text[m_pos++].toLatin1();
                if (!isxdigit(static_cast<unsigned char>(h)))
                    fail(QStringLiteral("Invalid binary value"));
                hex.append(h);
            }
            ++m_pos;
            if (hex.size() % 2)
                fail(QStringLiteral("Invalid binary value"));
            const QByteArray data = QByteArray::fromHex(hex);
            m_out.append(static_cast<char>(vaBinary));
            raw<quint32>(static_cast<quint32>(data.size()));
            m_out.append(data);
        } else if (c == QLatin1Char('<')) {
            ++m_pos;
            m_out.append(static_cast<char>(vaCollection));
            while (peek() != QLatin1Char('>')) {
                if (peek().isDigit())
                    number(); // the item's order value
                if (ident().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
                    fail(QStringLiteral("'item' expected"));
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
        } else {
            identValue(ident());
        }
    }

    void property(const QString& name)
    {
        shortString(name);
        expect(QLatin1Char('='));
        value();
    }

    void readObject()
    {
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
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                ++m_pos;
            childPos = m_text.mid(start, m_pos - start).toLongLong();
            expect(QLatin1Char(']'));
            flags |= ffChildPos;
        }
        if (flags) {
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
    QByteArray m_out;
};

// ---------------------------------------------------------------- binary to text

class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& data) : m_data(data) {}

    QString convert()
    {
        if (!m_data.startsWith("TPF0"))
            throw EReadError(QStringLiteral("Invalid stream format"));
        m_pos = 4;
        writeObject(0);
        return m_out;
    }

private:
    [[noreturn]] static void fail() { throw EReadError(QStringLiteral("Invalid stream format")); }

    unsigned char byte()
    {
        if (m_pos >= m_data.size())
            fail();
        return static_cast<unsigned char>(m_data[m_pos++]);
    }

    unsigned char peekByte() const
    {
        if (m_pos >= m_data.size())
            fail();
        return static_cast<unsigned char>(m_data[m_pos]);
    }

    QByteArray bytes(qint64 count)
    {
        if (count < 0 || m_pos + count > m_data.size())
            fail();
        QByteArray chunk = m_data.mid(m_pos, count);
        m_pos += count;
        return chunk;
    }

    template <class T>
    T raw()
    {
        const QByteArray chunk = bytes(sizeof(T));
        return qFromLittleEndian<T>(chunk.constData());
    }

    QString shortString() { return fromAnsi(bytes(byte())); }

    static QString quoted(const QString& s)
    {
        if (s.isEmpty())
            return QStringLiteral("''");
        QString out;
        bool inQuotes = false;
        for (QChar c : s) {
            if (c.unicode() < 32 || (c.unicode() > 127 && !isAnsi(QString(c)))) {
                if (inQuotes) {
                    out += QLatin1Char('\'');
                    inQuotes = false;
                }
                out += QLatin1Char('#') + QString::number(c.unicode());
            } else {
                if (!inQuotes) {
                    out += QLatin1Char('\'');
                    inQuotes = true;
                }
                out += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
            }
        }
        if (inQuotes)
            out += QLatin1Char('\'');
        return out;
    }

    static QString indent(int level) { return QString(level * 2, QLatin1Char(' ')); }

    QString value(int level)
    {
        const unsigned char type = byte();
        switch (type) {
        case vaNull: return QStringLiteral("Null");
        case vaNil: return QStringLiteral("nil");
        case vaTrue: return QStringLiteral("True");
        case vaFalse: return QStringLiteral("False");
        case vaInt8: return QString::number(raw<qint8>());
        case vaInt16: return QString::number(raw<qint16>());
        case vaInt32: return QString::number(raw<qint32>());
        case vaInt64: return QString::number(raw<qint64>());
        case vaIdent: return shortString();
        case vaString: return quoted(shortString());
        case vaLString: return quoted(fromAnsi(bytes(raw<quint32>())));
        case vaWString: {
            const quint32 count = raw<quint32>();
            QString s;
            for (quint32 i = 0; i < count; ++i)
                s += QChar(static_cast<char16_t>(raw<quint16>()));
            return quoted(s);
        }
        case vaExtended: {
            const auto mantissa = raw<quint64>();
            const auto exponent = raw<quint16>();
            double d = 0.0;
            if (mantissa != 0)
                d = std::ldexp(static_cast<double>(mantissa), (exponent & 0x7FFF) - 16383 - 63);
            if (exponent & 0x8000)
                d = -d;
            QString text = QString::number(d, 'g', 15);
            if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
                text += QStringLiteral(".0");
            return text;
        }
        case vaSet: {
            QStringList names;
            for (QString name = shortString(); !name.isEmpty(); name = shortString())
                names.append(name);
            return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case vaList: {
            QStringList items;
            while (peekByte() != vaNull)
                items.append(indent(level + 1) + value(level + 1));
            ++m_pos;
            return QStringLiteral("(\n") + items.join(QLatin1Char('\n')) + QLatin1Char(')');
        }
        case vaBinary: {
            const QByteArray hex = bytes(raw<quint32>()).toHex().toUpper();
            QString out = QStringLiteral("{");
            for (qsizetype i = 0; i < hex.size(); i += 64)
                out += QLatin1Char('\n') + indent(level + 1) + QString::fromLatin1(hex.mid(i, 64));
            return out + QLatin1Char('}');
        }
        case vaCollection: {
            QString out = QStringLiteral("<");
            while (peekByte() != 0) {
                QString order;
                if (peekByte() != vaList)
                    order = QLatin1Char(' ') + value(level);
                if (byte() != vaList)
                    fail();
                out += QLatin1Char('\n') + indent(level + 1) + QStringLiteral("item") + order + QLatin1Char('\n');
                while (peekByte() != 0)
                    out += property(level + 2);
                ++m_pos;
                out += indent(level + 1) + QStringLiteral("end");
            }
            ++m_pos;
            return out + QLatin1Char('>');
        }
        default:
            fail();
        }
    }

    QString property(int level)
    {
        const QString name = shortString();
        return indent(level) + name + QStringLiteral(" = ") + value(level) + QLatin1Char('\n');
    }

    void writeObject(int level)
    {
        QString kind = QStringLiteral("object");
        QString position;
        if ((peekByte() & 0xF0) == 0xF0) {
            const unsigned char flags = byte() & 0x0F;
            if (flags & ffInherited)
                kind = QStringLiteral("inherited");
            else if (flags & ffInline)
                kind = QStringLiteral("inline");
            if (flags & ffChildPos)
                position = QStringLiteral(" [") + value(level) + QLatin1Char(']');
        }
        const QString className = shortString();
        const QString name = shortString();
        m_out += indent(level) + kind + QLatin1Char(' ') + (name.isEmpty() ? QString() : name + QStringLiteral(": ")) +
                 className + position + QLatin1Char('\n');
        while (peekByte() != 0)
            m_out += property(level + 1);
        ++m_pos;
        while (peekByte() != 0)
            writeObject(level + 1);
        ++m_pos;
        m_out += indent(level) + QStringLiteral("end\n");
    }

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    QString m_out;
};

// The class name of the root object of a binary stream.
QByteArray rootClassName(const QByteArray& binary)
{
    auto at = [&binary](qsizetype i) { return i < binary.size() ? static_cast<unsigned char>(binary[i]) : 0; };
    qsizetype pos = 4;
    if (pos < binary.size() && (static_cast<unsigned char>(binary[pos]) & 0xF0) == 0xF0) {
        const unsigned char flags = static_cast<unsigned char>(binary[pos++]) & 0x0F;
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

QString ObjectBinaryToText(const QByteArray& binary) { return BinaryReader(binary).convert(); }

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

QString ObjectResourceToText(const QByteArray& resource)
{
    if (!isBinaryForm(resource))
        throw EReadError(QStringLiteral("Invalid stream format"));
    const qsizetype nameEnd = resource.indexOf('\0', 3);
    if (nameEnd < 0 || nameEnd + 7 > resource.size())
        throw EReadError(QStringLiteral("Invalid stream format"));
    const quint32 size = qFromLittleEndian<quint32>(resource.constData() + nameEnd + 3);
    return ObjectBinaryToText(resource.mid(nameEnd + 7, size));
}

bool isBinaryForm(const QByteArray& fileStart) { return !fileStart.isEmpty() && static_cast<unsigned char>(fileStart[0]) == 0xFF; }

} // namespace vcl
