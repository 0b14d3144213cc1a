// The .reg text format: writing, reading in every encoding, errors by line.
#include "win/RegFile.h"
#include "win/Utf8.h"

#include <gtest/gtest.h>

using win::RegChange;
using win::RegFileError;
using win::RegFileKey;
using win::RegValue;
using win::RootKey;
namespace regfile = win::regfile;

namespace {

using Kind = RegChange::Kind;

// Puts a CR before each LF and checks for no CR already there, so give it LF-only text; "a\r\n"
// would come out as "a\r\r\n".
std::string crlf(const std::string& lfText)
{
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Comparable form of a change, for readable failures.
std::string describe(const RegChange& c)
{
    // Indexed by the numeric value of Kind, so these words must stay in the enumerators' order and
    // a new kind needs its own entry here.
    static const char* kinds[] = {"create", "delete key", "set", "delete value"};
    std::string text = std::string(kinds[static_cast<int>(c.kind)]) + " " + win::Registry::rootName(c.root) + "\\" + c.path;
    if (c.kind == Kind::SetValue || c.kind == Kind::DeleteValue)
        text += " [" + c.name + "]";
    // Only a SetValue change has its value printed, with the type number in front, so a string and
    // a binary value never describe alike even when their contents match.
    if (c.kind == Kind::SetValue) {
        text += " type " + std::to_string(static_cast<int>(c.value.type)) + " = ";
        // The byte count makes an embedded NUL visible in a failure message: "a\0b" shows "(3
        // bytes)". Types other than String and DWord fall through to the decimal byte list, so {1,
        // 2} prints as "1,2,".
        if (c.value.type == win::ValueType::String)
            text += "\"" + c.value.text + "\" (" + std::to_string(c.value.text.size()) + " bytes)";
        else if (c.value.type == win::ValueType::DWord)
            text += std::to_string(c.value.number);
        else
            for (unsigned char b : c.value.bytes)
                text += std::to_string(b) + ",";
    }
    return text;
}

std::vector<std::string> describeAll(const std::vector<RegChange>& changes)
{
    std::vector<std::string> out;
    for (const RegChange& c : changes)
        out.push_back(describe(c));
    return out;
}

// The cast keeps each product modulo 256: i = 36 gives 252 and i = 37 gives 259 - 256 = 3. Because
// 7 is odd, the first 256 entries are all different, so a dropped or swapped byte shows up, and a
// count of 300 covers every byte value.
std::vector<unsigned char> bytesUpTo(int count)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 7));
    return bytes;
}

// Built once on first use and shared as a constant by the round-trip and damage tests. It gathers
// what the text format has to escape or encode specially: quotes and backslashes in names, NULs
// and line breaks in data, text outside ASCII, empty data, hex data long enough to wrap, and a key
// without values.
const std::vector<RegFileKey>& trickyKeys()
{
    static const std::vector<RegFileKey> keys = {
        {"HKEY_CURRENT_USER\\Software\\Tricky",
         {
             {"", RegValue::fromString("default")},
             {"C:\\Projects\\\"quoted\" \\\\ name.pas", RegValue::fromString("back\\slash \"quote\"")},
             {"nul", RegValue::fromString(std::string("a\0b", 3))},
             {"lines", RegValue::fromString("one\r\ntwo\n")},
             {"unicode", RegValue::fromString("Grüße \xE2\x82\xAC \xF0\x9F\x98\x80")},
             {"empty", RegValue::fromString("")},
             {"dword", RegValue::fromDWord(0xDEADBEEF)},
             {"no bytes", RegValue::fromBinary({})},
             {"many bytes", RegValue::fromBinary(bytesUpTo(300))},
         }},
        {"HKEY_CURRENT_USER\\Software\\Tricky\\Empty key", {}},
        {"HKEY_CLASSES_ROOT\\.pas", {{"", RegValue::fromString("DelphiUnit")}}},
    };
    return keys;
}

