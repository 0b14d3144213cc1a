// The binary-to-text form reader: the text the IDE writes for every value
// type, nesting and string layout; resource headers; bad streams refused with
// the reader's error.
#include "FormStreamWriter.h"
#include "vcl/FormStreams.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <ostream>

// gtest finds PrintTo by argument-dependent lookup, so the overload has to sit in the namespace of
// QByteArray. The macros open that namespace when Qt is built inside one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The text of a bare stream or of a binary .dfm file.
QByteArray formText(const QByteArray& binary)
{
    // The choice rests on the input alone, so one helper serves both containers, and the refusal
    // tests can pass damaged data of either kind through it.
    return vcl::isBinaryForm(binary) ? vcl::ObjectResourceToText(binary) : vcl::ObjectBinaryToText(binary);
}

// A form whose one property P has the value the builder writes.
QByteArray formWithValue(const std::function<void(FormWriter&)>& value)
{
    // The callback must write exactly one complete value: a list, collection or set has to bring
    // its own end marker, or the ends below would close the value instead of the object.
    FormWriter w;
    w.object("TF", "F").prop("P");
    value(w);
    w.end().end().end();
    return w.bytes;
}

// Fits values that stay on the line of the property. The line ends are CRLF and the indent is two
// spaces, because the tests compare the whole text byte for byte.
QByteArray textOfValue(const QByteArray& valueText) { return "object F: TF\r\n  P = " + valueText + "\r\nend\r\n"; }

// The message of the error reading Binary gives; empty when none.
QString conversionError(const QByteArray& binary)
{
    // Only EReadError is turned into a message. An exception of another type leaves the function
    // and fails the test, so a reader that throws the wrong type is noticed.
    try {
        formText(binary);
    } catch (const vcl::EReadError& e) {
        return e.Message();
    }
    // An empty string stands for success, so callers compare with QString() to check that a stream
    // was accepted.
    return QString();
}

} // namespace

TEST(FormStreamsReader, WritesAFormWithChildrenAsTheIdeDoes)
{
    // Each object takes two ends, the first after its properties and the second after its
    // children. A child therefore has to be written between the two ends of its parent.
    FormWriter w;
    w.object("TForm1", "Form1");
    // 192 does not fit a signed byte, whose limit is 127, while 107 does. Both come out as plain
    // decimals, so the stored width leaves no trace in the text.
    w.prop("Left").i16(192).prop("Top").i8(107).prop("Caption").str("Form1").prop("Color").ident("clBtnFace");
    // Font.Style is a single property name with a dot in it, not a nested object. The end on this
    // line closes only the properties of Form1, which leaves it open for children.
    w.prop("Font.Style").set({}).prop("OldCreateOrder").byte(FormWriter::vaFalse).end();
    w.object("TPanel", "Panel1").prop("Align").ident("alTop").end();
    w.object("TButton", "Button1").prop("Caption").str("OK").end().end();
    w.end(); // Panel1's children
    // With an empty name the text has the class alone, "object TTimer", without the colon.
    w.object("TTimer", "").end().end();
    w.end(); // Form1's children
    EXPECT_EQ(formText(w.bytes), crlf("object Form1: TForm1\n"
                                                 "  Left = 192\n"
                                                 "  Top = 107\n"
                                                 "  Caption = 'Form1'\n"
                                                 "  Color = clBtnFace\n"
                                                 "  Font.Style = []\n"
                                                 "  OldCreateOrder = False\n"
                                                 "  object Panel1: TPanel\n"
                                                 "    Align = alTop\n"
                                                 "    object Button1: TButton\n"
                                                 "      Caption = 'OK'\n"
                                                 "    end\n"
                                                 "  end\n"
                                                 "  object TTimer\n"
                                                 "  end\n"
                                                 "end\n"));
}

TEST(FormStreamsReader, InheritedInlineAndChildPositions)
{
    // The third argument of object holds flags, where 1 gives "inherited" and 4 gives "inline";
    // the fourth is the child position. Edit1 has position 0 and still gets "[0]", so zero must
    // not be treated as an absent position.
    FormWriter w;
    w.object("TForm2", "Form2", 1).end();
    w.object("TFrame1", "Frame11", 4).end().end();
    w.object("TPanel", "Panel1", 1, 2).end().end();
    w.object("TEdit", "Edit1", 0, 0).end().end();
    w.end();
    EXPECT_EQ(formText(w.bytes), crlf("inherited Form2: TForm2\n"
                                                 "  inline Frame11: TFrame1\n"
                                                 "  end\n"
                                                 "  inherited Panel1: TPanel [2]\n"
                                                 "  end\n"
                                                 "  object Edit1: TEdit [0]\n"
                                                 "  end\n"
                                                 "end\n"));
}

