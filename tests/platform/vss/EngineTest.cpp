// The SourceSafe engine against real databases in temporary folders: the ini
// file, names, keywords, merging, log-on, and what concurrent or killed
// processes leave behind.
#include "VssTestSupport.h"

#include "EngineUtil.h"
#include "sqlite/Sqlite.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsstest::codeOf;
using vsstest::logOn;
using vsstest::newDatabase;
using qvntest::readFile;
using vsstest::writeText;

namespace {

// Runs Body in a child process; its exit code comes back.
pid_t spawn(const std::function<int()>& body)
{
    // The child runs on its own copy of the parent's memory, so anything the body changes through
    // its captures stays in the child. Results come back only through the exit code, pipes and
    // files. The child ends in _exit, which skips destructors and exit handlers; otherwise it
    // would go on through the rest of the test program as a second copy.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An exception that escapes the body leaves 3 here, a value the bodies in these tests do
        // not return themselves (they use 0, 1, 2 and 4), so a failed code tells where the child
        // stopped.
        int code = 3;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

// A child ended by a signal has no exit code and gives -1, which cannot be mistaken for one
// because WEXITSTATUS lies between 0 and 255.
int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(VssIni, IncludesOptionsAndOpensInAnyLetterCase)
{
    // newDatabase hands back the path of the ini file; the database folder is its parent, which is
    // what the open below is given.
    const std::string ini = newDatabase("ini-include");
    const std::string shared = (qvntest::makeDir("ini-include-shared") / "shared.ini").string();
    writeText(shared, "Multiple_Checkouts = Yes\nKEYWORD_MASKS = *.pas, *.txt\n");
    const std::string folder = fs::path(ini).parent_path().string();
    // The options stand only in the included file, so the checks below fail unless the include is
    // followed.
    writeText(ini, "Data_Path = data\n#INCLUDE " + shared + "\n");
    // On a case-sensitive file system this is a different name, so opening by folder has to search
    // the folder without regard to letter case and report the spelling it found.
    fs::rename(ini, folder + "/srcsafe.INI");

    vss::Database db(folder);
    EXPECT_EQ(db.iniPath(), folder + "/srcsafe.INI");
    EXPECT_TRUE(db.ini().multipleCheckouts());
    EXPECT_EQ(db.ini().keywordMasks(), (std::vector<std::string>{"*.pas", "*.txt"}));
}

TEST(VssIni, RefusesIncludeLoopsAndDataOutsideTheFolder)
{
    // The ini includes the other file and that one includes the ini again; a reader without a loop
    // check would go round without end.
    const std::string ini = newDatabase("ini-refused");
    const std::string other = (qvntest::makeDir("ini-refused-other") / "other.ini").string();
    writeText(other, "#INCLUDE " + ini + "\n");
    writeText(ini, "Data_Path = data\n#INCLUDE " + other + "\n");
    EXPECT_EQ(codeOf([&] { vss::Database db(ini); }), VSS_E_DATABASE);

    // The data folder has to lie below the database folder. "data/../.." climbs one level above it
    // although it starts inside, and "." is the database folder itself, which is refused as well.
    for (const std::string dataPath : {"../ini-refused-other", "/tmp", "data/../..", "."}) {
        writeText(ini, "Data_Path = " + dataPath + "\n");
        EXPECT_EQ(codeOf([&] { vss::Database db(ini); }), VSS_E_DATABASE) << dataPath;
    }
}

TEST(VssIni, SetValueKeepsOtherLines)
{
    const std::string ini = newDatabase("ini-set");
    // The key is matched without regard to case and its line is replaced where it stands, taking
    // the caller's spelling: "Multiple_Checkouts = No" becomes "multiple_checkouts = Yes". A key
    // not yet in the file is appended, and the comment line is carried over.
    writeText(ini, "; comment\nData_Path = data\nMultiple_Checkouts = No\n");
    vss::Database db(ini);
    db.setIniOption("multiple_checkouts", "Yes");
    db.setIniOption("KEYWORD_MASKS", "*.pas");
    EXPECT_EQ(readFile(ini), "; comment\nData_Path = data\nmultiple_checkouts = Yes\nKEYWORD_MASKS = *.pas\n");
    // The session that set the option sees the new value without being opened again.
    EXPECT_TRUE(db.ini().multipleCheckouts());
    // Data_Path decides where the store lies, so it cannot be changed as an ordinary option,
    // whatever the value.
    EXPECT_EQ(codeOf([&] { db.setIniOption("Data_Path", "/"); }), VSS_E_INVALIDARG);
    // A line break in the value would start a second ini line, here an #INCLUDE directive, so such
    // a value is refused as a whole.
    EXPECT_EQ(codeOf([&] { db.setIniOption("X", "a\n#INCLUDE /etc/passwd"); }), VSS_E_INVALIDARG);
}

// A key is set only when it reads back as itself; otherwise nothing is written.
TEST(VssIni, KeysThatWouldReadBackAsAnotherAreRefused)
{
    const std::string ini = newDatabase("ini-set-refused");
    writeText(ini, "Data_Path = data\n");
    // Examples of the mix-up: "a=b" set to 1 would give the line "a=b = 1", whose key is a; ";x"
    // would become a comment; the key starting with #include would be taken as a directive; a key
    // with outer spaces would come back trimmed.
    for (const std::string key : {"[x", " x", "x ", "#include /tmp/y", "a=b", ";x", "x\ry", ""}) {
        EXPECT_EQ(codeOf([&] { vss::IniFile::setValue(ini, key, "1"); }), VSS_E_INVALIDARG) << key;
        // Checked after each key, so a refusal that came after the file was already rewritten
        // would show.
        EXPECT_EQ(readFile(ini), "Data_Path = data\n") << key;
    }
    vss::IniFile::setValue(ini, "#Tag", "1"); // a key as the reader takes it
    EXPECT_EQ(vss::IniFile::read(ini).value("#Tag"), "1");
}

// Rewriting finds a key where reading finds it: the value set is the value read.
TEST(VssIni, SetValueReplacesTheDefinitionThatIsRead)
{
    // A plain folder is enough here: setValue and read work on the path of an ini file and need no
    // database around it.
    const std::string folder = qvntest::makeDir("ini-set-definition").string();
    const std::string ini = folder + "/srcsafe.ini";
    // The first line mentions Tag but is a comment. The second has a key that begins with '#',
    // which is an ordinary key as long as it is not the include directive.
    writeText(ini, "; Tag = comment\n#Tag = old\n");
    vss::IniFile::setValue(ini, "#Tag", "new");
    EXPECT_EQ(readFile(ini), "; Tag = comment\n#Tag = new\n");
    // Reading ignores letter case just as rewriting does: "#tag" finds "#Tag".
    EXPECT_EQ(vss::IniFile::read(ini).value("#tag"), "new");
}

TEST(VssNames, RefusesNamesThatCouldLeaveTheirProject)
{
    const std::string ini = newDatabase("names");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    // The explicit length of 5 keeps the NUL and the x behind it; built from the bare literal the
    // string would end after "nul" and be a valid name. The list also covers both kinds of path
    // separator and the control characters tab and DEL.
    const std::vector<std::string> names{"", " ", ".", "..", "a/b", "a\\b", "tab\there", std::string("nul\0x", 5), "\x7f"};
    for (const std::string& name : names) {
        // Projects and files go through separate calls, so each name is tried on both.
        EXPECT_EQ(codeOf([&] { db->newProject(root, name, ""); }), VSS_E_BAD_NAME) << name;
        EXPECT_EQ(codeOf([&] { db->addFileContent(root, name, {}, false, ""); }), VSS_E_BAD_NAME) << name;
    }
    // Inner spaces and a '$' are accepted, although a name made of a lone space is refused above.
    EXPECT_NO_THROW(db->newProject(root, "Spaces and $ are fine", ""));
}

TEST(VssLogOn, WrongPasswordAndUnknownUserLookTheSame)
{
    const std::string ini = newDatabase("logon");
    // Message and code are joined into one string for each failure, so a difference in either one
    // makes the comparison fail.
    std::string wrong, unknown;
    try {
        logOn(ini, "Alice", "wrong");
    } catch (const VSSError& e) {
        wrong = e.Message() + "/" + std::to_string(e.Code());
    }
    try {
        logOn(ini, "Nobody", "wrong");
    } catch (const VSSError& e) {
        unknown = e.Message() + "/" + std::to_string(e.Code());
    }
    // Without this check the test would pass if neither log-on threw, since two empty strings are
    // equal too.
    EXPECT_FALSE(wrong.empty());
    EXPECT_EQ(wrong, unknown);
    // The user is found without regard to case, and the session carries the spelling stored in the
    // database, not the one typed.
    EXPECT_EQ(logOn(ini, "alice", "secret")->userName(), "Alice");
    // A password of 32 characters is too long and has its own error code, apart from the one for a
    // failed log-on.
    EXPECT_EQ(codeOf([&] { logOn(ini, "Alice", std::string(32, 'x')); }), VSS_E_PASSWORD_TOO_LONG);
}

// An unknown user is verified against a constant hash; unless it costs what
// stored passwords cost, the time a failed log-on takes tells who exists.
TEST(VssLogOn, UnknownUserHashCostsWhatStoredPasswordsCost)
{
    const std::string ini = newDatabase("unknown-user-cost");
    vss::Database db(ini);
    // "$argon2id$v=19$m=65536,t=2,p=1$SALT$HASH" without its salt and hash.
    auto costOf = [](const std::string& hash) {
        // The inner rfind finds the '$' before the hash, the outer one starts just left of it and
        // finds the '$' before the salt. For the example above, "$argon2id$v=19$m=65536,t=2,p=1"
        // remains: algorithm, version and cost.
        return hash.substr(0, hash.rfind('$', hash.rfind('$') - 1));
    };
    const std::string unknown = vss::UnknownUserHash;
    // libsodium returns 0 only if the string is a well-formed hash made with exactly these limits.
    // A malformed constant gives -1 and one of another cost gives 1, so both fail here.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(unknown.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    // A second, read-only connection looks at the table directly, beside the engine's own
    // connection.
    sqlite::Database store(db.dataFolder() + "/srcsafe.db", sqlite::Database::Mode::ReadOnly);
    // Compares the constant with the rows really stored, so a change of cost on one side alone is
    // noticed.
    auto q = store.prepare("SELECT name, hash FROM users");
    while (q.step())
        EXPECT_EQ(costOf(q.text(1)), costOf(unknown)) << q.text(0);
}

TEST(VssLogOn, PasswordsAreStoredOnlyAsArgon2idHashes)
{
    const std::string ini = newDatabase("hashes");
    vss::Database db(ini);
    // Passwords are set on a Database opened without a log-on.
    db.setPassword("Bob", "Sesame-123");
    sqlite::Database store(db.dataFolder() + "/srcsafe.db", sqlite::Database::Mode::ReadOnly);
    // Reads the table past the engine, so what is checked is the stored form and not what the
    // engine would hand out.
    auto q = store.prepare("SELECT hash FROM users");
    int rows = 0;
    while (q.step()) {
        ++rows;
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        EXPECT_EQ(q.text(0).rfind("$argon2id$", 0), 0u);
        EXPECT_EQ(q.text(0).find("Sesame"), std::string::npos);
    }
    // Admin, Alice and Bob. The count also proves that the loop above looked at something.
    EXPECT_EQ(rows, 3);
    EXPECT_NO_THROW(logOn(ini, "Bob", "Sesame-123"));
}

TEST(VssKeywords, ExpandCollapseAndStop)
{
    vss::KeywordContext c;
    c.archive = "$/P/a.pas";
    c.author = "Alice";
    c.revision = "3";
    c.date = "22.12.26 10:00";
    c.justDate = "22.12.26";
    // Each text is expanded with the context above. Old values are replaced ("$Revision: 1 $"
    // becomes revision 3), $NoKeywords: $ ends expansion for what follows it, a keyword not closed
    // on its own line is plain text, and unknown names and lone dollar signs stay.
    struct Case {
        std::string text, expanded;
    } cases[] = {
        {"// $Author: $", "// $Author: Alice $"},
        {"$Revision: 1 $ $Archive:: $", "$Revision: 3 $ $Archive:: $/P/a.pas $"},
        {"$JustDate: $", "$JustDate: 22.12.26 $"},
        {"$Header: $", "$Header: $/P/a.pas 3 22.12.26 10:00 Alice $"},
        {"$Author: $ $NoKeywords: $ $Author: $", "$Author: Alice $ $NoKeywords: $ $Author: $"},
        {"$Author: no close\n$", "$Author: no close\n$"},
        {"$Unknown: $ cost $5", "$Unknown: $ cost $5"},
        {"$History: $", "$History: Version 3 by Alice: fixed   costs $"},
    };
    // The value must stay on one line and hold no '$', or it would end the keyword early. So CR,
    // LF and '$' each become a space, which gives the three spaces between "fixed" and "costs";
    // the closing line break adds no further space before the final '$'.
    c.history = "Version 3 by Alice: fixed\r\n$costs\n";
    for (const auto& t : cases) {
        EXPECT_EQ(vss::expandKeywords(t.text, c), t.expanded) << t.text;
        // Both sides are collapsed because the text may itself hold an old value: "$Revision: 1 $"
        // and "$Revision: 3 $" have to collapse to the same thing, though neither is the collapsed
        // form.
        EXPECT_EQ(vss::collapseKeywords(t.expanded), vss::collapseKeywords(t.text)) << t.text;
    }
}

TEST(VssMasks, MatchWithoutRegardToCase)
{
    // '?' stands for exactly one character, so "ab.txt" does not match "?.txt". Brackets take a
    // list or a range, and letter case is ignored in both name and mask.
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"Unit1.PAS", "*.pas", true}, {"Unit1.pas", "*.dfm", false}, {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},   {"b.c", "[a-c].C", true},      {"d.c", "[abc].c", false},
        {"readme", "*", true},
    };
    for (const auto& t : cases)
        EXPECT_EQ(vss::matchesMask(t.name, t.mask), t.match) << t.name << " " << t.mask;
}