// Builds what parse() should return for these keys: one CreateKey for each key, even one without
// values, then a SetValue for each value in the given order. The lists are later compared element
// by element, so format() has to keep that order too.
std::vector<RegChange> changesOf(const std::vector<RegFileKey>& keys)
{
    std::vector<RegChange> changes;
    for (const RegFileKey& key : keys) {
        auto [root, path] = win::Registry::parseKeyName(key.name);
        changes.push_back({Kind::CreateKey, root, path, {}, {}});
        for (const auto& [name, value] : key.values)
            changes.push_back({Kind::SetValue, root, path, name, value});
    }
    return changes;
}

} // namespace

TEST(RegistryFileFormat, WritesValuesAsRegeditDoes)
{
    // Each pair holds a key and the one value line it must produce. DWords take eight lowercase
    // hex digits, so 31 becomes 0000001f. A string with a NUL inside cannot be quoted and goes out
    // as hex(1) in UTF-16LE: "A\0" gives 41,00 for the letter, 00,00 for the NUL and 00,00 for the
    // terminator.
    const std::pair<RegFileKey, std::string> cases[] = {
        {{"HKEY_CURRENT_USER\\A", {{"", RegValue::fromString("x")}}}, "@=\"x\""},
        {{"HKEY_CURRENT_USER\\A", {{"a\\b\"c", RegValue::fromString("d\\e\"f")}}}, "\"a\\\\b\\\"c\"=\"d\\\\e\\\"f\""},
        {{"HKEY_CURRENT_USER\\A", {{"n", RegValue::fromDWord(31)}}}, "\"n\"=dword:0000001f"},
        {{"HKEY_CURRENT_USER\\A", {{"n", RegValue::fromDWord(0xFFFFFFFF)}}}, "\"n\"=dword:ffffffff"},
        {{"HKEY_CURRENT_USER\\A", {{"b", RegValue::fromBinary({0x01, 0xAB, 0x00})}}}, "\"b\"=hex:01,ab,00"},
        {{"HKEY_CURRENT_USER\\A", {{"b", RegValue::fromBinary({})}}}, "\"b\"=hex:"},
        {{"HKEY_CURRENT_USER\\A", {{"s", RegValue::fromString(std::string("A\0", 2))}}}, "\"s\"=hex(1):41,00,00,00,00,00"},
    };
    for (const auto& [key, line] : cases) {
        SCOPED_TRACE(line);
        // The whole file is compared, not just the value line, which also pins the header, the
        // blank line after it, the blank line closing the key and the CRLF line ends.
        EXPECT_EQ(regfile::format({key}),
                  crlf("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n" + line + "\n\n"));
    }
}

TEST(RegistryFileFormat, WrapsLongHexLinesWithinEightyColumns)
{
    const std::string text = regfile::format({{"HKEY_CURRENT_USER\\A", {{"long", RegValue::fromBinary(bytesUpTo(200))}}}});
    std::size_t start = text.find("\"long\"");
    ASSERT_NE(start, std::string::npos);
    int continued = 0;
    // Walks the physical lines of this one value, from its name to the blank line that closes the
    // key. Both the limit and the slices leave out the CRLF.
    for (std::size_t pos = start; pos < text.size();) {
        std::size_t end = text.find("\r\n", pos);
        std::string line = text.substr(pos, end - pos);
        if (line.empty())
            break;
        EXPECT_LE(line.size(), 80u) << line;
        // Every line but the first is a continuation and must be indented by two spaces.
        if (pos != start) {
            EXPECT_EQ(line.substr(0, 2), "  ");
            ++continued;
        }
        pos = end + 2;
    }
    // Guards against the loop ending early. 200 bytes at three characters each need about 600
    // columns, so lines of at most 80 give at least seven continuations.
    EXPECT_GT(continued, 5);
    // And it reads back whole.
    auto changes = regfile::parse(text);
    // The key line yields a CreateKey first, which puts the value at index 1.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].value.bytes, bytesUpTo(200));
}

