/*
 * Checks the conversion of form text to the binary stream and back, and the Windows-1252 helpers
 * that the conversion leans on. Some tests compare the stream with bytes built by hand, which pins
 * the format itself; others convert the written text again and require the same stream, which
 * shows that nothing was lost. Text goes in as a QString and comes out as ANSI bytes, so each
 * return trip passes through fromAnsi. Bad text must raise EParserError with the line, and bad
 * binary data EReadError. The last tests write real files in the working directory and read them
 * back.
 */
#include "vcl/AnsiText.h"
#include "vcl/FormStreams.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>
#include <ostream>

using namespace vcl;

// Readable for form text only; tests on binary data compare toHex output instead, so that a
// failure shows the differing bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Mixes value types, lists, binary data, collections and child objects in one form. The lines end
// in LF and the caption doubles its quote, so the text written back differs from this source even
// when the conversion is right.
const char* const Form1 = R"(object Form1: TForm1
  Left = 192
  Top = -107
  Width = 70000
  Caption = 'Don''t panic'#13#10'second line'
  Font.Name = 'MS Sans Serif'
  Visible = False
  Anchors = [akLeft, akTop]
  BorderIcons = []
  Scaled = 1.5
  Items.Strings = (
    'one'
    'two')
  Glyph.Data = {
    0A0B0C}
  Panels = <
    item
      Width = 50
    end
    item
      Bevel = pbRaised
    end>
  OnClick = FormClick
  PopupMenu = nil
  object Button1: TButton
    Caption = '&OK'
  end
  inherited Panel1: TPanel [2]
    Align = alTop
  end
end
)";

} // namespace

TEST(FormStreams, TextFormRoundTripsThroughTheBinaryStream)
{
    // Comparing the two streams rather than the two texts leaves out differences of layout, such
    // as line ends or the way a quote is written.
    const QByteArray binary = ObjectTextToBinary(QString::fromUtf8(Form1));
    ASSERT_TRUE(binary.startsWith("TPF0"));
    const QByteArray text = ObjectBinaryToText(binary);
    // The text written back reads into the same stream.
    EXPECT_EQ(ObjectTextToBinary(fromAnsi(text)), binary);
    // These checks look at the written text itself, because a reader and a writer that shared the
    // same mistake would still agree on the stream.
    EXPECT_TRUE(text.startsWith("object Form1: TForm1\r\n  Left = 192\r\n"));
    EXPECT_TRUE(text.contains("Caption = 'Don'#39't panic'#13#10'second line'"));
    EXPECT_TRUE(text.contains("inherited Panel1: TPanel [2]"));
}

TEST(FormStreams, BinaryLayoutOfValues)
{
    const QByteArray binary = ObjectTextToBinary(QStringLiteral(
        "object F: TF\n  A = 1\n  B = 300\n  C = 70000\n  D = True\n  E = 'x'\n  G = [a]\nend\n"));
    // Integers take the smallest type that holds them: 1 fits one byte, 300 is 0x012C and needs
    // two, and 70000 is 0x00011170 and needs four, low byte first. Pieces with zero bytes are
    // given an explicit length, as a plain literal would end at the first zero.
    const QByteArray expected = QByteArray("TPF0", 4) + "\x02TF" + "\x01" "F" +
                                "\x01" "A" "\x02\x01" +            // vaInt8
                                "\x01" "B" "\x03\x2C\x01" +        // vaInt16 little-endian
                                QByteArray("\x01" "C" "\x04\x70\x11\x01\x00", 7) + // vaInt32
                                "\x01" "D" "\x09" +                // vaTrue
                                "\x01" "E" "\x06\x01x" +           // vaString
                                QByteArray("\x01" "G" "\x0B\x01" "a" "\x00", 6) + // vaSet ends with ""
                                QByteArray("\x00\x00", 2);         // end of properties, of children
    EXPECT_EQ(binary.toHex(' '), expected.toHex(' '));
}