TEST(FormStreamsReader, EveryScalarValueType)
{
    using W = FormWriter;
    // The extended rows fix the rounding to 15 significant digits and the change to exponents.
    // 123456789012345 is written in full, but 1234567890123456 has 16 digits and becomes
    // 1.23456789012346E15. At the small end 0.0001 stays fixed and 0.00001 turns into 1E-5.
    const struct {
        const char* name;
        // The int64 row writes the minimum as -9223372036854775807LL - 1 because
        // 9223372036854775808 is too large for a long long literal, and the minus sign would be
        // applied only afterwards.
        std::function<void(W&)> value;
        // The suffixes s, c and d keep single, currency and date apart from extended numbers.
        // Currency shows the stored integer unscaled, so 15000 gives 15000c. The single 0.1f shows
        // 0.100000001490116 because the nearest float is not 0.1.
        const char* text;
    } cases[] = {
        {"int8", [](W& w) { w.i8(-128); }, "-128"},
        {"int16", [](W& w) { w.i16(-32768); }, "-32768"},
        {"int32", [](W& w) { w.i32(2147483647); }, "2147483647"},
        {"int64", [](W& w) { w.i64(-9223372036854775807LL - 1); }, "-9223372036854775808"},
        {"extended fraction", [](W& w) { w.extended(1.5L); }, "1.5"},
        {"extended whole", [](W& w) { w.extended(2.0L); }, "2"},
        {"extended negative", [](W& w) { w.extended(-0.25L); }, "-0.25"},
        {"extended zero", [](W& w) { w.extended(0.0L); }, "0"},
        {"extended third", [](W& w) { w.extended(1.0L / 3.0L); }, "0.333333333333333"},
        {"extended 15 digits", [](W& w) { w.extended(123456789012345.0L); }, "123456789012345"},
        {"extended 16 digits", [](W& w) { w.extended(1234567890123456.0L); }, "1.23456789012346E15"},
        {"extended large", [](W& w) { w.extended(1e20L); }, "1E20"},
        {"extended small fixed", [](W& w) { w.extended(0.0001L); }, "0.0001"},
        {"extended small", [](W& w) { w.extended(0.00001L); }, "1E-5"},
        {"extended tiny", [](W& w) { w.extended(-1.5e-300L); }, "-1.5E-300"},
        {"extended infinite", [](W& w) { w.extended(-HUGE_VALL); }, "-INF"},
        {"single", [](W& w) { w.single(0.5f); }, "0.5s"},
        {"single inexact", [](W& w) { w.single(0.1f); }, "0.100000001490116s"},
        {"currency", [](W& w) { w.currency(15000); }, "15000c"},
        {"date", [](W& w) { w.date(36526.5); }, "36526.5d"},
        {"ident", [](W& w) { w.ident("poScreenCenter"); }, "poScreenCenter"},
        {"true", [](W& w) { w.byte(W::vaTrue); }, "True"},
        {"false", [](W& w) { w.byte(W::vaFalse); }, "False"},
        {"nil", [](W& w) { w.byte(W::vaNil); }, "nil"},
        {"null", [](W& w) { w.byte(W::vaNull); }, "Null"},
        {"set", [](W& w) { w.set({"akLeft", "akTop", "akRight"}); }, "[akLeft, akTop, akRight]"},
        {"empty set", [](W& w) { w.set({}); }, "[]"},
        {"short binary", [](W& w) { w.binary("\x01\xAB\xff"); }, "{01ABFF}"},
        {"empty binary", [](W& w) { w.binary(""); }, "{}"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all wrong rows, each under
    // its name.
    for (const auto& c : cases)
        EXPECT_EQ(formText(formWithValue(c.value)), textOfValue(c.text)) << c.name;
}

TEST(FormStreamsReader, QuotesStringsOfEveryWidth)
{
    using W = FormWriter;
    // A quote character leaves the quoted run and becomes #39 instead of being doubled, as control
    // characters become their codes. Bytes above 127 in an ANSI string stay raw inside the quotes,
    // while the same letter in a wide or UTF-8 string is written as a code: byte E9 stays as it
    // is, but the wide character gives #233.
    const struct {
        const char* name;
        std::function<void(W&)> value;
        QByteArray text;
    } cases[] = {
        {"plain", [](W& w) { w.str("Form1"); }, "'Form1'"},
        {"empty", [](W& w) { w.str(""); }, "''"},
        {"empty wide", [](W& w) { w.wstr(""); }, "''"},
        {"quote", [](W& w) { w.str("Don't"); }, "'Don'#39't'"},
        {"quotes only", [](W& w) { w.str("''"); }, "#39#39"},
        {"controls", [](W& w) { w.str("a\r\nb\tc"); }, "'a'#13#10'b'#9'c'"},
        {"leading control", [](W& w) { w.str("\x01x"); }, "#1'x'"},
        {"ansi bytes kept", [](W& w) { w.str("caf\xe9 \x80"); }, "'caf\xe9 \x80'"},
        {"long string type", [](W& w) { w.lstr("Memo"); }, "'Memo'"},
        {"wide ascii", [](W& w) { w.wstr(QStringLiteral("Ab'c")); }, "'Ab'#39'c'"},
        {"wide non-ascii", [](W& w) { w.wstr(QStringLiteral("caf\u00e9 \u20ac")); }, "'caf'#233' '#8364"},
        {"utf8", [](W& w) { w.utf8(QStringLiteral("\u00fcber")); }, "#252'ber'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formText(formWithValue(c.value)), textOfValue(c.text)) << c.name;
}

TEST(FormStreamsReader, BreaksLongStringsEverySixtyFourCharacters)
{
    // 64 characters are the most that stay on one line. A value of exactly 64 remains beside "P =
    // ", and one more character moves the whole string to lines of its own, joined by plus signs.
    const QByteArray a64(64, 'a');
    const QByteArray b36(36, 'b');
    const struct {
        const char* name;
        QByteArray value;
        // Holds everything after "P = ", including the line break that comes first when the string
        // is split. That is why textOfValue is not used with a leading space trimmed: the space
        // after the equals sign remains before the break.
        QByteArray text;
    } cases[] = {
        {"exactly one line", a64, "'" + a64 + "'"},
        {"one more", a64 + "b", "\r\n    '" + a64 + "' +\r\n    'b'"},
        {"two lines", a64 + b36, "\r\n    '" + a64 + "' +\r\n    '" + b36 + "'"},
        {"codes count one each", QByteArray(62, 'a') + "\r\n\r\n",
         "\r\n    '" + QByteArray(62, 'a') + "'#13#10 +\r\n    #13#10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formText(formWithValue([&](FormWriter& w) { w.lstr(c.value); })),
                  "object F: TF\r\n  P = " + c.text + "\r\nend\r\n")
            << c.name;

    // Inside a list the continuation lines go one level deeper than the item.
    const QByteArray inList = formText(formWithValue([&](FormWriter& w) { w.list().lstr(a64 + "b").end(); }));
    // The item's own line holds nothing but its four spaces, since the string starts with a break;
    // its pieces then stand at six. The closing parenthesis follows the last piece directly.
    EXPECT_EQ(inList, "object F: TF\r\n  P = (\r\n    \r\n      '" + a64 + "' +\r\n      'b')\r\nend\r\n");
}

TEST(FormStreamsReader, ListsCollectionsAndBinaryDataNest)
{
    FormWriter w;
    w.object("TForm1", "Form1");
    // This end closes the list, not the object, so further properties can follow.
    w.prop("Lines.Strings").list().str("one").str("two").end();
    w.prop("Empty").list().end();
    // The first end closes the inner list and the second the outer one. Both parentheses land
    // behind the last item, giving "2))".
    w.prop("Nested").list().i8(1).list().i8(2).end().end();
    w.prop("Panels").collection();
    // Inside a collection, list() opens an item, and the end on this line finishes the properties
    // of that item. The collection itself stays open until its own end below.
    w.list().prop("Width").i8(50).prop("Text").str("a").end();
    // An integer before the item marker is the item's order number, shown as "item [3]". This item
    // has no properties but still gets its own end line.
    w.i8(3).list().end();
    w.end();
    w.prop("None").collection().end();
    // 80 hex digits make 40 bytes, and two more bring the total to 42. At 32 bytes a line, the
    // first line holds 64 digits and the second the remaining 8 bytes of CC followed by 0102.
    w.prop("Data").binary(QByteArray::fromHex(QByteArray(80, 'c')) + "\x01\x02");
    // Exactly 32 bytes already move to a line of their own, unlike the three-byte value in the
    // scalar test, and the closing brace must not slip onto an empty line after them.
    w.prop("Line").binary(QByteArray(32, '\x10'));
    w.end().end();
    EXPECT_EQ(formText(w.bytes), crlf("object Form1: TForm1\n"
                                                 "  Lines.Strings = (\n"
                                                 "    'one'\n"
                                                 "    'two')\n"
                                                 "  Empty = ()\n"
                                                 "  Nested = (\n"
                                                 "    1\n"
                                                 "    (\n"
                                                 "      2))\n"
                                                 "  Panels = <\n"
                                                 "    item\n"
                                                 "      Width = 50\n"
                                                 "      Text = 'a'\n"
                                                 "    end\n"
                                                 "    item [3]\n"
                                                 "    end>\n"
                                                 "  None = <>\n"
                                                 "  Data = {\n"
                                                 "    CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC\n"
                                                 "    CCCCCCCCCCCCCCCC0102}\n"
                                                 "  Line = {\n"
                                                 "    1010101010101010101010101010101010101010101010101010101010101010}\n"
                                                 "end\n"));
}

TEST(FormStreamsReader, ReadsTheStreamInsideAResourceHeader)
{
    // The same stream is read bare and behind several headers, and the text must not depend on the
    // container. Bytes after the end of the resource data are ignored.
    const QByteArray stream = FormWriter().object("TForm1", "Form1").prop("Tag").i8(7).end().end().bytes;
    const QByteArray text = crlf("object Form1: TForm1\n  Tag = 7\nend\n");
    EXPECT_EQ(formText(stream), text);
    EXPECT_EQ(formText(resource(stream)), text);
    EXPECT_EQ(formText(resource(stream) + "trailing bytes"), text);

    // A resource named by number rather than by text.
    FormWriter ordinal(false);
    // FF announces a 16-bit number where a text could stand. The fields are type 10, name 1, the
    // flags 0x1030 and the 32-bit size of the data that follows.
    ordinal.byte(0xFF).byte(10).byte(0).byte(0xFF).raw<uint16_t>(1).raw<uint16_t>(0x1030).raw<uint32_t>(stream.size());
    EXPECT_EQ(formText(ordinal.bytes + stream), text);

    // What the component library writes for a binary form file.
    const QByteArray library = vcl::ObjectTextToResource(QStringLiteral("object Form1: TForm1\n  Tag = 7\nend\n"));
    EXPECT_EQ(formText(library), text);
}

TEST(FormStreamsReader, GivesBackTheTextTheComponentLibraryStoredInBinary)
{
    const QByteArray a64(64, 'a');
    // The text has to be in the writer's own layout already, since it is compared with itself
    // after the round trip. A doubled quote in place of #39, a Hint broken elsewhere than after 64
    // characters, or hex lines of another length would come back changed.
    const QByteArray text = crlf("object FrmMain: TFrmMain\n"
                                 "  Left = 192\n"
                                 "  Top = -8\n"
                                 "  Width = 70000\n"
                                 "  Caption = 'Don'#39't close'\n"
                                 "  Font.Style = [fsBold, fsItalic]\n"
                                 "  Ratio = 1.25\n"
                                 "  OldCreateOrder = False\n"
                                 "  OnCreate = FormCreate\n"
                                 "  object memLog: TMemo\n"
                                 "    Hint = \n"
                                 "      '" + a64 + "' +\n"
                                 "      'b'#9'c'\n"
                                 "    Lines.Strings = (\n"
                                 "      'first')\n"
                                 "  end\n"
                                 "  object sbStatus: TStatusBar\n"
                                 "    Panels = <\n"
                                 "      item\n"
                                 "        Width = 50\n"
                                 "      end>\n"
                                 "  end\n"
                                 "  object imgLogo: TImage\n"
                                 "    Picture.Data = {\n"
                                 "      0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20\n"
                                 "      2122}\n"
                                 "  end\n"
                                 "end\n");
    EXPECT_EQ(formText(vcl::ObjectTextToResource(QString::fromLatin1(text))), text);
}

TEST(FormStreamsReader, RefusesBadStreamsWithItsError)
{
    // The tests tell the failures apart by message: malformed content, data that ends too early,
    // and nesting past the limit.
    const QString invalid = QStringLiteral("Invalid stream format");
    const QString truncated = QStringLiteral("Unexpected end of form file");
    const QString tooDeep = QStringLiteral("Form file nested too deeply");
    // Stops right after the property name, so the first byte a case appends is read as the value's
    // type.
    const QByteArray header = FormWriter().object("TF", "F").prop("P").bytes;

    // Each six-byte chunk is an object with class TF, name F and an empty property list. Its
    // children are never ended, so the next chunk becomes its child. The length 6 is given because
    // the chunk ends in a zero byte, and the literal is split because "\x01F" would be one escape.
    QByteArray deepObjects = "TPF0";
    for (int i = 0; i < 10000; ++i)
        deepObjects += QByteArray("\x02TF\x01" "F\x00", 6);
    // Each byte opens a list inside the one before. The depth limit must act before the data runs
    // out, or the error would be the truncated one.
    QByteArray deepLists = header + QByteArray(100000, FormWriter::vaList);
    QByteArray deepCollections = header;
    // One round puts a collection into property P of an item of the previous collection, so the
    // nesting passes through values and properties in turn.
    for (int i = 0; i < 1000; ++i)
        deepCollections += FormWriter(false).collection().list().prop("P").bytes;

    // The huge lengths must be checked against the bytes left before anything is reserved or
    // multiplied. 0x80000000 is negative as a signed 32-bit number, and 0x7FFFFFFF wide characters
    // are 0xFFFFFFFE bytes, which overflows one.
    const struct {
        const char* name;
        QByteArray input;
        // A resource header that is cut or of the wrong type counts as an invalid format, whereas
        // a complete header followed by too little data counts as truncated.
        QString error;
    } cases[] = {
        {"empty", "", invalid},
        {"other signature", "TPF1\x02TF\x01" "F\0\0", invalid},
        {"unknown value type", header + "\x30", invalid},
        {"short string past the end", header + "\x06\x10" "abc", truncated},
        {"long string past the end", header + FormWriter(false).byte(12).raw<uint32_t>(0xFFFFFFFF).bytes, truncated},
        {"wide string past the end", header + FormWriter(false).byte(18).raw<uint32_t>(0x7FFFFFFF).bytes + "ab",
         truncated},
        {"binary past the end", header + FormWriter(false).byte(10).raw<uint32_t>(0x80000000).bytes, truncated},
        {"utf8 past the end", header + FormWriter(false).byte(20).raw<uint32_t>(5).bytes + "abc", truncated},
        {"item without a list", header + FormWriter(false).collection().i8(1).str("x").bytes, invalid},
        {"child position not an integer", FormWriter().byte(0xF2).str("x").shortStr("TF").bytes, invalid},
        {"objects nested without end", deepObjects, tooDeep},
        {"lists nested without end", deepLists, tooDeep},
        {"collections nested without end", deepCollections, tooDeep},
        {"resource of another type", QByteArray("\xFF\x03\x00" "FORM1\0", 9) + QByteArray(6, '\0') + "TPF0", invalid},
        {"resource name without end", QByteArray("\xFF\x0A\x00" "FORM1", 8), invalid},
        {"resource header cut short", QByteArray("\xFF\x0A\x00" "F\0\x30\x10\x05", 8), invalid},
        {"resource data cut short", resource(richForm()).chopped(10), truncated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conversionError(c.input), c.error) << c.name;
}

TEST(FormStreamsReader, EveryCutOfAFormIsReportedAsTruncated)
{
    const QByteArray form = richForm();
    // The whole form must read without error first, otherwise the failures of the shorter cuts
    // would prove nothing.
    ASSERT_EQ(conversionError(form), QString());
    // Starts at 4 because a shorter piece lacks the full TPF0 signature and is refused as invalid
    // instead. The full length is left out as it is valid, and the form must carry no surplus
    // bytes at its end, since a cut that removed only those would still read.
    for (qsizetype length = 4; length < form.size(); ++length)
        ASSERT_EQ(conversionError(form.left(length)), QStringLiteral("Unexpected end of form file")) << length;
}