TEST(RegistryFileFormat, RefusesNamesWithLineBreaks)
{
    // A key or value name has to fit on one line, so a lone CR or LF in either is refused. Line
    // breaks in string data are allowed; trickyKeys() has such a value and it survives the round
    // trip.
    const std::vector<RegFileKey> cases[] = {
        {{"HKEY_CURRENT_USER\\A", {{"two\nlines", RegValue::fromDWord(1)}}}},
        {{"HKEY_CURRENT_USER\\A\rB", {}}},
    };
    for (const auto& keys : cases)
        EXPECT_THROW(regfile::format(keys), RegFileError);
}

TEST(RegistryFileFormat, WrittenFilesAreUtf16WithByteOrderMark)
{
    const std::string bytes = regfile::encode("Windows Registry Editor Version 5.00\r\n\xE2\x82\xAC");
    ASSERT_GE(bytes.size(), 4u);
    // FF FE is the little-endian byte order mark, followed by 'W' as 57 00. The length is passed
    // explicitly because the literal contains a NUL, where a plain C string would end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFEW\0", 4));
    // The euro sign U+20AC is stored low byte first, as AC 20.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xAC\x20");
}

TEST(RegistryFileFormat, WhatIsWrittenReadsBackExactly)
{
    // parse() takes the encoded UTF-16 bytes as well as the plain UTF-8 text from format(), and
    // both routes must give the same changes.
    const std::string text = regfile::format(trickyKeys());
    EXPECT_EQ(describeAll(regfile::parse(regfile::encode(text))), describeAll(changesOf(trickyKeys())));
    EXPECT_EQ(describeAll(regfile::parse(text)), describeAll(changesOf(trickyKeys())));
}

TEST(RegistryFileParse, ReadsDeletionsContinuationsAndTypedHex)
{
    // In a raw literal the backslash at a line's end stays in the text instead of joining source
    // lines, so the parser really sees the continuations. The sample also mixes in short root
    // names, spaces around the equals sign and an uppercase DWORD.
    const std::string text = R"(Windows Registry Editor Version 5.00

; a comment
[-HKEY_CURRENT_USER\Software\Old]

[HKCU\Software\New]
@="default"
"gone"=-
  "spaced" = "value"
"joined"=hex:01,02,\
  03,04,\
  05
"string16"=hex(1):48,00,69,00,00,00
"dword4"=hex(4):78,56,34,12
"bin3"=hex(3):ff
"DW"=DWORD:00000010

[HKEY_CLASSES_ROOT\.pas]
)";
    // hex(4) bytes are little-endian, so 78,56,34,12 reads as 0x12345678. hex(1) is UTF-16LE here,
    // and its closing 00,00 is a terminator, not part of "Hi". hex(3) gives the same binary type
    // as plain hex.
    const std::vector<RegChange> expected = {
        {Kind::DeleteKey, RootKey::CurrentUser, "Software\\Old", {}, {}},
        {Kind::CreateKey, RootKey::CurrentUser, "Software\\New", {}, {}},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "", RegValue::fromString("default")},
        {Kind::DeleteValue, RootKey::CurrentUser, "Software\\New", "gone", {}},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "spaced", RegValue::fromString("value")},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "joined", RegValue::fromBinary({1, 2, 3, 4, 5})},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "string16", RegValue::fromString("Hi")},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "dword4", RegValue::fromDWord(0x12345678)},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "bin3", RegValue::fromBinary({0xFF})},
        {Kind::SetValue, RootKey::CurrentUser, "Software\\New", "DW", RegValue::fromDWord(16)},
        {Kind::CreateKey, RootKey::ClassesRoot, ".pas", {}, {}},
    };
    EXPECT_EQ(describeAll(regfile::parse(text)), describeAll(expected));
    // The same text with CRLF line ends must parse alike, also where a continuation backslash now
    // stands before a CR.
    EXPECT_EQ(describeAll(regfile::parse(crlf(text))), describeAll(expected));
}

