#include "AnsiText.h"
#include "FormStreams.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vcl;

namespace {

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
    const QByteArray binary = ObjectTextToBinary(QString::fromUtf8(Form1));
    ASSERT_TRUE(binary.startsWith("TPF0"));
    const QByteArray text = ObjectBinaryToText(binary);
    // The text written back reads into the same stream.
    EXPECT_EQ(ObjectTextToBinary(fromAnsi(text)), binary);
    EXPECT_TRUE(text.startsWith("object Form1: TForm1\r\n  Left = 192\r\n"));
    EXPECT_TRUE(text.contains("Caption = 'Don'#39't panic'#13#10'second line'"));
    EXPECT_TRUE(text.contains("inherited Panel1: TPanel [2]"));
}

TEST(FormStreams, BinaryLayoutOfValues)
{
    const QByteArray binary = ObjectTextToBinary(QStringLiteral(
        "object F: TF\n  A = 1\n  B = 300\n  C = 70000\n  D = True\n  E = 'x'\n  G = [a]\nend\n"));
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
    const QString longText = QString(300, QLatin1Char('a'));
    const QByteArray binary =
        ObjectTextToBinary(QStringLiteral("object F: TF\n  A = '%1'\n  B = #1055#1088\nend\n").arg(longText));
    EXPECT_EQ(static_cast<unsigned char>(binary[4 + 3 + 2 + 2]), 12); // vaLString
    const QByteArray text = ObjectBinaryToText(binary);
    EXPECT_TRUE(text.contains("B = #1055#1088"));
    EXPECT_EQ(ObjectTextToBinary(fromAnsi(text)), binary);
}

TEST(FormStreams, ResourceHeaderOfABinaryFormFile)
{
    const QByteArray resource = ObjectTextToResource(QStringLiteral("object Form1: TForm1\n  Left = 8\nend\n"));
    EXPECT_TRUE(isBinaryForm(resource));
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
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.text << " -> " << e.what();
        }
    }
    EXPECT_THROW(ObjectBinaryToText("TPF0\x02TF"), EReadError);
    EXPECT_THROW(ObjectBinaryToText("nope"), EReadError);
}

TEST(AnsiText, Windows1252RoundTripThroughAFile)
{
    // Every byte but the five Windows-1252 leaves undefined comes back as written.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            all.append(static_cast<char>(b));
    const QString text = fromAnsi(all);
    EXPECT_EQ(text.at(0x80 - 1), QChar(0x20AC)); // 0x80 is the euro sign
    EXPECT_EQ(toAnsi(text), all);

    const QString file = QStringLiteral("unit.pas");
    ASSERT_TRUE(writeAnsiFile(file, QStringLiteral("caf\u00e9 \u20ac \u4e2d")));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), QByteArray("caf\xE9 \x80 ?"));
    QString back;
    ASSERT_TRUE(readAnsiFile(file, back));
    EXPECT_EQ(back, QStringLiteral("caf\u00e9 \u20ac ?"));
}

TEST(AnsiText, ReadOnlyFileIsNotReplaced)
{
    const QString file = QStringLiteral("locked.pas");
    ASSERT_TRUE(writeAnsiFile(file, QStringLiteral("old")));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QString error;
    EXPECT_FALSE(writeAnsiFile(file, QStringLiteral("new"), &error));
    EXPECT_FALSE(error.isEmpty());
    QString back;
    ASSERT_TRUE(readAnsiFile(file, back));
    EXPECT_EQ(back, QStringLiteral("old"));
}
