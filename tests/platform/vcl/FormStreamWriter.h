#pragma once
// Builds binary form streams byte by byte for the form-stream reader tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <initializer_list>

class FormWriter {
public:
    enum : uint8_t {
        vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet,
        vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String,
    };

    // A stream with the signature, or an empty one for a value fragment.
    explicit FormWriter(bool signature = true)
    {
        if (signature)
            bytes = "TPF0";
    }

    QByteArray bytes;

    FormWriter& byte(uint8_t b)
    {
        bytes.append(static_cast<char>(b));
        return *this;
    }
    template <class T>
    FormWriter& raw(T value)
    {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        bytes.append(b, sizeof(T));
        return *this;
    }
    FormWriter& shortStr(const QByteArray& s) { return byte(static_cast<uint8_t>(s.size())).append(s); }
    FormWriter& append(const QByteArray& b)
    {
        bytes.append(b);
        return *this;
    }
    FormWriter& end() { return byte(0); }

    // An object header: flags 0 for "object"; childPos >= 0 adds the position.
    FormWriter& object(const QByteArray& className, const QByteArray& name, uint8_t flags = 0, int childPos = -1)
    {
        if (flags || childPos >= 0) {
            byte(static_cast<uint8_t>(0xF0 | flags | (childPos >= 0 ? 2 : 0)));
            if (childPos >= 0)
                i8(static_cast<int8_t>(childPos));
        }
        return shortStr(className).shortStr(name);
    }
    FormWriter& prop(const QByteArray& name) { return shortStr(name); }

    // Values.
    FormWriter& i8(int8_t v) { return byte(vaInt8).raw(v); }
    FormWriter& i16(int16_t v) { return byte(vaInt16).raw(v); }
    FormWriter& i32(int32_t v) { return byte(vaInt32).raw(v); }
    FormWriter& i64(int64_t v) { return byte(vaInt64).raw(v); }
    FormWriter& extended(long double v)
    {
        char b[sizeof(long double)];
        std::memcpy(b, &v, sizeof v); // x87 80-bit layout in the first ten bytes
        byte(vaExtended);
        bytes.append(b, 10);
        return *this;
    }
    FormWriter& single(float v) { return byte(vaSingle).raw(v); }
    FormWriter& currency(int64_t tenThousandths) { return byte(vaCurrency).raw(tenThousandths); }
    FormWriter& date(double v) { return byte(vaDate).raw(v); }
    FormWriter& str(const QByteArray& s) { return byte(vaString).shortStr(s); }
    FormWriter& lstr(const QByteArray& s) { return byte(vaLString).raw<uint32_t>(s.size()).append(s); }
    FormWriter& wstr(const QString& s)
    {
        byte(vaWString).raw<uint32_t>(s.size());
        for (QChar c : s)
            raw<uint16_t>(c.unicode());
        return *this;
    }
    FormWriter& utf8(const QString& s)
    {
        const QByteArray b = s.toUtf8();
        return byte(vaUTF8String).raw<uint32_t>(b.size()).append(b);
    }
    FormWriter& ident(const QByteArray& s) { return byte(vaIdent).shortStr(s); }
    FormWriter& binary(const QByteArray& data) { return byte(vaBinary).raw<uint32_t>(data.size()).append(data); }
    FormWriter& set(std::initializer_list<QByteArray> names)
    {
        byte(vaSet);
        for (const QByteArray& n : names)
            shortStr(n);
        return end();
    }
    FormWriter& list() { return byte(vaList); }
    FormWriter& collection() { return byte(vaCollection); }
};

// Text with "\n" line ends as the converter writes it, with "\r\n".
inline QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

// A binary .dfm file: the resource header the IDE writes, then the stream.
inline QByteArray resource(const QByteArray& stream, const QByteArray& name = "FORM1")
{
    FormWriter w(false);
    w.byte(0xFF).byte(10).byte(0).append(name).byte(0).raw<uint16_t>(0x1030).raw<uint32_t>(stream.size());
    return w.bytes + stream;
}

// A form using most structures, for the round trips and the truncation sweep.
inline QByteArray richForm()
{
    FormWriter w;
    w.object("TForm1", "Form1");
    w.prop("Left").i16(192).prop("Caption").str("Main").prop("Font.Style").set({"fsBold"});
    w.prop("Items.Strings").list().str("one").wstr(QStringLiteral("tw\u00f6")).end();
    w.prop("Panels").collection().list().prop("Width").i8(50).end().i8(1).list().end().end();
    w.prop("Data").binary(QByteArray(40, '\x5A')).prop("Ratio").extended(2.5L).end();
    w.object("TButton", "Button1", 0, 3).prop("Default").byte(FormWriter::vaTrue).end().end();
    w.end();
    return w.bytes;
}