TEST(RegistryFileParse, ReadsEveryEncoding)
{
    // The final letter e is written as \x65 because a hex escape swallows every hex digit after
    // it; "\x9Fe" would be read as one oversized escape.
    const std::string utf8 = "[HKEY_CURRENT_USER\\Caf\xC3\xA9]\n\"\xE2\x82\xAC\"=\"Gr\xC3\xBC\xC3\x9F\x65\"\n";
    // The same text in Windows-1252, one byte per character: 80 is the euro sign, E9 is é, FC is ü
    // and DF is ß.
    const std::string ansi = "[HKEY_CURRENT_USER\\Caf\xE9]\n\"\x80\"=\"Gr\xFC\xDF\x65\"\n";
    const std::vector<RegChange> expected = {
        {Kind::CreateKey, RootKey::CurrentUser, "Caf\xC3\xA9", {}, {}},
        {Kind::SetValue, RootKey::CurrentUser, "Caf\xC3\xA9", "\xE2\x82\xAC", RegValue::fromString("Gr\xC3\xBC\xC3\x9F\x65")},
    };
    const std::string v5 = "Windows Registry Editor Version 5.00\n\n";
    // The two REGEDIT4 files carry no mark and the same header, so only the bytes tell them apart:
    // E9 followed by "]" is not valid UTF-8, which leaves the ANSI reading.
    const std::pair<const char*, std::string> files[] = {
        {"UTF-16LE with mark", regfile::encode(crlf(v5 + utf8))},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + crlf(v5 + utf8)},
        {"UTF-8", v5 + utf8},
        {"REGEDIT4 in UTF-8", "REGEDIT4\r\n\r\n" + crlf(utf8)},
        {"REGEDIT4 in ANSI", "REGEDIT4\r\n\r\n" + crlf(ansi)},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        EXPECT_EQ(describeAll(regfile::parse(bytes)), describeAll(expected));
    }
    // hex(1) in a REGEDIT4 file holds ANSI bytes.
    auto changes = regfile::parse("REGEDIT4\n[HKCU\\A]\n\"s\"=hex(1):43,61,66,e9,00\n");
    // Each byte is one character here, so 43,61,66,e9 becomes "Café" and the single 00 ends the
    // string. Under the version 5.00 header the same type holds two bytes per character.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].value.text, "Caf\xC3\xA9");
}

// A marked UTF-8 file with bytes UTF-8 cannot hold: they read as U+FFFD, as
// in UTF-16 files, so what is imported exports and reads back the same.
TEST(RegistryFileParse, BytesAMarkedUtf8FileCannotHoldReadAsReplacements)
{
    // C3 and F4 start sequences that the next character does not continue, and FF never occurs in
    // UTF-8. Each turns into one U+FFFD while the "]", "t" or quote after it survives, so the
    // lines keep their structure.
    const auto changes =
        regfile::parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n[HKCU\\A\xC3]\r\n\"By\xF4tes\"=\"x\xFF\"\r\n");
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<RegChange> expected = {
        {Kind::CreateKey, RootKey::CurrentUser, "A" + replacement, {}, {}},
        {Kind::SetValue, RootKey::CurrentUser, "A" + replacement, "By" + replacement + "tes",
         RegValue::fromString("x" + replacement)},
    };
    EXPECT_EQ(describeAll(changes), describeAll(expected));
    // Rebuilds a key from the imported change and sends it through format, encode and parse. The
    // replacement character is ordinary text by now, so the same expected list holds.
    const std::vector<RegFileKey> keys = {{"HKEY_CURRENT_USER\\" + changes[1].path, {{changes[1].name, changes[1].value}}}};
    EXPECT_EQ(describeAll(regfile::parse(regfile::encode(regfile::format(keys)))), describeAll(expected));
}

