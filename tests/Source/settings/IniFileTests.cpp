/*
 * Checks TQVNIniFile against real files on disk: what it reads from well-formed and damaged
 * content, and which bytes a write changes. Most tests lay down a file or pick a path, act through
 * one or more TQVNIniFile objects, then compare the raw bytes or read again through a fresh
 * object, so that nothing held in memory can hide a write that did not reach the disk. Paths come
 * from qvntest::makeDir, and each test uses folder names of its own.
 */
#include "SettingsFixture.h"

#include "QVNIniFile.h"
#include "TestSupport.h"
#include "uQVNUtils.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Makes the folder but not the file, so a test can start with the ini file absent.
QString pathIn(const std::string& folder, const char* name)
{
    return QString::fromStdString((qvntest::makeDir(folder) / name).string());
}

// Holds what a careless rewrite would lose: blanks around an =, a second = inside a value, a line
// that is no entry, blank lines, and a comment after the last key.
const QByteArray Formatted =
    "; Quorvane binding\r\n"
    "\r\n"
    "[Default]\r\n"
    "SCDB = /srv/vss/SrcSafe.ini\r\n"
    "SCPATH=$/Proj=Src\r\n"
    "this line is garbage\r\n"
    "\r\n"
    "[Unit1.pas]\r\n"
    "SCDB=/other/SrcSafe.ini\r\n"
    "; trailing comment\r\n";

} // namespace

using IniFile = SettingsTest;