TEST(VssMerge, CleanAndConflictingMerges)
{
    // The arguments are the common base, the SourceSafe text and the local text, in that order.
    // The two sides change the first and the third line; the untouched line between them keeps the
    // edits apart, so both are taken.
    const auto clean = vss::mergeText("a\nb\nc\n", "A\nb\nc\n", "a\nb\nC\n");
    EXPECT_FALSE(clean.conflicts);
    EXPECT_EQ(clean.text, "A\nb\nC\n");

    // Both sides change the same line b, so both versions are kept between markers while the
    // unchanged a and c stay outside the block.
    const auto conflict = vss::mergeText("a\nb\nc\n", "a\nS\nc\n", "a\nL\nc\n");
    EXPECT_TRUE(conflict.conflicts);
    // The middle marker carries a space after its equals signs, which sets it apart from a bare
    // "=======" line.
    EXPECT_EQ(conflict.text, "a\n<<<<<<< SourceSafe version\nS\n======= \nL\n>>>>>>> Local version\nc\n");
}

// Texts libgit2 would take for binary: control characters (a DOS file's
// closing Ctrl-Z, an escape sequence) and a start like a UTF-16 mark.
TEST(VssMerge, TextsWithControlCharactersMergeAsText)
{
    // The last entry needs its explicit length, as a bare "\0" literal would make an empty string.
    const std::string tails[] = {"\x1a", "\x1b[1m\x1b[0m\x01\x7f", std::string("\0", 1)};
    for (const std::string& tail : tails) {
        // Printed in escaped form, since the tails hold bytes that would garble a failure message.
        SCOPED_TRACE(testing::PrintToString(tail));
        // The tail is the same on all three sides and stands last without a line end, so the merge
        // has to carry it over byte for byte.
        const auto clean = vss::mergeText("a\nx\nb\n" + tail, "A\nx\nb\n" + tail, "a\nx\nB\n" + tail);
        EXPECT_FALSE(clean.conflicts);
        EXPECT_EQ(clean.text, "A\nx\nB\n" + tail);
        // The local side also has the control characters inside the changed line, so they must
        // survive within the conflict block and not only behind it.
        const auto conflict = vss::mergeText("a\n" + tail, "S\n" + tail, "L" + tail + "\n" + tail);
        EXPECT_TRUE(conflict.conflicts);
        EXPECT_EQ(conflict.text, "<<<<<<< SourceSafe version\nS\n======= \nL" + tail + "\n>>>>>>> Local version\n" + tail);
    }
    // The mark-like bytes stand at the very start and again on a line of their own. One side
    // inserts S after the first line, the other L after the last, so the edits do not touch and
    // merge cleanly.
    const auto marked = vss::mergeText("\xfe\xff\nx\n\xff\xfe\n", "\xfe\xff\nS\nx\n\xff\xfe\n", "\xfe\xff\nx\n\xff\xfe\nL\n");
    EXPECT_FALSE(marked.conflicts);
    EXPECT_EQ(marked.text, "\xfe\xff\nS\nx\n\xff\xfe\nL\n");
}