TEST(FormStreams, LongAndWideStrings)
{
    // 300 characters are more than a one-byte length can count, so the value has to use the long
    // string type.
    const QString longText = QString(300, QLatin1Char('a'));
    const QByteArray binary =
        ObjectTextToBinary(QStringLiteral("object F: TF\n  A = '%1'\n  B = #1055#1088\nend\n").arg(longText));
    // The type byte of A follows 4 bytes of signature, 3 for the class TF with its length, 2 for
    // the name F and 2 for the property name, which puts it at offset 11.
    EXPECT_EQ(static_cast<unsigned char>(binary[4 + 3 + 2 + 2]), 12); // vaLString
    const QByteArray text = ObjectBinaryToText(binary);
    // Codes above 255 have no ANSI byte, so the value is stored wide and must return as codes
    // rather than as characters in quotes.
    EXPECT_TRUE(text.contains("B = #1055#1088"));
    EXPECT_EQ(ObjectTextToBinary(fromAnsi(text)), binary);
}

TEST(FormStreams, ResourceHeaderOfABinaryFormFile)
{
    const QByteArray resource = ObjectTextToResource(QStringLiteral("object Form1: TForm1\n  Left = 8\nend\n"));
    EXPECT_TRUE(isBinaryForm(resource));
    // The 12 bytes are FF and the 16-bit type 10, the class name in upper case with its closing
    // zero, and the flags 0x1030. The length is spelled out because of the zeros inside.
    EXPECT_TRUE(resource.startsWith(QByteArray("\xFF\x0A\x00TFORM1\x00\x30\x10", 12)));
    EXPECT_EQ(ObjectResourceToText(resource), QByteArray("object Form1: TForm1\r\n  Left = 8\r\nend\r\n"));
    EXPECT_FALSE(isBinaryForm("object"));
}

TEST(FormStreams, BadTextNamesTheLine)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"object F: TF\n  Left 5\nend\n", 2},
        {"object F: TF\n  Caption = 'open\nend\n", 2},
        {"object F: TF\n  Left = 1\n", 3},
        {"thing F: TF\nend\n", 1},
        {"object F: TF\n  Data = {ABC}\nend\n", 2},
    };
    for (const Case& c : cases) {
        try {
            ObjectTextToBinary(QString::fromUtf8(c.text));
            // Without this line a text that is wrongly accepted would throw nothing and the case
            // would pass.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.text << " -> " << e.what();
        }
    }
    // In the other direction there are no lines to name, so the error is EReadError. The first
    // stream ends after the class name, the second has no signature.
    EXPECT_THROW(ObjectBinaryToText("TPF0\x02TF"), EReadError);
    EXPECT_THROW(ObjectBinaryToText("nope"), EReadError);
}

namespace {

// The binary value of property P in a one-property form with that value text.
QByteArray valueBytes(const QByteArray& valueText)
{
    // The value text is taken as ANSI bytes, so cases can hold raw bytes such as E9.
    const QByteArray binary = ObjectTextToBinary(fromAnsi("object F: TF\n  P = " + valueText + "\nend\n"));
    const QByteArray head("TPF0\x02TF\x01" "F\x01P");
    // The two zeros at the end close the properties and the children. EXPECT is used because
    // ASSERT returns without a value and so cannot stand in a function that returns one.
    EXPECT_TRUE(binary.startsWith(head) && binary.endsWith(QByteArray(2, '\0'))) << binary.toHex(' ').toStdString();
    return binary.mid(head.size(), binary.size() - head.size() - 2);
}

// Type 6 with a one-byte length, so it is right only up to 255 bytes; a size of 300 would be
// stored as 44.
QByteArray str(const QByteArray& s) { return '\x06' + QByteArray(1, static_cast<char>(s.size())) + s; }

QByteArray wide(const QString& s)
{
    QByteArray b("\x12");
    // The count is in UTF-16 units, not bytes, so "x" with one Cyrillic letter counts 2 and is
    // followed by 4 bytes. The numbers are copied from memory, which matches the stream on a
    // little-endian host.
    const quint32 n = static_cast<quint32>(s.size());
    b.append(reinterpret_cast<const char*>(&n), 4);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        b.append(reinterpret_cast<const char*>(&u), 2);
    }
    return b;
}