TEST_F(IniFile, ReadsSectionsAndKeysIgnoringCase)
{
    // The blanks around the first = belong to neither key nor value: "SCDB = /srv/..." is found as
    // "scdb" and its value starts at the slash.
    TQVNIniFile ini(writeFile(qvntest::makeDir("read") / "vss.qvn", Formatted));
    EXPECT_EQ(ini.ReadString("default", "scdb"), "/srv/vss/SrcSafe.ini");
    EXPECT_EQ(ini.ReadString("DEFAULT", "SCPATH"), "$/Proj=Src") << "the value is what follows the first =";
    EXPECT_EQ(ini.ReadString("unit1.PAS", "SCDB"), "/other/SrcSafe.ini");
    EXPECT_EQ(ini.ReadString("Default", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Missing", "SCDB", "dflt"), "dflt");
    // Lists give names in file order and in the file's own spelling, whatever case the caller
    // used; the garbage line is not listed as a key.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Default", "Unit1.pas"}));
    EXPECT_EQ(ini.ReadSection("default"), (QStringList{"SCDB", "SCPATH"}));
    EXPECT_TRUE(ini.ValueExists("Unit1.pas", "scdb"));
    // No fallback happens at this level: [Default] has an SCPATH, yet Unit1.pas is reported
    // without one. Falling back is the job of the mapping classes.
    EXPECT_FALSE(ini.ValueExists("Unit1.pas", "SCPATH"));
}

TEST_F(IniFile, AByteOrderMarkIsNotPartOfTheFirstSection)
{
    // With the mark taken as part of the line, the header would not begin with [ and Default would
    // not be found. The write must still leave the three bytes at the head of the file.
    const QByteArray content = "\xEF\xBB\xBF[Default]\r\nSCDB=/db/SrcSafe.ini\r\n";
    const QString path = writeFile(qvntest::makeDir("bom") / "vss.qvn", content);
    EXPECT_EQ(TQVNIniFile(path).ReadString("Default", "SCDB"), "/db/SrcSafe.ini");
    TQVNIniFile(path).WriteString("Default", "SCPATH", "$/P");
    EXPECT_EQ(readFile(path), content + "SCPATH=$/P\r\n");
}

TEST_F(IniFile, IntegersAndBooleans)
{
    TQVNIniFile ini(writeFile(qvntest::makeDir("numbers") / "x.ini",
                              "[n]\nplain=42\nnegative=-7\nhex=0x1F\ndelphiHex=$10\ntext=abc\nempty=\nyes=1\nno=0\n"));
    // No key holds -1, so -1 shows that the default was used: for text, for an empty value and for
    // the absent key "none". Both hex spellings are read: 0x1F is 16 + 15 = 31 and $10 is 16.
    const struct {
        const char* key;
        int expected;
    } rows[] = {{"plain", 42}, {"negative", -7}, {"hex", 31}, {"delphiHex", 16}, {"text", -1}, {"empty", -1}, {"none", -1}};
    for (const auto& row : rows)
        EXPECT_EQ(ini.ReadInteger("n", row.key, -1), row.expected) << row.key;
    // The default is the opposite of the stored value here and in the next check, so a read that
    // ignored the file would fail.
    EXPECT_TRUE(ini.ReadBool("n", "yes", false));
    EXPECT_FALSE(ini.ReadBool("n", "no", true));
    EXPECT_TRUE(ini.ReadBool("n", "text", true));
}

TEST_F(IniFile, RewritesKeepEverythingElseByteForByte)
{
    const QString path = writeFile(qvntest::makeDir("format") / "vss.qvn", Formatted);
    TQVNIniFile ini(path);
    // The key is matched ignoring case but keeps the file's spelling: the line stays SCPATH
    // although "scpath" was written.
    ini.WriteString("DEFAULT", "scpath", "$/Other");
    QByteArray expected = Formatted;
    expected.replace("SCPATH=$/Proj=Src", "SCPATH=$/Other");
    EXPECT_EQ(readFile(path), expected);

    // The new key goes right after the SCDB line and so ahead of the trailing comment, not at the
    // end of the file.
    ini.WriteString("Unit1.pas", "SCPATH", "$/Proj");
    expected.replace("SCDB=/other/SrcSafe.ini\r\n", "SCDB=/other/SrcSafe.ini\r\nSCPATH=$/Proj\r\n");
    EXPECT_EQ(readFile(path), expected) << "a new key follows the section's last key";

    // A section that does not exist yet is appended after everything else, here after the trailing
    // comment, with no blank line put before it.
    ini.WriteInteger("Proj.dpr-Files", "Extra.pas", 1);
    expected += "[Proj.dpr-Files]\r\nExtra.pas=1\r\n";
    EXPECT_EQ(readFile(path), expected);

    // Only the key's own line goes; the section stays because SCPATH was added to it above.
    ini.DeleteKey("unit1.pas", "SCDB");
    expected.replace("SCDB=/other/SrcSafe.ini\r\n", "");
    EXPECT_EQ(readFile(path), expected);

    ini.EraseSection("proj.DPR-files");
    expected.replace("[Proj.dpr-Files]\r\nExtra.pas=1\r\n", "");
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(TQVNIniFile(path).ReadString("Default", "SCPATH"), "$/Other");
}

TEST_F(IniFile, LineBreaksFollowTheFile)
{
    // A null "before" means that the file does not exist, which differs from an empty file; the
    // loop tests isNull for that reason.
    struct Row {
        const char* what;
        QByteArray before, after;
    } rows[] = {
        {"a new file gets CRLF", {}, "[s]\r\nk=v\r\n"},
        {"an LF file stays LF", "[a]\nx=1\n", "[a]\nx=1\n[s]\nk=v\n"},
        {"a last line without a break", "[s]\r\nx=1", "[s]\r\nx=1\r\nk=v\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = pathIn("breaks", "x.ini");
        // The rows share one path, so without this the first row's result would still be there for
        // a later row that needs no file.
        QFile::remove(path);
        if (!row.before.isNull())
            writeFile(path.toStdString(), row.before);
        TQVNIniFile(path).WriteString("s", "k", "v");
        EXPECT_EQ(readFile(path), row.after);
    }
}

TEST_F(IniFile, ValuesCannotBreakTheFileApart)
{
    const QString path = pathIn("multiline", "x.ini");
    TQVNIniFile ini(path);
    // Each CR and each LF turns into one blank: two blanks after "one" for the CRLF, one after
    // "two" for the lone LF. Written raw, "two" would become a line of its own.
    ini.WriteString("s", "k", "one\r\ntwo\nthree");
    ini.WriteString("s", "after", "kept");
    EXPECT_EQ(TQVNIniFile(path).ReadSection("s"), (QStringList{"k", "after"}));
    EXPECT_EQ(TQVNIniFile(path).ReadString("s", "k"), "one  two three");
    // A value too long to be read back is refused rather than lost.
    EXPECT_THROW(ini.WriteString("s", "big", QString(2 * 1024 * 1024, QChar('v'))), EQVNException);
    EXPECT_FALSE(TQVNIniFile(path).ValueExists("s", "big"));
}

// Names fold as SourceSafe folds them (ASCII letters only): two files whose
// names differ in another letter's case keep a section each.
TEST_F(IniFile, OnlyAsciiLettersOfNamesFold)
{
    // Both spellings of ärger.pas must get a section; folding by Unicode rules would let the
    // second write replace the first one's SCPATH.
    const QString path = pathIn("fold", "vss.qvn");
    TQVNIniFile(path).WriteString("ärger.pas", "SCPATH", "$/Lower");
    TQVNIniFile(path).WriteString("Ärger.pas", "SCPATH", "$/Upper");
    TQVNIniFile(path).WriteString("Maße.pas", "SCPATH", "$/Sharp");
    TQVNIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"ärger.pas", "Ärger.pas", "Maße.pas"}));
    // RGER.PAS folds and the first letter does not, so each query reaches just one of the two
    // sections.
    EXPECT_EQ(ini.ReadString("äRGER.PAS", "scpath"), "$/Lower");
    EXPECT_EQ(ini.ReadString("ÄRGER.PAS", "scpath"), "$/Upper");
    // Full Unicode case folding turns ß into ss, which would make this name match Maße.pas.
    EXPECT_FALSE(ini.SectionExists("MASSE.pas"));
}