TEST(RegistryFileParse, BadLinesAreReportedWithTheirNumber)
{
    const std::pair<std::string, int> cases[] = {
        {"not a registry file\n[HKCU\\A]\n", 1},
        {"", 1},
        {"\n\nREGEDIT5\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"ok\"=\"1\"\ngarbage here\n", 4},
        {"REGEDIT4\n\"early\"=\"value\"\n", 2},
        {"REGEDIT4\n[-HKCU\\A]\n\"orphan\"=\"value\"\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"open=\"value\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=\"C:\\path\"\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=\"x\" trailing\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=dword:123456789\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=dword:xyz\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=hex:01,2g\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=hex:01,,02\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=hex(4):01,02\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=hex(2):41,00,00,00\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=hex(zz):41\n", 3},
        {"REGEDIT4\n[HKCU\\A]\n\"a\"=text\n", 3},
        {"REGEDIT4\n[HKCU\\A\n", 2},
        {"REGEDIT4\n[HKXX\\A]\n", 2},
        {"REGEDIT4\n[HKCU\\A\\\\B]\n", 2},
        {"REGEDIT4\n[-HKEY_CURRENT_USER]\n", 2},
        {"REGEDIT4\n[HKCU\\A\rB]\n", 2},               // names no export could write
        {"REGEDIT4\n[HKCU\\A]\n\"a\rb\"=\"x\"\n", 3},
        {"REGEDIT4\n\n[HKCU\\A]\n\"a\"=hex:01,\\\n  zz\n", 4},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        try {
            regfile::parse(text);
            // Records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.line(), line) << e.what();
            // Searching backwards from position 0 can only match at the very start, which makes
            // this a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(line) + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(RegistryFileParse, DamagedFilesGiveAnErrorOrChangesNeverACrash)
{
    const std::string healthy = regfile::encode(regfile::format(trickyKeys()));
    // Adds unfinished fragments, such as lone backslashes and open brackets and quotes, to the
    // plain text, so the parser meets them even when little else is damaged.
    const std::string plain = regfile::format(trickyKeys()) + "\\\n\\\n[\n\"\n@\n@=\nhex(\n";
    // A fixed seed gives the same damaged inputs on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (const std::string& original : {healthy, plain}) {
        for (int round = 0; round < 1500; ++round) {
            // The added 1 lets the full length come up, so some rounds keep the whole file, and
            // others may keep nothing.
            std::string damaged = original.substr(0, next() % (original.size() + 1));
            // Overwrites up to seven bytes. The empty check prevents a remainder by zero, and the
            // shift takes higher bits because the low bits of such a generator repeat after a
            // short cycle.
            for (int flips = next() % 8; flips > 0 && !damaged.empty(); --flips)
                damaged[next() % damaged.size()] = static_cast<char>(next() >> 16);
            try {
                // Both a normal return and a RegFileError are fine; any other exception leaves the
                // loop and fails the test.
                regfile::parse(damaged);
            } catch (const RegFileError&) {
            }
        }
    }
    // A file with lines that hold nothing but a backslash must be refused, not read past its end.
    EXPECT_THROW(regfile::parse("REGEDIT4\n\\\n\n[HKCU\\A]\n\\\n"), RegFileError);
}

TEST(RegistryUtf, ConvertsBetweenUtf8AndUtf16)
{
    // The astral sample needs a surrogate pair in UTF-16, and the last one has an explicit length
    // so that its NUL and the text after it are kept.
    const std::string samples[] = {"", "plain", "Grüße", "\xE2\x82\xAC", "\xF0\x9F\x98\x80 astral", std::string("nul\0in", 6)};
    for (const std::string& s : samples)
        EXPECT_EQ(win::utf8::fromUtf16le(win::utf8::toUtf16le(s)), s);
    // Input that cannot be converted becomes U+FFFD instead of an error: FD FF in UTF-16LE, EF BF
    // BD in UTF-8. The cases below are a high surrogate D800 without its partner and a single byte
    // where a code unit needs two.
    EXPECT_EQ(win::utf8::toUtf16le("\xFF"), "\xFD\xFF");                       // invalid byte
    EXPECT_EQ(win::utf8::fromUtf16le(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD"); // lone surrogate
    EXPECT_EQ(win::utf8::fromUtf16le("A"), "\xEF\xBF\xBD");                    // odd byte
    EXPECT_FALSE(win::utf8::isValid("\xC0\x80"));                                // overlong NUL
    // 80 and 9F lie in the range where Windows-1252 departs from Latin-1, giving U+20AC and
    // U+0178, while E9 keeps its value as U+00E9.
    EXPECT_EQ(win::utf8::fromWindows1252("\x80\x9F\xE9"), "\xE2\x82\xAC\xC5\xB8\xC3\xA9");
}