// The items must already be encoded values with their type bytes; the zero byte ends the list.
QByteArray list(const QByteArray& items) { return '\x01' + items + '\0'; }

} // namespace

TEST(FormStreams, StringLiteralsJoinOnlyThroughPlusOrSideBySide)
{
    // A gap between literals starts a new item, so ('a' #13) has two, while codes that touch a
    // quoted part belong to the same string, as in 'a'#13#10'b'. A plus sign joins across gaps and
    // line breaks. One code above 255 makes the whole string wide: #233 alone is the byte E9, but
    // next to #1055 it becomes a 16-bit unit.
    const struct {
        const char* text;
        QByteArray binary;
    } cases[] = {
        {"('a' 'b')", list(str("a") + str("b"))},
        {"(\n  'first'\n  'second')", list(str("first") + str("second"))},
        {"('a' #13)", list(str("a") + str("\r"))},
        {"(#65 #66)", list(str("A") + str("B"))},
        {"('a' + 'b')", list(str("ab"))},
        {"'a' +\n    'b' +\n    #9'c'", str("ab\tc")},
        {"'a'#13#10'b'", str("a\r\nb")},
        {"#39#39", str("''")},
        {"'Don''t'", str("Don't")},
        {"''", str("")},
        // #0..#255 are ANSI bytes, larger codes and characters Windows-1252 lacks make a wide string.
        {"'caf\xe9 \x80'", str("caf\xe9 \x80")},
        {"#233#128", str("\xe9\x80")},
        {"'x'#1055", wide(QStringLiteral("x\u041f"))},
        {"'a'#233#1055", wide(QStringLiteral("a\u00e9\u041f"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueBytes(c.text).toHex(' '), c.binary.toHex(' ')) << c.text;

    // Text from an editor may hold characters no ANSI byte has.
    EXPECT_EQ(ObjectTextToBinary(QStringLiteral("object F: TF\n  P = '\u4e2d'\nend\n")).mid(11).chopped(2).toHex(' '),
              wide(QStringLiteral("\u4e2d")).toHex(' '));
}

TEST(FormStreams, NumbersOfEveryKind)
{
    // Copies the number as it lies in memory, so the expected bytes are right on a little-endian
    // host.
    const auto le = [](auto v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); };
    const struct {
        const char* text;
        // An extended is a 64-bit mantissa followed by 16 bits of sign and exponent, built from
        // two integers because the size of long double differs between platforms. For -2.5E3, 2500
        // is 0x9C4, which shifted to the top bit gives 0x9C40000000000000; the exponent is 16383 +
        // 11 = 0x400A, and the sign bit makes it 0xC00A.
        QByteArray binary;
    } cases[] = {
        {"$FF", "\x03" + le(qint16(255))},
        {"-9223372036854775808", "\x13" + le(std::numeric_limits<qint64>::min())},
        {"1.5", QByteArray("\x05", 1) + le(quint64(0xC000000000000000ULL)) + le(quint16(0x3FFF))},
        {"-2.5E3", QByteArray("\x05", 1) + le(quint64(0x9C40000000000000ULL)) + le(quint16(0xC00A))},
        {"3.6451995318824746025E-4951", QByteArray("\x05", 1) + le(quint64(1)) + le(quint16(0))}, // smallest denormal
        {"0.5s", "\x0F" + le(0.5f)},
        {"15000c", "\x10" + le(qint64(15000))},
        {"36526.5d", "\x11" + le(36526.5)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueBytes(c.text).toHex(' '), c.binary.toHex(' ')) << c.text;
}

// Text to binary, the text written back, and that text to binary again: the
// two streams are the same.
TEST(FormStreams, WrittenTextReadsBackIntoTheSameStream)
{
    // Two of these with three characters between them make 203, which still fits a short string,
    // while the run of 300 below does not. Both are longer than 64, so the writer has to break
    // them and the reader has to join them again.
    const QByteArray a100(100, 'a');
    const QByteArray a300(300, 'z');
    const struct {
        const char* name;
        // The class name row uses lengths 239, 240 and 255. From 240 (0xF0) on, the length byte
        // looks like the prefix byte that may stand before an object, so both sides of that border
        // are tried.
        QByteArray text;
    } forms[] = {
        {"string lists", "object F: TF\n  Lines.Strings = (\n    'one'\n    'two'\n    ''\n    'Don''t'#9'x')\n"
                         "  Items.Strings = ()\nend\n"},
        {"continued strings", "object F: TF\n  Hint = '" + a100 + "' + 'b'#13#10 +\n    '" + a100 + "'\n"
                              "  Memo = '" + a300 + "'\nend\n"},
        {"character codes", "object F: TF\n  A = #1'x'#127#128'\xe9'\n  B = 'ab'#1055#1088'cd'\n"
                            "  C = (\n    #13#10\n    #1055)\nend\n"},
        {"collections", "object F: TF\n  Panels = <\n    item\n      Width = 50\n      Text = 'a'\n    end\n"
                        "    item [3]\n      Bevel = pbRaised\n    end\n    item\n    end>\n  Empty = <>\nend\n"},
        {"binary data", "object F: TF\n  Glyph.Data = {\n    " + QByteArray(150, 'A') + "}\n  Small = {0102}\n"
                        "  None = {}\nend\n"},
        {"sets and identifiers", "object F: TF\n  Anchors = [akLeft, akTop]\n  Icons = []\n  Color = clBtnFace\n"
                                 "  OnClick = FormClick\n  Menu = nil\n  Visible = True\n  Ctl3D = False\nend\n"},
        {"numbers", "object F: TF\n  A = -1\n  B = 300\n  C = 70000\n  D = 5000000000\n  E = 1.25\n"
                    "  F = -0.001\n  G = 1E20\n  H = 0.5s\n  I = 15000c\n  J = 36526.5d\n  K = $7F\nend\n"},
        {"nested components", "object Form1: TForm1\n  Left = 8\n  object Panel1: TPanel\n"
                              "    object Button1: TButton\n      Caption = '&OK'\n    end\n"
                              "    object Edit1: TEdit\n    end\n  end\n  object TTimer\n  end\nend\n"},
        {"inherited and inline", "inherited Form2: TForm2\n  inline Frame11: TFrame1\n    inherited Label1: TLabel\n"
                                 "    end\n  end\n  inherited Panel1: TPanel [2]\n  end\n"
                                 "  object Edit1: TEdit [0]\n  end\nend\n"},
        {"class names of every length", "object F: T" + QByteArray(238, 'x') + "\n  object G: T" +
                                            QByteArray(239, 'y') + "\n  end\n  object T" + QByteArray(254, 'z') +
                                            "\n  end\nend\n"},
    };
    for (const auto& f : forms) {
        const QByteArray binary = ObjectTextToBinary(fromAnsi(f.text));
        const QByteArray text = ObjectBinaryToText(binary);
        EXPECT_EQ(ObjectTextToBinary(fromAnsi(text)).toHex(' '), binary.toHex(' ')) << f.name << ":\n"
                                                                                     << text.toStdString();
        // By now the text is in the writer's own layout, so it must survive the trip through a
        // resource unchanged, which the source text need not do.
        EXPECT_EQ(ObjectResourceToText(ObjectTextToResource(fromAnsi(text))), text) << f.name;
    }

    // A string list keeps its items in the text written back.
    const QByteArray lists = ObjectBinaryToText(ObjectTextToBinary(fromAnsi(forms[0].text)));
    // Relies on the string lists being the first row of the table. The empty string must remain an
    // item of its own, and the items must not run together into one string.
    EXPECT_TRUE(lists.contains("  Lines.Strings = (\r\n    'one'\r\n    'two'\r\n    ''\r\n    'Don'#39't'#9'x')\r\n"))
        << lists.toStdString();
}

TEST(FormStreams, BadTextIsRefused)
{
    const struct {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"plus without a string", "object F: TF\n  P = 'a' +\nend\n", "String expected on line 3"},
        {"bad character code", "object F: TF\n  P = #70000\nend\n", "Invalid character code on line 2"},
        {"item order not a number", "object F: TF\n  P = <\n    item [x]\n    end>\nend\n", "Integer expected on line 3"},
        {"item order not an integer", "object F: TF\n  P = <\n    item [1.5]\n    end>\nend\n", "Integer expected on line 3"},
        {"item order too large", "object F: TF\n  P = <\n    item [5000000000]\n    end>\nend\n", "Integer expected on line 3"},
        {"bad float", "object F: TF\n  P = 1.2.3\nend\n", "Invalid number on line 2"},
        {"single out of range", "object F: TF\n  P = 1E39s\nend\n", "Invalid number on line 2"},
        {"date out of range", "object F: TF\n  P = -888e888d\nend\n", "Invalid number on line 2"},
        {"extended out of range", "object F: TF\n  P = 1E5000\nend\n", "Invalid number on line 2"},
        {"null list item", "object F: TF\n  P = (\n    1\n    Null\n    2)\nend\n", "Null is not allowed in a list on line 4"},
        {"lists nested too deeply", "object F: TF\n  P = " + QByteArray(100000, '(') + "\nend\n",
         "Form file nested too deeply on line 2"},
        {"objects nested too deeply", QByteArray("object F: TF\n").repeated(1000), "Form file nested too deeply on line 65"},
    };
    for (const auto& c : cases) {
        try {
            ObjectTextToBinary(fromAnsi(c.text));
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const EParserError& e) {
            // Compares the characters of the two C strings; EXPECT_EQ would compare the pointers.
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(AnsiText, Windows1252RoundTripThroughAFile)
{
    // Every byte but the five Windows-1252 leaves undefined comes back as written.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            all.append(static_cast<char>(b));
    const QString text = fromAnsi(all);
    // The bytes start at 1, so byte 0x80 stands at index 0x7F. The bytes left out all lie above it
    // and do not shift the index.
    EXPECT_EQ(text.at(0x80 - 1), QChar(0x20AC)); // 0x80 is the euro sign
    EXPECT_EQ(toAnsi(text), all);

    const QString file = QStringLiteral("unit.pas");
    // The last character has no Windows-1252 byte. The write still succeeds and puts a question
    // mark in its place.
    ASSERT_TRUE(writeAnsiFile(file, QStringLiteral("caf\u00e9 \u20ac \u4e2d")));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Reads the file without the helper, so an error that writing and reading had in common could
    // not hide.
    EXPECT_EQ(raw.readAll(), QByteArray("caf\xE9 \x80 ?"));
    QString back;
    ASSERT_TRUE(readAnsiFile(file, back));
    EXPECT_EQ(back, QStringLiteral("caf\u00e9 \u20ac ?"));
}

TEST(AnsiText, ReadOnlyFileIsNotReplaced)
{
    const QString file = QStringLiteral("locked.pas");
    ASSERT_TRUE(writeAnsiFile(file, QStringLiteral("old")));
    // Takes away the write permission, so that the second write has to fail on a file that exists
    // and can still be read.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QString error;
    EXPECT_FALSE(writeAnsiFile(file, QStringLiteral("new"), &error));
    // A refused write must also give the caller a message, and the check below makes sure that the
    // old content was neither cut nor replaced.
    EXPECT_FALSE(error.isEmpty());
    QString back;
    ASSERT_TRUE(readAnsiFile(file, back));
    EXPECT_EQ(back, QStringLiteral("old"));
}