TEST_F(IniFile, SectionNamesMayHoldBrackets)
{
    // The header ends at the last bracket of the line. Stopping at the first ] would give the name
    // "$/Proj [old".
    const QString path = pathIn("brackets", "Todo.ini");
    TQVNIniFile(path).WriteString("$/Proj [old]/", "Unit1.pas", "comment");
    EXPECT_EQ(readFile(path), "[$/Proj [old]/]\r\nUnit1.pas=comment\r\n");
    EXPECT_EQ(TQVNIniFile(path).ReadString("$/proj [OLD]/", "unit1.pas"), "comment");
}

TEST_F(IniFile, AWriteDoesNotUndoAnotherObjectsWrite)
{
    const QString path = pathIn("shared", "vss.qvn");
    // Both objects exist before either writes, so the second must take in the file's current
    // content when it writes; saving what it saw at construction would drop SCDB.
    TQVNIniFile first(path);
    TQVNIniFile second(path);
    first.WriteString("Default", "SCDB", "/db/SrcSafe.ini");
    second.WriteString("Default", "SCPATH", "$/Proj");
    TQVNIniFile reread(path);
    EXPECT_EQ(reread.ReadString("Default", "SCDB"), "/db/SrcSafe.ini");
    EXPECT_EQ(reread.ReadString("Default", "SCPATH"), "$/Proj");
    EXPECT_EQ(QDir(QString::fromStdString(qvntest::makeDir("shared").string())).entryList(QDir::Files),
              QStringList{"vss.qvn"}) << "no temporary file is left behind";
}