TEST(VssMerge, MarkersAreTheMergesOwnWhateverTheTextsHold)
{
    // A side's own "=======" or "<<<<<<<" line is text, inside a conflict block or outside it.
    const auto merged = vss::mergeText("=======\na\nb\n", "=======\na\n<<<<<<< x\n=======\n", "=======\na\nL\n");
    // The base's last line b is replaced by "<<<<<<< x" and "=======" on one side and by L on the
    // other. The shared lines "=======" and "a" stay outside the block; the lines that look like
    // markers are copied into it as they are.
    EXPECT_TRUE(merged.conflicts);
    EXPECT_EQ(merged.text, "=======\na\n<<<<<<< SourceSafe version\n<<<<<<< x\n=======\n======= \nL\n"
                           ">>>>>>> Local version\n");
    EXPECT_TRUE(vss::holdsConflictMarkers(merged.text));

    // The accepted texts have the three marker lines in order, with LF or CRLF ends and with or
    // without a final line end. The refused ones have the separator ahead of the opening line, an
    // opening line that is indented, or no closing line.
    struct Case {
        const char* text;
        bool holds;
    } cases[] = {
        {"<<<<<<< SourceSafe version\nS\n======= \nL\n>>>>>>> Local version\n", true},
        {"<<<<<<< SourceSafe version\r\nS\r\n======= \r\n>>>>>>> Local version", true},
        {"=======\n<<<<<<< SourceSafe version\n>>>>>>> Local version\n", false},
        {" <<<<<<< SourceSafe version\n=======\n>>>>>>> Local version\n", false},
        {"<<<<<<< SourceSafe version\n=======\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vss::holdsConflictMarkers(c.text), c.holds) << c.text;
}

namespace {

// Alice and Bob, each with a working folder. Alice's copy of $/f.txt came
// from version 1 by a Get; Bob then checked in version 2.
struct TwoWorkingFolders {
    std::string ini;
    // Two sessions on one database, so what one of them commits has to be picked up by the other.
    std::unique_ptr<vss::Database> alice, bob;
    // The item was taken at version 1 but is not tied to it: content, get and checkout through it
    // use the newest version. atVersion picks an older one.
    vss::Item file;
    std::string aliceCopy;

    // After construction the store is at version 2 with Bob's text, nothing is checked out, and
    // Alice's copy still holds version 1. Tests start from there by editing her copy.
    TwoWorkingFolders(const std::string& name, const std::string& fileName, const std::string& first,
                      const std::string& bobsEdit, const std::string& keywordMasks = "")
        : ini(newDatabase(name))
    {
        // Set before the log-ons, so both sessions open with the masks in place.
        if (!keywordMasks.empty())
            vss::Database(ini).setIniOption("KEYWORD_MASKS", keywordMasks);
        alice = logOn(ini, "Alice", "secret");
        bob = logOn(ini, "Bob", "secret");
        // The false argument stores the content as text, which is what makes it open to merging
        // and keywords.
        file = alice->addFileContent(alice->item("$/", false), fileName, vss::Bytes(first.begin(), first.end()),
                                     false, "");
        aliceCopy = (qvntest::makeDir(name + "-alice") / fileName).string();
        // This Get is what records version 1 as the origin of Alice's copy; the later merges take
        // their base from that record.
        alice->get(file, aliceCopy, 0);
        const std::string bobCopy = (qvntest::makeDir(name + "-bob") / fileName).string();
        bob->checkout(file, "", bobCopy, 0);
        writeText(bobCopy, bobsEdit);
        bob->checkin(file, "", bobCopy, 0);
        // What the copy came from is kept in the store, not in the session.
        alice = logOn(ini, "Alice", "secret");
    }

    std::string stored() const
    {
        // Reads the newest version as it lies in the store, with keywords collapsed, unlike the
        // expanded text in a working copy.
        const vss::Bytes bytes = alice->content(file);
        return std::string(bytes.begin(), bytes.end());
    }
};

// The extension is replaced, not appended: "f.txt" has its backup in "f.org". This is the name
// used while the database sets no extension of its own.
std::string backupOf(const std::string& local) { return fs::path(local).replace_extension(".org").string(); }

} // namespace

// A writeable copy that is not checked out merges from the version it came
// from, never from the version being fetched.
TEST(VssMerge, GetAndCheckOutMergeFromTheVersionTheCopyCameFrom)
{
    // CheckOutAndIn checks in again only after a clean merge; with a conflict it stops at the
    // check-out.
    enum class Op { Get, CheckOutAndIn };
    struct Case {
        const char* what;
        Op op;
        // In order: Alice's edit of version 1, Bob's version 2, her copy after the operation, and
        // the newest stored text at the end.
        std::string alices, bobs, after, storedAfter;
        bool conflicts;
    } cases[] = {
        {"get, clean", Op::Get, "a\nb\nC\n", "A\nb\nc\n", "A\nb\nC\n", "A\nb\nc\n", false},
        {"check out and in, clean", Op::CheckOutAndIn, "a\nb\nC\n", "A\nb\nc\n", "A\nb\nC\n", "A\nb\nC\n", false},
        {"get, conflict", Op::Get, "a\nL\nc\n", "a\nS\nc\n",
         "a\n<<<<<<< SourceSafe version\nS\n======= \nL\n>>>>>>> Local version\nc\n", "a\nS\nc\n", true},
        {"check out, conflict", Op::CheckOutAndIn, "a\nL\nc\n", "a\nS\nc\n",
         "a\n<<<<<<< SourceSafe version\nS\n======= \nL\n>>>>>>> Local version\nc\n", "a\nS\nc\n", true},
    };
    // Numbers the databases so that each case works in folders of its own.
    int n = 0;
    for (const auto& c : cases) {
        TwoWorkingFolders w("merge-base" + std::to_string(n++), "f.txt", "a\nb\nc\n", c.bobs);
        writeText(w.aliceCopy, c.alices);
        if (c.op == Op::Get) {
            // For the first case the base is "a b c", Bob has "A b c" and Alice "a b C", giving "A
            // b C". Were version 2 taken as the base, her old "a" would count as her own edit and
            // undo Bob's change.
            w.alice->get(w.file, w.aliceCopy, VSSFLAG_REPMERGE);
            // The merge keeps Alice's changes: nothing may overwrite them unasked.
            EXPECT_TRUE(vsstest::writeable(w.aliceCopy)) << c.what;
            // Without a replace flag a writeable copy is refused rather than overwritten.
            EXPECT_EQ(codeOf([&] { w.alice->get(w.file, w.aliceCopy, 0); }), VSS_E_WRITEABLE) << c.what;
        } else {
            w.alice->checkout(w.file, "", w.aliceCopy, VSSFLAG_REPMERGE);
            EXPECT_EQ(w.alice->checkoutState(w.file), VSSFILE_CHECKEDOUT_ME) << c.what;
        }
        EXPECT_EQ(readFile(w.aliceCopy), c.after) << c.what;
        // A backup appears exactly when there is a conflict, and then holds her text from before
        // the markers went in.
        EXPECT_EQ(fs::exists(backupOf(w.aliceCopy)), c.conflicts) << c.what;
        if (c.conflicts) {
            EXPECT_EQ(readFile(backupOf(w.aliceCopy)), c.alices) << c.what;
        }
        if (c.op == Op::CheckOutAndIn && !c.conflicts)
            w.alice->checkin(w.file, "", w.aliceCopy, 0);
        // A Get and a conflicting check-out leave Bob's text as the newest version; the clean
        // check-out and check-in stores the merged text.
        EXPECT_EQ(w.stored(), c.storedAfter) << c.what;
    }
}

TEST(VssMerge, WithoutAKnownBaseTheCopyIsLeftAloneAndNothingRecorded)
{
    TwoWorkingFolders w("merge-nobase", "f.txt", "a\nb\nc\n", "A\nb\nc\n");
    // A copy the stand-in never wrote there, and one it wrote for another file.
    const std::string own = (qvntest::makeDir("merge-nobase-own") / "f.txt").string();
    writeText(own, "mine\n");
    const vss::Item other = w.alice->addFileContent(w.alice->item("$/", false), "g.txt", vss::Bytes{'g', '\n'}, false, "");
    const std::string foreign = (qvntest::makeDir("merge-nobase-foreign") / "f.txt").string();
    // This copy has a recorded origin, but it is g.txt's. Using it as the base for f.txt would
    // merge unrelated texts, so it counts as no base at all.
    w.alice->get(other, foreign, 0);
    writeText(foreign, "g and mine\n");
    for (const std::string& local : {own, foreign}) {
        const std::string before = readFile(local);
        // With no base to merge from, the request to merge falls back to the refusal given for a
        // writeable copy.
        EXPECT_EQ(codeOf([&] { w.alice->get(w.file, local, VSSFLAG_REPMERGE); }), VSS_E_WRITEABLE) << local;
        EXPECT_EQ(codeOf([&] { w.alice->checkout(w.file, "", local, VSSFLAG_REPMERGE); }), VSS_E_WRITEABLE) << local;
        // A refused check-out must leave no check-out record behind, or the file would be locked
        // for work that never began.
        EXPECT_EQ(w.alice->checkoutState(w.file), VSSFILE_NOTCHECKEDOUT) << local;
        EXPECT_EQ(readFile(local), before) << local;
        EXPECT_FALSE(fs::exists(backupOf(local))) << local;
    }
}

// Expanded keyword values differ between any two versions; they must not
// make an edit next to them conflict.
TEST(VssMerge, KeywordsAreMergedCollapsedAndExpandedAtTheNewVersion)
{
    // The lines x, y and z keep Alice's edit of line1 apart from Bob's edit of line2, so only the
    // Revision line right above line1 could cause a conflict.
    const std::string first = "$Revision: $\nline1\nx\ny\nz\nline2\n";
    const std::string bobs = "$Revision: 1 $\nline1\nx\ny\nz\nline2 bob\n";
    {
        TwoWorkingFolders w("merge-keywords-in", "u.pas", first, bobs, "*.pas");
        // Checks out version 1 although version 2 exists, so the check-in below has to merge Bob's
        // change in.
        w.alice->checkout(w.alice->atVersion(w.file, 1), "", w.aliceCopy, VSSFLAG_REPREPLACE);
        writeText(w.aliceCopy, "$Revision: 1 $\nline1 alice\nx\ny\nz\nline2\n");
        // A clean merge is stored straight away as version 3; Merged tells the caller that the
        // result is more than the text handed in.
        EXPECT_EQ(w.alice->checkin(w.file, "", w.aliceCopy, 0), vss::CheckinResult::Merged);
        // The copy is rewritten with both edits and with the number of the version just made,
        // while the store below keeps the bare keyword.
        EXPECT_EQ(readFile(w.aliceCopy), "$Revision: 3 $\nline1 alice\nx\ny\nz\nline2 bob\n");
        EXPECT_EQ(w.stored(), "$Revision: $\nline1 alice\nx\ny\nz\nline2 bob\n");
    }
    TwoWorkingFolders w("merge-keywords-get", "u.pas", first, bobs, "*.pas");
    writeText(w.aliceCopy, "$Revision: 1 $\nline1 alice\nx\ny\nz\nline2\n");
    // The copy says revision 1 and the fetched version is 2. With both collapsed before merging,
    // that line is equal on all sides, and it is expanded afterwards with the fetched version's
    // number.
    w.alice->get(w.file, w.aliceCopy, VSSFLAG_REPMERGE);
    EXPECT_EQ(readFile(w.aliceCopy), "$Revision: 2 $\nline1 alice\nx\ny\nz\nline2 bob\n");
    EXPECT_FALSE(fs::exists(backupOf(w.aliceCopy)));
}

namespace {

// Alice checks in her "a\nL\nc\n", made from version 1, against Bob's
// "a\nS\nc\n": her copy gets the markers, her text goes to the backup.
const std::string AlicesText = "a\nL\nc\n";
const std::string Markers = "a\n<<<<<<< SourceSafe version\nS\n======= \nL\n>>>>>>> Local version\nc\n";

// Leaves the file at version 2 and still checked out to Alice, with version 2 now the base of her
// check-out, so that her next check-in does not merge again. It returns void because gtest's
// ASSERT macros leave a function by a plain return.
void conflictingCheckin(TwoWorkingFolders& w)
{
    w.alice->checkout(w.alice->atVersion(w.file, 1), "", w.aliceCopy, VSSFLAG_REPREPLACE);
    writeText(w.aliceCopy, AlicesText);
    ASSERT_EQ(w.alice->checkin(w.file, "", w.aliceCopy, 0), vss::CheckinResult::Conflicts);
    ASSERT_EQ(readFile(w.aliceCopy), Markers);
}

} // namespace

TEST(VssConflictBackup, GoesAfterTheNextCheckInOnlyWhileItHoldsWhatWasSaved)
{
    // meanwhile stands for what the user does to the backup between the conflict and the next
    // check-in; removed says whether that check-in is expected to delete it.
    struct Case {
        const char* what;
        std::function<void(const std::string& backup)> meanwhile;
        bool removed;
    } cases[] = {
        {"as saved", [](const std::string&) {}, true},
        {"changed by the user", [](const std::string& backup) { writeText(backup, "kept on purpose\n"); }, false},
        {"removed by the user", [](const std::string& backup) { fs::remove(backup); }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        TwoWorkingFolders w("backup-served" + std::to_string(n++), "f.txt", "a\nb\nc\n", "a\nS\nc\n");
        conflictingCheckin(w);
        const std::string backup = backupOf(w.aliceCopy);
        // Taken before meanwhile runs and compared further down, to show that the backup did start
        // out with Alice's text.
        const std::string before = fs::exists(backup) ? readFile(backup) : "";
        c.meanwhile(backup);
        // An empty string stands for "no file". For the backup the user removed, the later
        // comparison thus also checks that it does not come back.
        const std::string expected = fs::exists(backup) ? readFile(backup) : "";
        writeText(w.aliceCopy, "a\nSL\nc\n");
        // The result is CheckedIn and not Merged, because the conflict already moved the base to
        // version 2. This check-in is also the point at which the backup has served its purpose.
        EXPECT_EQ(w.alice->checkin(w.file, "", w.aliceCopy, 0), vss::CheckinResult::CheckedIn) << c.what;
        EXPECT_EQ(before, AlicesText) << c.what;
        if (c.removed) {
            EXPECT_FALSE(fs::exists(backup)) << c.what;
        } else {
            EXPECT_EQ(fs::exists(backup) ? readFile(backup) : "", expected) << c.what;
        }
    }

    // A file of the same name that no conflict wrote is never touched.
    TwoWorkingFolders w("backup-own", "f.txt", "a\nb\nc\n", "a\nS\nc\n");
    // This check-out takes the newest version, so there is no merge and no conflict, and hence no
    // record of a backup. The file with the backup's name is purely the user's.
    w.alice->checkout(w.file, "", w.aliceCopy, VSSFLAG_REPREPLACE);
    writeText(backupOf(w.aliceCopy), "a\nS\nc\n");
    writeText(w.aliceCopy, "changed\n");
    w.alice->checkin(w.file, "", w.aliceCopy, 0);
    EXPECT_EQ(readFile(backupOf(w.aliceCopy)), "a\nS\nc\n");
}

TEST(VssConflictBackup, ExtensionIsADatabaseOption)
{
    TwoWorkingFolders w("backup-ext", "f.txt", "a\nb\nc\n", "a\nS\nc\n");
    vss::Database admin(w.ini);
    // The extension may only change the end of a file name. Empty or blank values, a lone dot,
    // separators of either kind and control characters are refused when the option is set, before
    // any conflict needs it.
    for (const std::string bad : {"", " ", ".", "a/b", "..\\x", "/tmp/x", "b\tk"})
        EXPECT_EQ(codeOf([&] { admin.setIniOption("Merge_Backup_Extension", bad); }), VSS_E_INVALIDARG) << bad;
    admin.setIniOption("Merge_Backup_Extension", "bak");
    // The dot may be left out when setting the option; it is there when the option is read.
    EXPECT_EQ(admin.ini().mergeBackupExtension(), ".bak");
    w.alice = logOn(w.ini, "Alice", "secret");
    conflictingCheckin(w);
    EXPECT_EQ(readFile(fs::path(w.aliceCopy).replace_extension(".bak").string()), AlicesText);
    EXPECT_FALSE(fs::exists(backupOf(w.aliceCopy)));

    // A backup named as the file itself would overwrite the user's text: refused, nothing changes.
    TwoWorkingFolders same("backup-ext-same", "notes.BAK", "a\nb\nc\n", "a\nS\nc\n");
    vss::Database(same.ini).setIniOption("Merge_Backup_Extension", ".bak");
    same.alice = logOn(same.ini, "Alice", "secret");
    same.alice->checkout(same.alice->atVersion(same.file, 1), "", same.aliceCopy, VSSFLAG_REPREPLACE);
    writeText(same.aliceCopy, AlicesText);
    // The extension is valid in itself and clashes only with this file's name, so the error comes
    // at the check-in and not when the option is set.
    EXPECT_EQ(codeOf([&] { same.alice->checkin(same.file, "", same.aliceCopy, 0); }), VSS_E_INVALIDARG);
    EXPECT_EQ(readFile(same.aliceCopy), AlicesText);
    // The check-out still has version 1 as its base. A conflict that had been carried through
    // would have moved it to version 2.
    EXPECT_EQ(same.alice->checkouts(same.file).at(0).version, 1);
}

TEST(VssConflictMarkers, CheckInRefusesThemUnlessForced)
{
    TwoWorkingFolders w("markers", "f.txt", "a\nb\nc\n", "a\nS\nc\n");
    conflictingCheckin(w);
    // The copy still holds the markers from the conflict. The refusal makes no version and keeps
    // the check-out, so Alice can settle the text and try again.
    EXPECT_EQ(codeOf([&] { w.alice->checkin(w.file, "", w.aliceCopy, 0); }), VSS_E_CONFLICT_MARKERS);
    EXPECT_EQ(w.alice->versionNumber(w.file), 2);
    EXPECT_EQ(w.alice->checkoutState(w.file), VSSFILE_CHECKEDOUT_ME);
    // The last argument forces the check-in, and the marker lines are then stored like any other
    // text.
    EXPECT_EQ(w.alice->checkin(w.file, "", w.aliceCopy, 0, true), vss::CheckinResult::CheckedIn);
    EXPECT_EQ(w.stored(), Markers);

    // Marker lines out of order, not at a line start, or in a binary file are not a conflict.
    const vss::Item root = w.alice->item("$/", false);
    const std::string work = qvntest::makeDir("markers-other").string();
    // The third entry begins with a NUL byte, built with a count because a bare literal would end
    // there.
    const std::vector<std::pair<std::string, std::string>> fine{
        {"order.txt", ">>>>>>> Local version\n=======\n<<<<<<< SourceSafe version\n"},
        {"inline.txt", "x <<<<<<< SourceSafe version\n=======\n>>>>>>> Local version\n"},
        {"data.bin", std::string(1, '\0') + "<<<<<<< SourceSafe version\n=======\n>>>>>>> Local version\n"},
    };
    for (const auto& [name, text] : fine) {
        const std::string local = work + "/" + name;
        writeText(local, "first\n");
        // KEEPYES adds the file and leaves it checked out, so the check-in below needs no
        // check-out of its own.
        const vss::Item file = w.alice->addFile(root, local, "", VSSFLAG_KEEPYES);
        writeText(local, text);
        EXPECT_EQ(w.alice->checkin(file, "", local, 0), vss::CheckinResult::CheckedIn) << name;
    }
}

// A kill after the conflict's files were written but before its commit
// leaves markers in the copy while the store keeps the old base.
TEST(VssConflictBackup, AnInterruptedConflictNeverReplacesTheSavedCopy)
{
    TwoWorkingFolders w("backup-killed", "f.txt", "a\nb\nc\n", "a\nS\nc\n");
    conflictingCheckin(w);
    {
        // Edits the store directly to bring back its state from before the conflict's commit: the
        // base is version 1 again and no backup is on record, while the files on disk stay as the
        // conflict left them.
        sqlite::Database store(w.alice->dataFolder() + "/srcsafe.db");
        store.exec("UPDATE checkouts SET version = 1");
        store.exec("UPDATE localcopies SET version = 1, backup = '', backup_hash = ''");
    }
    w.alice = logOn(w.ini, "Alice", "secret");
    // The markers in the copy are noticed before another merge is tried, so the copy is not merged
    // on top of its own markers.
    EXPECT_EQ(codeOf([&] { w.alice->checkin(w.file, "", w.aliceCopy, 0); }), VSS_E_CONFLICT_MARKERS);
    EXPECT_EQ(readFile(backupOf(w.aliceCopy)), AlicesText);
    // Forcing passes the marker check, but the base is version 1 again and the store is at 2, so
    // the merge runs and conflicts once more. The copy now holds markers; saving it over the
    // backup would lose Alice's only intact text, so the backup stays.
    EXPECT_EQ(w.alice->checkin(w.file, "", w.aliceCopy, 0, true), vss::CheckinResult::Conflicts);
    EXPECT_EQ(readFile(backupOf(w.aliceCopy)), AlicesText);
    EXPECT_EQ(w.alice->versionNumber(w.file), 2);
}

// One rule for text: line-end style and a missing final line end are no
// difference; binary files compare bytes.
TEST(VssDifferent, LineEndsAreNoDifferenceInTextFiles)
{
    const std::string ini = newDatabase("different");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    const std::string stored = "a\nb\n";
    const vss::Item text = db->addFileContent(root, "t.txt", vss::Bytes(stored.begin(), stored.end()), false, "");
    // The length of 3 keeps the NUL and the line feed after it in the string.
    const std::string binaryData("x\0\n", 3);
    const vss::Item binary = db->addFileContent(root, "b.bin", vss::Bytes(binaryData.begin(), binaryData.end()), true, "");
    // The item is held by reference, so the items above have to outlive the table.
    struct Case {
        const vss::Item& file;
        std::string local;
        bool different;
    } cases[] = {
        {text, "a\nb\n", false},       {text, "a\r\nb\r\n", false}, {text, "a\nb", false},
        {text, "a\r\nb", false},        {text, "a\nb\n\n", true},    {text, "a\nB\n", true},
        {text, "a\rb\n", true},         {binary, binaryData, false},
        {binary, std::string("x\0\r\n", 4), true},
    };
    const std::string local = qvntest::makeDir("different-work").string() + "/copy";
    for (const auto& c : cases) {
        writeText(local, c.local);
        EXPECT_EQ(db->isDifferent(c.file, local), c.different) << c.file.name << ": " << c.local;
    }

    // Check In's unchanged test is the same rule.
    const std::string copy = qvntest::makeDir("different-work").string() + "/t.txt";
    db->checkout(text, "", copy, 0);
    writeText(copy, "a\r\nb");
    // With UPDUNCH an unchanged file is not stored again; the check-out just ends, so the version
    // stays at 1.
    EXPECT_EQ(db->checkin(text, "", copy, VSSFLAG_UPDUNCH), vss::CheckinResult::Unchanged);
    EXPECT_EQ(db->versionNumber(text), 1);
    EXPECT_EQ(db->checkoutState(text), VSSFILE_NOTCHECKEDOUT);
    db->checkout(text, "", copy, 0);
    // Line ends differ here too, but the changed letter makes it a real edit and thus version 2.
    writeText(copy, "a\r\nB");
    EXPECT_EQ(db->checkin(text, "", copy, VSSFLAG_UPDUNCH), vss::CheckinResult::CheckedIn);
    EXPECT_EQ(db->versionNumber(text), 2);
}

TEST(VssBinary, StoredAndFetchedByteForByteWithoutKeywords)
{
    const std::string ini = newDatabase("binary");
    // The mask covers each of the files below, so it is their content that keeps the keywords from
    // being expanded, not the mask.
    vss::Database(ini).setIniOption("KEYWORD_MASKS", "*.*");
    auto db = logOn(ini);
    // The length of 27 is 10 for the Author keyword, 5 for the bytes between and 12 for the
    // Revision keyword. Without it the string would stop at the NUL.
    std::string data("$Author: $\0\x01\xff\r\n$Revision: $", 27);
    const std::string local = (qvntest::makeDir("binary-work") / "blob.bin").string();
    writeText(local, data);
    const vss::Item file = db->addFile(db->item("$/", false), local, "", VSSFLAG_USERROYES);
    // The item is read again from the store to see the type that adding the file gave it.
    EXPECT_TRUE(db->refresh(file).binary);
    const std::string got = (qvntest::makeDir("binary-get") / "blob.bin").string();
    db->get(file, got, VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(got), data);
    EXPECT_FALSE(db->isDifferent(file, got));

    // NUL bytes in a file kept as text are left alone too.
    const vss::Item text = db->addFileContent(db->item("$/", false), "text.pas", vss::Bytes(data.begin(), data.end()),
                                              false, "");
    const std::string gotText = (qvntest::makeDir("binary-get") / "text.pas").string();
    db->get(text, gotText, VSSFLAG_REPREPLACE);
    // The file was added as text and its name matches the mask, yet the Author and Revision
    // keywords come back unexpanded and the CRLF unchanged.
    EXPECT_EQ(readFile(gotText), data);
}

TEST(VssProjectGet, NeverWritesOutsideItsTarget)
{
    const std::string ini = newDatabase("escape");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    const vss::Item sub = db->newProject(root, "Sub", "");
    db->addFileContent(root, "a.txt", vss::Bytes{'A'}, false, "");
    db->addFileContent(sub, "b.txt", vss::Bytes{'B'}, false, "");

    const fs::path outside = qvntest::makeDir("escape-outside");
    writeText((outside / "victim.txt").string(), "keep");
    const fs::path target = qvntest::makeDir("escape-target");
    // The target has a link at the very name the Get is about to write. Writing through it would
    // change the file outside, so the link itself has to be replaced by a regular file.
    fs::create_symlink(outside / "victim.txt", target / "a.txt");
    db->get(root, target.string(), VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile((outside / "victim.txt").string()), "keep");
    EXPECT_FALSE(fs::is_symlink(target / "a.txt"));
    EXPECT_EQ(readFile((target / "a.txt").string()), "A");

    // Here the link stands for a whole project folder. The Get fails instead of following it, and
    // RECURSYES is needed for it to reach Sub at all.
    fs::create_symlink(outside, target / "Sub");
    EXPECT_EQ(codeOf([&] { db->get(root, target.string(), VSSFLAG_REPREPLACE | VSSFLAG_RECURSYES); }), VSS_E_FILE);
    EXPECT_FALSE(fs::exists(outside / "b.txt"));
}

TEST(VssConcurrency, TwoProcessesRaceForOneExclusiveCheckout)
{
    const std::string ini = newDatabase("race-checkout");
    {
        // The block closes this session before the forks, because SQLite connections must not be
        // carried into a child process.
        auto db = logOn(ini);
        db->addFileContent(db->item("$/", false), "a.txt", vss::Bytes{'x'}, false, "");
    }
    // The pipe is the starting gate: both children block in read until the parent writes.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* user : {"Alice", "Bob"}) {
        children.push_back(spawn([&, user] {
            // Log-on comes before the gate, since hashing the password takes time and would
            // otherwise spread the two check-outs apart.
            auto db = logOn(ini, user, "secret");
            char c;
            if (::read(go[0], &c, 1) != 1)
                return 4;
            const std::string local = qvntest::makeDir(std::string("race-") + user).string() + "/a.txt";
            try {
                db->checkout(db->item("$/a.txt", false), "", local, VSSFLAG_CHKEXCLUSIVEYES);
                return 0;
            } catch (const VSSError& e) {
                // 0 is the winner, 1 the expected refusal and 2 any other SourceSafe error, so a
                // lost race is told apart from a real failure.
                return e.Code() == VSS_E_CHECKED_OUT ? 1 : 2;
            }
        }));
    }
    // Each child reads one byte, so two bytes let both go at once.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    std::vector<int> codes;
    for (pid_t pid : children)
        codes.push_back(waitFor(pid));
    // Which process wins is left open; sorted, the codes must be one 0 and one 1.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    auto db = logOn(ini);
    EXPECT_EQ(db->checkouts(db->item("$/a.txt", false)).size(), 1u);
}

TEST(VssConcurrency, RacingCheckinsOfDifferentFilesBothLand)
{
    const std::string ini = newDatabase("race-checkin");
    const std::vector<std::string> users{"Alice", "Bob"};
    for (const auto& user : users) {
        auto db = logOn(ini, user, "secret");
        const std::string local = qvntest::makeDir("race-in-" + user).string() + "/" + user + ".txt";
        writeText(local, "one\n");
        // KEEPYES leaves the file checked out with this path on record. The file is then edited,
        // so each user has a change waiting.
        db->addFile(db->item("$/", false), local, "", VSSFLAG_KEEPYES);
        writeText(local, "two\n");
    }
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const auto& user : users) {
        children.push_back(spawn([&, user] {
            auto db = logOn(ini, user, "secret");
            char c;
            if (::read(go[0], &c, 1) != 1)
                return 4;
            // With an empty local name the check-in takes the copy recorded with the check-out,
            // which the parent process made.
            db->checkin(db->item("$/" + user + ".txt", false), "", "", 0);
            return 0;
        }));
    }
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    // Unlike the race for one file, both must succeed: a process that finds the store busy has to
    // wait its turn, not fail.
    for (pid_t pid : children)
        EXPECT_EQ(waitFor(pid), 0);
    auto db = logOn(ini);
    for (const auto& user : users) {
        const vss::Item file = db->item("$/" + user + ".txt", false);
        EXPECT_EQ(db->versionNumber(file), 2) << user;
        EXPECT_EQ(db->checkoutState(file), VSSFILE_NOTCHECKEDOUT) << user;
        const vss::Bytes two{'t', 'w', 'o', '\n'};
        EXPECT_EQ(db->content(file), two) << user;
    }
}

// One user checking in the same check-out from two processes at once, each
// from its own copy: exactly one check-in lands, the other is told.
TEST(VssConcurrency, TwoProcessesCheckingInOneCheckoutOneWins)
{
    const std::string ini = newDatabase("race-one-checkout");
    {
        auto db = logOn(ini, "Alice", "secret");
        db->addFileContent(db->item("$/", false), "a.txt", vss::Bytes{'0', '\n'}, false, "");
    }
    const std::string work = qvntest::makeDir("race-one-checkout-work").string();
    // The outcome depends on timing, so the race is run several times on the same file.
    for (int round = 1; round <= 5; ++round) {
        {
            auto db = logOn(ini, "Alice", "secret");
            // The copy from the round before may still lie there, so the check-out is told to
            // replace it.
            db->checkout(db->item("$/a.txt", false), "", work + "/a.txt", VSSFLAG_REPREPLACE);
        }
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (const char* side : {"first", "second"}) {
            const std::string copy = work + "/" + side + ".txt";
            writeText(copy, std::string(side) + " " + std::to_string(round) + "\n");
            children.push_back(spawn([&, copy] {
                auto db = logOn(ini, "Alice", "secret");
                // The item is looked up before the gate, so both processes hold the same view of
                // the file when they start the check-in.
                const vss::Item file = db->item("$/a.txt", false);
                char c;
                if (::read(go[0], &c, 1) != 1)
                    return 4;
                try {
                    db->checkin(file, "", copy, 0);
                    return 0;
                } catch (const VSSError& e) {
                    // The loser finds that the winner's check-in has already ended the check-out.
                    // Any other error counts as a failure.
                    return e.Code() == VSS_E_NOT_CHECKED_OUT ? 1 : 2;
                }
            }));
        }
        ASSERT_EQ(::write(go[1], "gg", 2), 2);
        ::close(go[0]);
        ::close(go[1]);
        std::vector<int> codes;
        for (pid_t pid : children)
            codes.push_back(waitFor(pid));
        // Compared as multisets and not sorted in place, because codes[0] must still belong to
        // "first" when the winner is worked out below.
        ASSERT_EQ((std::multiset<int>(codes.begin(), codes.end())), (std::multiset<int>{0, 1})) << "round " << round;
        auto db = logOn(ini, "Alice", "secret");
        const vss::Item file = db->item("$/a.txt", false);
        // Adding the file made version 1 and each round adds exactly one: round 1 ends at version
        // 2, round 5 at 6.
        EXPECT_EQ(db->versionNumber(file), round + 1);
        const std::string winner = std::string(codes[0] == 0 ? "first" : "second") + " " + std::to_string(round) + "\n";
        // The stored text has to be the winner's own, so a success reported to one process with
        // the other's text stored would be caught.
        EXPECT_EQ(db->content(file), vss::Bytes(winner.begin(), winner.end())) << "round " << round;
        EXPECT_EQ(db->checkoutState(file), VSSFILE_NOTCHECKEDOUT);
    }
}

TEST(VssConcurrency, AProcessKilledMidOperationLeavesEveryFileDoneOrUntouched)
{
    const std::string ini = newDatabase("killed");
    const fs::path work = qvntest::makeDir("killed-work");
    constexpr int Files = 40;
    {
        auto db = logOn(ini);
        const vss::Item root = db->item("$/", false);
        for (int i = 0; i < Files; ++i) {
            const std::string local = (work / ("f" + std::to_string(i) + ".txt")).string();
            writeText(local, "old\n");
            // All files end up checked out with a changed copy, so the child has a long run of
            // check-ins during which it can be killed.
            db->addFile(root, local, "", VSSFLAG_KEEPYES);
            writeText(local, "new " + std::to_string(i) + "\n");
        }
    }
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = spawn([&] {
        auto db = logOn(ini);
        for (int i = 0; i < Files; ++i) {
            db->checkin(db->item("$/f" + std::to_string(i) + ".txt", false), "", "", 0);
            // The child reports after its third check-in (f0, f1 and f2) and goes on working, so
            // the kill falls somewhere later in the run.
            if (i == 2 && ::write(progress[1], "p", 1) != 1)
                return 4;
        }
        return 0;
    });
    char c;
    ASSERT_EQ(::read(progress[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    // Waits until the process is really gone, and its locks with it, before the store is opened
    // again. The result is ignored, since a killed child has no exit code.
    waitFor(child);

    auto db = logOn(ini);
    int done = 0;
    for (int i = 0; i < Files; ++i) {
        const vss::Item file = db->item("$/f" + std::to_string(i) + ".txt", false);
        // Version, content and check-out change together: a file is either at version 2 and free,
        // or at version 1 and still checked out. A mix would mean a check-in was half committed.
        const int version = db->versionNumber(file);
        const int state = db->checkoutState(file);
        if (version == 2) {
            // The child works in ascending order, so the count is also the index of the first file
            // left over, and the last loop resumes there.
            ++done;
            EXPECT_EQ(state, VSSFILE_NOTCHECKEDOUT) << i;
            const std::string text = "new " + std::to_string(i) + "\n";
            EXPECT_EQ(db->content(file), vss::Bytes(text.begin(), text.end())) << i;
        } else {
            EXPECT_EQ(version, 1) << i;
            EXPECT_EQ(state, VSSFILE_CHECKEDOUT_ME) << i;
        }
    }
    // The three check-ins before the signal were finished. How many more got through depends on
    // timing, and it may be all 40.
    EXPECT_GE(done, 3);
    sqlite::Database store(db->dataFolder() + "/srcsafe.db");
    // SQLite answers with the single row "ok" when it finds the database file sound.
    auto check = store.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    // The survivors can still be worked on.
    for (int i = done; i < Files; ++i)
        db->checkin(db->item("$/f" + std::to_string(i) + ".txt", false), "", "", 0);
}

// What a killed run leaves, and what a re-run of Get makes of it.
TEST(VssAfterAKill, GetRemovesLeftoversAndSettlesCopiesWithoutAsking)
{
    TwoWorkingFolders w("after-kill", "f.txt", "a\n", "b\n");
    const fs::path folder = fs::path(w.aliceCopy).parent_path();
    const vss::Item root = w.alice->item("$/", false);
    const vss::Item g = w.alice->addFileContent(root, "g.txt", vss::Bytes{'g', '\n'}, false, "");

    // Temporary files of writers that died go; one a live writer holds, and files no Get writes, stay.
    for (const char* name : {"f.txt.qvn123456.tmp", "g.txt.qvn7.tmp", "g.txt.qvn99.tmp", "notes.qvn12.tmp",
                             "f.txt.qvnX.tmp", "f.txt.qvn.tmp"})
        writeText((folder / name).string(), "partial");
    // A writer marks its temporary file as in use by a flock. Such a lock belongs to the open file
    // and not to the process, so it also holds against the Get that runs in this same process.
    const int held = ::open((folder / "g.txt.qvn99.tmp").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    w.alice->get(w.file, w.aliceCopy, VSSFLAG_REPREPLACE);
    EXPECT_FALSE(fs::exists(folder / "f.txt.qvn123456.tmp"));
    EXPECT_TRUE(fs::exists(folder / "g.txt.qvn7.tmp")); // a single file's Get tidies only its own
    // A Get of the project covers f.txt and g.txt, so this time g.txt's leftover goes. It also
    // fetches g.txt at version 1 as a read-only copy.
    w.alice->get(root, folder.string(), VSSFLAG_REPREPLACE);
    EXPECT_FALSE(fs::exists(folder / "g.txt.qvn7.tmp"));
    for (const char* name : {"g.txt.qvn99.tmp", "notes.qvn12.tmp", "f.txt.qvnX.tmp", "f.txt.qvn.tmp"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    ::close(held);

    // Checked out here while the copy is still the old read-only one: Get writes the copy, writeable.
    const std::string gCopy = (folder / "g.txt").string();
    const std::string bobsG = qvntest::makeDir("after-kill-bob").string() + "/g.txt";
    w.bob->checkout(g, "", bobsG, 0);
    writeText(bobsG, "g2\n");
    w.bob->checkin(g, "", bobsG, 0);
    // GETNO records the check-out of version 1 without touching the copy, which is the state a
    // kill leaves when it strikes between commit and file write.
    w.alice->checkout(w.alice->atVersion(g, 1), "", gCopy, VSSFLAG_GETNO);
    ASSERT_FALSE(vsstest::writeable(gCopy));
    // Bob's version 2 is fetched without a question because the copy is read-only and so holds no
    // edits. It comes out writeable, because the file is checked out here.
    w.alice->get(g, gCopy, 0);
    EXPECT_EQ(readFile(gCopy), "g2\n");
    EXPECT_TRUE(vsstest::writeable(gCopy));
    // The copy now comes from version 2: the base of its check-in.
    EXPECT_EQ(w.alice->checkouts(g).at(0).version, 2);

    // Checked in, but the copy is still writeable: equal to the version, only its attribute changes.
    writeText(gCopy, "g3\n");
    w.alice->checkin(g, "", gCopy, 0);
    // The check-in left the copy read-only; adding the write permission imitates a kill that
    // struck before that last step.
    fs::permissions(gCopy, fs::perms::owner_write, fs::perm_options::add);
    struct stat before {};
    ::stat(gCopy.c_str(), &before);
    // REPASK would have to ask about a writeable copy with changes. This one equals the version,
    // so nothing is at stake and no error comes.
    EXPECT_NO_THROW(w.alice->get(g, gCopy, VSSFLAG_REPASK));
    struct stat after {};
    ::stat(gCopy.c_str(), &after);
    // The same inode means the file was not replaced by a new one; only its permissions were
    // changed.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(vsstest::writeable(gCopy));
    // Equal but for its line ends: no question either, and told to keep it, it is kept.
    writeText(gCopy, "g3\r\n");
    // REPSKIP leaves a writeable copy alone even though it differs in line ends only, so the CRLF
    // is still there afterwards.
    w.alice->get(g, gCopy, VSSFLAG_REPSKIP);
    EXPECT_EQ(readFile(gCopy), "g3\r\n");
    EXPECT_NO_THROW(w.alice->get(g, gCopy, VSSFLAG_REPASK));
    EXPECT_FALSE(vsstest::writeable(gCopy));
}

// A kill while a check-in wrote its copy leaves a temporary beside it; the next
// check-in of that copy removes it, and only its own.
TEST(VssAfterAKill, CheckInRemovesTheLeftoverOfItsCopy)
{
    TwoWorkingFolders w("after-kill-checkin", "f.txt", "a\n", "b\n");
    const fs::path folder = fs::path(w.aliceCopy).parent_path();
    // The second name fits the pattern but belongs to g.txt, whose writer this check-in knows
    // nothing of, so it has to stay.
    for (const char* name : {"f.txt.qvn42.tmp", "g.txt.qvn42.tmp"})
        writeText((folder / name).string(), "partial");
    w.alice->checkout(w.file, "", w.aliceCopy, 0);
    writeText(w.aliceCopy, "c\n");
    w.alice->checkin(w.file, "", w.aliceCopy, 0);
    EXPECT_FALSE(fs::exists(folder / "f.txt.qvn42.tmp"));
    EXPECT_TRUE(fs::exists(folder / "g.txt.qvn42.tmp"));
}

// A database folder renamed (or its data folder, or the store removed) under
// a session: every operation of that session fails naming the store it had
// open, and changes nothing in the moved store or in the working folder; with
// the folder back the session works again.
TEST(VssDatabaseGone, OperationsFailNamingTheStoreAndChangeNothing)
{
    TwoWorkingFolders w("gone", "f.txt", "a\n", "b\n");
    const vss::Item root = w.alice->item("$/", false);
    const vss::Item g = w.alice->addFileContent(root, "g.txt", vss::Bytes{'g', '\n'}, false, "");
    const std::string gCopy = (fs::path(w.aliceCopy).parent_path() / "g.txt").string();
    w.alice->checkout(g, "", gCopy, 0);
    writeText(gCopy, "g2\n");
    const fs::path folder = fs::path(w.ini).parent_path();
    // Taken while the folder is still in place; the errors have to name this original path.
    const std::string store = w.alice->dataFolder() + "/srcsafe.db";
    // Each operation would succeed if the store were there. That makes an error proof of the lost
    // store, and any change they leave behind would show in the checks below.
    const struct {
        const char* name;
        std::function<void()> call;
    } operations[] = {
        {"get", [&] { w.alice->get(w.file, w.aliceCopy, VSSFLAG_REPREPLACE); }},
        {"checkout", [&] { w.alice->checkout(w.file, "", w.aliceCopy, 0); }},
        {"checkin", [&] { w.alice->checkin(g, "", gCopy, 0); }},
        {"undo", [&] { w.alice->undoCheckout(g, gCopy, 0); }},
        {"add", [&] { w.alice->addFileContent(root, "h.txt", vss::Bytes{'h'}, false, ""); }},
    };
    const fs::path moved = folder.string() + "-moved";
    // Alice's session stays open during the rename. Her connection could still reach the file
    // under its new name, so the engine itself has to notice that the path is gone.
    fs::rename(folder, moved);
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        try {
            operation.call();
            // An operation that returns without an error is a failure of its own, which the catch
            // block alone would not report.
            ADD_FAILURE() << "no error";
        } catch (const VSSError& e) {
            EXPECT_EQ(e.Code(), VSS_E_DATABASE);
            EXPECT_EQ(e.Message(), "The SourceSafe database " + store + " is missing");
        }
    }
    // The copies are as they were: version 1 of f.txt, which neither the Get nor the check-out
    // replaced, and Alice's edit of g.txt, which the undo did not discard.
    EXPECT_EQ(readFile(w.aliceCopy), "a\n");
    EXPECT_EQ(readFile(gCopy), "g2\n");
    {
        // Opened under its new place, the moved store shows that the calls did not reach it: g.txt
        // is still at version 1 and checked out, and h.txt was not added.
        const auto there = logOn((moved / "SrcSafe.ini").string(), "Bob", "secret");
        EXPECT_EQ(there->versionNumber(there->item("$/g.txt", false)), 1);
        EXPECT_EQ(there->checkouts(there->item("$/g.txt", false)).size(), 1u);
        EXPECT_FALSE(there->find("$/h.txt", false));
    }
    fs::rename(moved, folder);
    // The same session is used, without another log-on.
    w.alice->checkin(g, "", gCopy, 0);
    EXPECT_EQ(w.alice->versionNumber(g), 2);
}

TEST(VssUsers, AddDeleteAndChangePasswords)
{
    const std::string ini = newDatabase("users");
    vss::Database db(ini);
    EXPECT_EQ(db.users(), (std::vector<std::string>{"Admin", "Alice", "Bob"}));
    // User names are unique without regard to case, so "ALICE" clashes with "Alice".
    EXPECT_EQ(codeOf([&] { db.addUser("ALICE", ""); }), VSS_E_EXISTS);
    EXPECT_EQ(codeOf([&] { db.addUser("a,b", ""); }), VSS_E_BAD_NAME);
    EXPECT_EQ(codeOf([&] { db.addUser("Carol", std::string(32, 'p')); }), VSS_E_PASSWORD_TOO_LONG);
    // Admin cannot be deleted, in whatever letter case the name is given; an unknown user is
    // reported with a different code.
    EXPECT_EQ(codeOf([&] { db.deleteUser("admin"); }), VSS_E_INVALIDARG);
    EXPECT_EQ(codeOf([&] { db.deleteUser("Nobody"); }), VSS_E_NOT_FOUND);
    db.deleteUser("bob");
    // A deleted user gets the ordinary log-on failure, with a password that was right until then.
    EXPECT_EQ(codeOf([&] { logOn(ini, "Bob", "secret"); }), VSS_E_LOGON_FAILED);
    db.setPassword("Admin", "new");
    EXPECT_EQ(codeOf([&] { logOn(ini, "Admin", ""); }), VSS_E_LOGON_FAILED);
    EXPECT_NO_THROW(logOn(ini, "Admin", "new"));
    // Creating a database in a folder that already has one is refused, so an existing store is not
    // overwritten.
    EXPECT_EQ(codeOf([&] { vss::Database::create(fs::path(ini).parent_path().string()); }), VSS_E_EXISTS);
}

TEST(VssProjects, CurrentProjectAndRelativeNames)
{
    const std::string ini = newDatabase("current");
    auto db = logOn(ini, "Alice", "secret");
    const vss::Item sub = db->newProject(db->item("$/", false), "Sub", "");
    db->addFileContent(sub, "f.txt", vss::Bytes{'x'}, false, "");
    EXPECT_EQ(db->currentProject(), "$/");
    // Letter case and a closing slash do not matter; what is kept is the stored spelling "$/Sub".
    db->setCurrentProject("$/sub/");
    EXPECT_EQ(db->currentProject(), "$/Sub");
    // A name without "$/" is looked up below the current project, again without regard to case.
    EXPECT_EQ(db->item("F.TXT", false).spec, "$/Sub/f.txt");
    // Kept per user across sessions.
    EXPECT_EQ(logOn(ini, "Alice", "secret")->currentProject(), "$/Sub");
    // A different user still starts at the root, so Alice's choice did not become a setting of the
    // whole database.
    EXPECT_EQ(logOn(ini)->currentProject(), "$/");
    // The path exists but is a file, and only a project can be the current one.
    EXPECT_EQ(codeOf([&] { db->setCurrentProject("$/Sub/f.txt"); }), VSS_E_INVALIDARG);
}

TEST(VssPins, PinAndUnpinAreHistoryOfTheParent)
{
    const std::string ini = newDatabase("pin");
    auto db = logOn(ini);
    const vss::Item project = db->newProject(db->item("$/", false), "P", "");
    vss::Item file = db->addFileContent(project, "f.txt", vss::Bytes{'1'}, false, "");
    const std::string local = qvntest::makeDir("pin-work").string() + "/f.txt";
    db->checkout(file, "", local, VSSFLAG_GETYES);
    writeText(local, "2");
    db->checkin(file, "", local, 0);

    // Pins the file to version 1 while version 2 is the newest.
    db->pin(db->item("$/P/f.txt", false), 1);
    // An item is a snapshot of its lookup, so it has to be fetched again before it shows the pin.
    file = db->item("$/P/f.txt", false);
    EXPECT_EQ(file.pinnedVersion, 1);
    // For a pinned file, number and content are those of the pinned version, and a check-out is
    // refused because its changes could not become the version shown.
    EXPECT_EQ(db->versionNumber(file), 1);
    EXPECT_EQ(db->expandedContent(file), vss::Bytes{'1'});
    EXPECT_EQ(codeOf([&] { db->checkout(file, "", local, VSSFLAG_GETYES); }), VSS_E_PINNED);
    // Pinning is recorded in the project that holds the file, not in the file's own history. The
    // flag leaves the files' entries out, and the newest entry comes first.
    EXPECT_EQ(db->history(project, VSSFLAG_HISTIGNOREFILES).front().action, "Pinned $/P/f.txt at version 1");

    db->unpin(file);
    file = db->item("$/P/f.txt", false);
    EXPECT_EQ(db->history(project, VSSFLAG_HISTIGNOREFILES).front().action, "Unpinned $/P/f.txt");
    // Unpinning brings version 2 back into view; pinning had only hidden it.
    EXPECT_EQ(db->versionNumber(file), 2);
    EXPECT_NO_THROW(db->checkout(file, "", local, VSSFLAG_GETYES | VSSFLAG_REPREPLACE));
    EXPECT_EQ(codeOf([&] { db->unpin(file); }), VSS_E_INVALIDARG);
}

TEST(VssStore, EqualContentsAreStoredOnce)
{
    const std::string ini = newDatabase("dedup");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    // One repeated letter, so the stored size shows whether the data was compressed as well as
    // shared.
    const std::string big(100000, 'z');
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        db->addFileContent(root, name, vss::Bytes(big.begin(), big.end()), false, "");
    sqlite::Database store(db->dataFolder() + "/srcsafe.db", sqlite::Database::Mode::ReadOnly);
    auto q = store.prepare("SELECT COUNT(*), SUM(LENGTH(data)) FROM blobs");
    ASSERT_TRUE(q.step());
    // Three files of equal content share a single row, and its data takes under 10000 bytes for
    // 100000 characters, so the content is stored compressed.
    EXPECT_EQ(q.integer(0), 1);
    EXPECT_LT(q.int64(1), 10000);
    // Read through the last file added, which shows that sharing and compression give back the
    // full content.
    EXPECT_EQ(db->content(db->item("$/c.txt", false)), vss::Bytes(big.begin(), big.end()));
}

TEST(VssStore, StoresMadeWithoutTheCheckoutIndexGetItOnOpen)
{
    const std::string ini = newDatabase("old-store");
    std::string file;
    {
        auto db = logOn(ini);
        const vss::Item a = db->addFileContent(db->item("$/", false), "a.txt", vss::Bytes{'a'}, false, "");
        // A check-out without a working copy is enough here: it puts a row into the table that the
        // index covers.
        db->checkout(a, "", "", VSSFLAG_GETNO);
        file = db->dataFolder() + "/srcsafe.db";
    }
    // Opens a connection of its own for each question, so it sees what is in the file at that
    // moment.
    const auto hasIndex = [&] {
        sqlite::Database store(file, sqlite::Database::Mode::ReadOnly);
        return store.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'checkouts_item'").step();
    };
    // Dropping the index gives the store the shape of one made without it. The session above is
    // closed by then.
    sqlite::Database(file).exec("DROP INDEX checkouts_item");
    ASSERT_FALSE(hasIndex());
    auto db = logOn(ini);
    EXPECT_TRUE(hasIndex());
    // The check-out made before the index was dropped is still found, so creating the index left
    // the rows intact.
    EXPECT_EQ(db->checkoutState(db->item("$/a.txt", false)), VSSFILE_CHECKEDOUT_ME);
}

TEST(VssStore, DamagedStoresGiveSourceSafeErrors)
{
    const std::string ini = newDatabase("damaged");
    auto db = logOn(ini);
    const std::string file = db->dataFolder() + "/srcsafe.db";
    // The table disappears under an open session, so its next statements fail inside SQLite.
    // Callers must get a SourceSafe error code for that and not SQLite's own exception.
    sqlite::Database(file).exec("DROP TABLE links");
    EXPECT_EQ(codeOf([&] { db->find("$/a", false); }), VSS_E_DATABASE);
    EXPECT_EQ(codeOf([&] { db->newProject(db->item("$/", false), "P", ""); }), VSS_E_DATABASE);
    // Closes the session before the store's file is overwritten.
    db.reset();
    // These are SQLite's companion files for write-ahead logging. They belong to the old store and
    // must not be combined with the new content. Removing one that does not exist is no error.
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(file + suffix);
    writeText(file, "this is not a database, it only claims to be one");
    EXPECT_EQ(codeOf([&] { vss::Database again(ini); }), VSS_E_DATABASE);
    // A store that is gone is an error too; opening must not make an empty one in its place, which
    // would look like a database that lost everything.
    fs::remove(file);
    EXPECT_EQ(codeOf([&] { vss::Database again(ini); }), VSS_E_DATABASE);
}

TEST(VssFileTimes, FetchedFilesGetTheTimeTheFlagsAskFor)
{
    const std::string ini = newDatabase("times");
    auto db = logOn(ini);
    const std::string local = qvntest::makeDir("times-work").string() + "/f.txt";
    writeText(local, "one\n");
    constexpr std::int64_t Modified = 978307200; // 2001-01-01
    fs::last_write_time(local, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(Modified)));
    // Taken before the file is added, so the time of the add cannot lie before it.
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const vss::Item file = db->addFile(db->item("$/", false), local, "", VSSFLAG_USERROYES);
    // The label is now the newest entry in the history, and the times asked for below must still
    // be found behind it.
    db->label(file, "L", "");
    const auto mtime = [](const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return static_cast<std::int64_t>(info.st_mtime);
    };
    const std::string got = qvntest::makeDir("times-get").string() + "/f.txt";
    db->get(file, got, VSSFLAG_TIMEMOD | VSSFLAG_REPREPLACE);
    // TIMEMOD gives the copy the modification time the file had when it was added, which the store
    // therefore has to keep.
    EXPECT_EQ(mtime(got), Modified);
    db->get(file, got, VSSFLAG_TIMEUPD | VSSFLAG_REPREPLACE);
    // TIMEUPD uses the time of the update in the store, which is at or after the moment noted
    // above. Both are whole seconds, so they may be equal.
    EXPECT_GE(mtime(got), before);
    EXPECT_NE(mtime(got), Modified);
    db->get(file, got, VSSFLAG_TIMENOW | VSSFLAG_REPREPLACE);
    EXPECT_GE(mtime(got), before);
}

// Paths resolved once must follow every later change, whether this session
// or another one made it.
TEST(VssLookups, ResolvedPathsFollowChangesOfEitherSession)
{
    // Live and Deleted are told apart because a path can still lead to a deleted item when the
    // lookup includes deleted ones.
    enum class Found { Missing, Live, Deleted };
    struct Expect {
        const char* spec; // % stands for the case's project
        bool includeDeleted;
        Found found;
    };
    // change does one thing to the project, in whichever session it is given; expect lists what
    // the first session must find afterwards.
    struct Case {
        const char* what;
        std::function<void(vss::Database&, const std::string& project)> change;
        std::vector<Expect> expect;
    };
    // Includes deleted items, so a change can reach its project whatever state it is in.
    const auto at = [](vss::Database& db, const std::string& spec) { return db.item(spec, true); };
    const std::vector<Case> cases{
        {"rename", [&](vss::Database& db, const std::string& p) { db.rename(at(db, "$/" + p), p + "r"); },
         {{"$/%/f.txt", false, Found::Missing}, {"$/%r/f.txt", false, Found::Live}}},
        {"add", [&](vss::Database& db, const std::string& p) {
             db.addFileContent(at(db, "$/" + p), "new.txt", vss::Bytes{'n'}, false, "");
         },
         {{"$/%/new.txt", false, Found::Live}, {"$/%/NEW.TXT", true, Found::Live}}},
        {"delete", [&](vss::Database& db, const std::string& p) { db.setDeleted(at(db, "$/" + p), true); },
         {{"$/%/f.txt", false, Found::Missing}, {"$/%/f.txt", true, Found::Deleted}}},
        {"delete and make anew", [&](vss::Database& db, const std::string& p) {
             // The new project differs from the deleted one only in case: for "q7" it is "Q7". The
             // path has to lead to the live one from then on, so the old project's f.txt is not
             // found even with deleted items included.
             db.setDeleted(at(db, "$/" + p), true);
             db.newProject(at(db, "$/"), "Q" + p.substr(1), "");
         },
         {{"$/%", true, Found::Live}, {"$/%/f.txt", true, Found::Missing}}},
        {"destroy", [&](vss::Database& db, const std::string& p) { db.destroy(at(db, "$/" + p)); },
         {{"$/%/f.txt", true, Found::Missing}, {"$/%", true, Found::Missing}}},
        {"move", [&](vss::Database& db, const std::string& p) {
             // The target project is made on the spot: "q11" goes below "q11s", and its file is
             // then at "$/q11s/q11/f.txt".
             db.move(at(db, "$/" + p), db.newProject(at(db, "$/"), p + "s", ""));
         },
         {{"$/%/f.txt", false, Found::Missing}, {"$/%s/%/f.txt", false, Found::Live}}},
    };

    const std::string ini = newDatabase("lookups");
    auto self = logOn(ini, "Alice", "secret");
    auto other = logOn(ini, "Bob", "secret");
    int n = 0;
    for (const Case& c : cases) {
        // Each change is made once by the session that does the lookups and once by the other,
        // since a session learns of the two in different ways.
        for (const bool bySelf : {true, false}) {
            // Project names start with q so the "make anew" case can spell the new one with Q.
            const std::string project = "q" + std::to_string(++n);
            const vss::Item made = self->newProject(self->item("$/", false), project, "");
            self->addFileContent(made, "f.txt", vss::Bytes{'f'}, false, "");
            // Replaces each % by the project's name. The names hold no % themselves, so the loop
            // comes to an end.
            const auto specOf = [&](const Expect& e) {
                std::string spec = e.spec;
                for (auto pos = spec.find('%'); pos != std::string::npos; pos = spec.find('%'))
                    spec.replace(pos, 1, project);
                return spec;
            };
            // Looks up the paths once before the change, the ones not there yet included, so that
            // a remembered answer would now be out of date. Without this pass the lookups below
            // would start fresh and prove little.
            for (const Expect& e : c.expect)
                self->find(specOf(e), e.includeDeleted);
            c.change(bySelf ? *self : *other, project);
            for (const Expect& e : c.expect) {
                const auto found = self->find(specOf(e), e.includeDeleted);
                // In the "delete" case only the project was deleted, yet the file below it has to
                // come back as deleted too.
                const Found actual = !found ? Found::Missing : found->deleted ? Found::Deleted : Found::Live;
                EXPECT_EQ(actual, e.found) << c.what << (bySelf ? " by this session: " : " by another: ")
                                           << specOf(e) << (e.includeDeleted ? " with deleted" : "");
            }
        }
    }
}