TEST_F(IniFile, ARewriteKeepsThePermissions)
{
    const QString path = writeFile(qvntest::makeDir("modes") / "vss.qvn", "[Default]\r\n");
    ::chmod(path.toLocal8Bit().constData(), 0640);
    // Replacing a file by a new one normally gives the new file default permissions, often 0644,
    // so 0640 survives only if the write carries it over.
    TQVNIniFile(path).WriteString("Default", "SCDB", "/db/SrcSafe.ini");
    struct stat info {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(IniFile, GarbageIsKeptButIgnored)
{
    // The length is given because the data starts with a zero byte; as a plain C string it would
    // be empty.
    QByteArray garbage("\x00\xff\xfe\x01=\x02\r\n", 8);
    garbage += "[Default]\r\n";
    garbage += QByteArray(2 * 1024 * 1024, 'k') + "=huge line\r\n";
    // A header with no closing bracket starts no section, so the SCDB line after it still belongs
    // to Default. A line with nothing before its = is no key.
    garbage += "=no key\r\n[unclosed\r\nSCDB=/db/SrcSafe.ini\r\n";
    garbage += QByteArray("\xc3\x28 bad utf8 \x00 line\r\n", 20);
    const QString path = writeFile(qvntest::makeDir("garbage") / "vss.qvn", garbage);
    TQVNIniFile ini(path);
    EXPECT_EQ(ini.ReadSection("Default"), QStringList{"SCDB"});
    EXPECT_EQ(ini.ReadString("Default", "SCDB"), "/db/SrcSafe.ini");
    ini.WriteString("Default", "SCPATH", "$/P");
    QByteArray expected = garbage;
    // The new key lands between SCDB and the line of bad UTF-8, and the 2 MiB line survives
    // although it was not readable as an entry.
    expected.replace("SCDB=/db/SrcSafe.ini\r\n", "SCDB=/db/SrcSafe.ini\r\nSCPATH=$/P\r\n");
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(IniFile, UnreadableFilesReadAsEmptyAndAreNeverOverwritten)
{
    const auto dir = qvntest::makeDir("unreadable");
    struct Row {
        const char* what;
        std::function<QString()> make;
    } rows[] = {
        {"a folder", [&] { return QString::fromStdString(qvntest::makeDir("unreadable/folder.ini").string()); }},
        {"far too big", [&] {
             const QString path = writeFile(dir / "big.ini", "[Default]\r\nSCDB=x\r\n");
             // Growing the file leaves a hole that reads as zeros, so it reports 40 MiB without
             // that much being written.
             QFile(path).resize(40LL * 1024 * 1024); // sparse
             return path;
         }},
        {"read-only", [&] {
             const QString path = writeFile(dir / "readonly.ini", "[Default]\r\nSCDB=x\r\n");
             ::chmod(path.toLocal8Bit().constData(), 0444);
             return path;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = row.make();
        // Taken before the object touches the path. The first 64 bytes and the size stand for the
        // whole content; a folder has no bytes to compare.
        const QByteArray before = QFileInfo(path).isFile() ? readFile(path).left(64) : QByteArray();
        const qint64 size = QFileInfo(path).size();
        TQVNIniFile ini(path);
        // Reads must not throw while writes must: a caller can carry on without settings but has
        // to learn that nothing was saved.
        EXPECT_NO_THROW(ini.ReadString("Default", "SCDB"));
        EXPECT_THROW(ini.WriteString("Default", "SCPATH", "$/P"), EQVNException);
        try {
            ini.EraseSection("Default"); // unreadable: nothing to erase; read-only: refused
        } catch (const EQVNException&) {
        }
        EXPECT_EQ(QFileInfo(path).size(), size);
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(readFile(path).left(64), before);
        }
    }
    EXPECT_EQ(TQVNIniFile(pathIn("unreadable", "folder.ini")).ReadSections(), QStringList());
}

TEST_F(IniFile, AMissingFileReadsEmptyAndIsCreatedWithItsFolder)
{
    // Neither "new" nor "deeper" exists yet. Opening, reading and deleting must leave it so; only
    // the first real write makes the folders and the file.
    const QString path = QString::fromStdString((qvntest::makeDir("create") / "new/deeper/Todo.ini").string());
    TQVNIniFile ini(path);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.DeleteKey("s", "k"); // nothing to delete: nothing written
    EXPECT_FALSE(QFileInfo::exists(path));
    ini.WriteString("s", "k", "v");
    EXPECT_EQ(readFile(path), "[s]\r\nk=v\r\n");
}
