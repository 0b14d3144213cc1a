// "Is this local file different?" answered from the record of local copies:
// the file's stamp when it can be trusted, its hash otherwise, the version's
// hashes always; exact for two users in two working folders.
#include "VssTestSupport.h"

#include "sqlite/Sqlite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;
using vsstest::logOn;
using vsstest::newDatabase;
using vsstest::writeText;
using qvntest::readFile;

namespace {

constexpr std::int64_t Second = 1'000'000'000;

std::int64_t mtimeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * Second + info.st_mtim.tv_nsec;
}

void setMtime(const std::string& path, std::int64_t mtime)
{
    const timespec times[2] = {{mtime / Second, mtime % Second}, {mtime / Second, mtime % Second}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::int64_t clockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * Second + now.tv_nsec;
}

sqlite::Database storeOf(const vss::Database& db) { return sqlite::Database(db.dataFolder() + "/srcsafe.db"); }

// A copy as written an hour before it was recorded (as a Get keeping the
// check-in times writes it): its stamp can be trusted.
void ageCopy(const vss::Database& db, const std::string& path)
{
    const std::int64_t old = clockNs() - 3600 * Second + 123;
    setMtime(path, old);
    auto store = storeOf(db);
    store.prepare("UPDATE localcopies SET mtime = ? WHERE path = ?").bind(1, old).bind(2, path).run();
    ASSERT_EQ(store.changes(), 1) << path << " has no record";
}

// Another text of the same size, with the stamp the file had.
void editKeepingStamp(const std::string& path)
{
    const std::int64_t mtime = mtimeOf(path);
    std::string text = readFile(path);
    text[0] = text[0] == 'x' ? 'y' : 'x';
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    writeText(path, text);
    setMtime(path, mtime);
}

struct Project {
    std::string ini;
    vss::Item item;
};

Project projectOf(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string ini = newDatabase(name);
    auto admin = logOn(ini);
    const vss::Item project = admin->newProject(admin->item("$/", false), "P", "");
    for (const auto& [file, text] : files)
        admin->addFileContent(project, file, vss::Bytes(text.begin(), text.end()), false, "");
    return {ini, project};
}

// The status of every file of Project as a project's Items asks for it: by
// name, whether the local copy differs.
std::map<std::string, bool> statusOf(vss::Database& db, const vss::Item& project)
{
    const std::vector<vss::Item> files = db.children(project, false);
    const std::vector<vss::FileStatus> statuses = db.statusOf(project, files);
    std::map<std::string, bool> different;
    for (std::size_t i = 0; i < files.size(); ++i)
        different[files[i].name] = db.isDifferent(files[i], statuses[i].localPath, statuses[i]);
    return different;
}

} // namespace

// A file touched without a change is read once: the status that found it
// unchanged gives its record the new stamp, within the racy rule, and only
// where the record is still the one the file was compared with.
TEST(VssFastStatus, AFileFoundUnchangedIsReadOnce)
{
    const Project p = projectOf("status-refresh", {{"a.pas", "unit a;\n"}, {"b.pas", "unit b;\n"},
                                                   {"c.pas", "unit c;\n"}});
    auto alice = logOn(p.ini, "Alice", "secret");
    auto bob = logOn(p.ini, "Bob", "secret");
    const std::string mine = fs::canonical(qvntest::makeDir("status-refresh-alice")).string();
    const std::string theirs = fs::canonical(qvntest::makeDir("status-refresh-bob")).string();
    alice->setWorkingFolder(alice->item("$/P", false), mine);
    alice->get(alice->item("$/P", false), mine, VSSFLAG_RECURSYES);
    bob->get(bob->item("$/P", false), theirs, VSSFLAG_RECURSYES);
    const std::string a = mine + "/a.pas", b = mine + "/b.pas", c = mine + "/c.pas";
    // a.pas touched a minute ago; b.pas stamped in a whole second still to
    // come, as a coarse file system stamps a file changed within the status's tick.
    setMtime(a, clockNs() - 60 * Second);
    setMtime(b, (clockNs() / Second + 1) * Second);
    const vss::Item project = alice->item("$/P", false);
    EXPECT_EQ(statusOf(*alice, project), (std::map<std::string, bool>{{"a.pas", false}, {"b.pas", false},
                                                                      {"c.pas", false}}));
    editKeepingStamp(a);
    editKeepingStamp(b);
    const auto seen = statusOf(*alice, project);
    EXPECT_FALSE(seen.at("a.pas")) << "its new stamp is trusted: the file is not read again";
    EXPECT_TRUE(seen.at("b.pas")) << "a stamp as recent as the status that read it is not trusted";

    // Bob's check-in from his own copy makes Alice's refreshed copy old.
    const vss::Item fileA = bob->item("$/P/a.pas", false);
    bob->checkout(fileA, "", theirs + "/a.pas", 0);
    writeText(theirs + "/a.pas", "unit a; { Bob }\n");
    bob->checkin(fileA, "", theirs + "/a.pas", 0);
    EXPECT_TRUE(statusOf(*alice, project).at("a.pas")) << "a newer version was checked in";

    // c.pas is read and found unchanged; before Alice's next status records
    // that, Bob writes and records a new version there, and the file gets its
    // old text back with the stamp Alice saw: the stamp Alice found must not
    // become the stamp of Bob's text.
    const std::string oldText = readFile(c);
    const std::int64_t touched = clockNs() - 30 * Second;
    setMtime(c, touched);
    EXPECT_FALSE(statusOf(*alice, project).at("c.pas"));
    const vss::Item fileC = bob->item("$/P/c.pas", false);
    bob->checkout(fileC, "", c, 0);
    writeText(c, "unit C;\n");
    bob->checkin(fileC, "", c, 0);
    writeText(c, oldText);
    setMtime(c, touched);
    EXPECT_TRUE(statusOf(*alice, project).at("c.pas")) << "the file holds version 1, not Bob's version 2";
}

// The records are only a cache: while another process writes the store, the
// status neither waits for it nor fails, and records the stamp later.
TEST(VssFastStatus, ABusyStoreIsLeftAlone)
{
    const Project p = projectOf("status-busy", {{"a.pas", "unit a;\n"}});
    auto db = logOn(p.ini);
    const std::string work = fs::canonical(qvntest::makeDir("status-busy-work")).string();
    db->setWorkingFolder(p.item, work);
    db->get(p.item, work, VSSFLAG_RECURSYES);
    setMtime(work + "/a.pas", clockNs() - 60 * Second);
    {
        auto writer = storeOf(*db);
        writer.exec("BEGIN IMMEDIATE");
        for (int round = 0; round < 2; ++round)
            EXPECT_FALSE(statusOf(*db, p.item).at("a.pas")) << round;
        writer.exec("COMMIT");
    }
    statusOf(*db, p.item);
    editKeepingStamp(work + "/a.pas");
    EXPECT_FALSE(statusOf(*db, p.item).at("a.pas")) << "the stamp was recorded once the store was free";
}

TEST(VssFastStatus, AnswersStayExactForTwoUsersInTwoWorkingFolders)
{
    const Project p = projectOf("status-two", {{"a.pas", "unit a;\n"}, {"b.pas", "unit b;\n"}, {"c.pas", "unit c;\n"},
                                               {"d.pas", "unit d;\n"}, {"e.pas", "unit e;\n"}});
    auto alice = logOn(p.ini, "Alice", "secret");
    auto bob = logOn(p.ini, "Bob", "secret");
    const std::string mine = fs::canonical(qvntest::makeDir("status-two-alice")).string();
    const std::string theirs = fs::canonical(qvntest::makeDir("status-two-bob")).string();
    alice->get(alice->item("$/P", false), mine, VSSFLAG_RECURSYES);
    bob->get(bob->item("$/P", false), theirs, VSSFLAG_RECURSYES);
    for (const char* name : {"a.pas", "b.pas", "d.pas", "e.pas"})
        ageCopy(*alice, mine + "/" + name);
    const auto aliceSees = [&](const std::string& name) {
        return alice->isDifferent(alice->item("$/P/" + name, false), mine + "/" + name);
    };
    for (const char* name : {"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"})
        EXPECT_FALSE(aliceSees(name)) << name << " as fetched";

    // Bob's check-in makes Alice's untouched copy old.
    const vss::Item a = bob->item("$/P/a.pas", false);
    bob->checkout(a, "", theirs + "/a.pas", 0);
    writeText(theirs + "/a.pas", "unit a; { Bob }\n");
    bob->checkin(a, "", theirs + "/a.pas", 0);
    EXPECT_TRUE(aliceSees("a.pas")) << "a newer version was checked in";
    EXPECT_FALSE(bob->isDifferent(a, theirs + "/a.pas"));
    alice->get(alice->item("$/P/a.pas", false), mine + "/a.pas", 0);
    EXPECT_FALSE(aliceSees("a.pas")) << "fetched again";

    // Touched without a change.
    setMtime(mine + "/b.pas", clockNs());
    EXPECT_FALSE(aliceSees("b.pas")) << "touched only";
    // Just written: an edit keeping size and stamp is still seen.
    fs::remove(mine + "/c.pas");
    alice->get(alice->item("$/P/c.pas", false), mine + "/c.pas", 0);
    editKeepingStamp(mine + "/c.pas");
    EXPECT_TRUE(aliceSees("c.pas")) << "edited within the time stamp's tick";
    // Edited, then given its text back.
    fs::permissions(mine + "/d.pas", fs::perms::owner_write, fs::perm_options::add);
    writeText(mine + "/d.pas", "unit D;\n");
    EXPECT_TRUE(aliceSees("d.pas")) << "edited";
    writeText(mine + "/d.pas", "unit d;\n");
    EXPECT_FALSE(aliceSees("d.pas")) << "edited back";
    // Other line ends are no difference.
    writeText(mine + "/e.pas", "unit e;\r\n");
    EXPECT_FALSE(aliceSees("e.pas")) << "CR LF line ends";
    fs::remove(mine + "/e.pas");
    EXPECT_TRUE(aliceSees("e.pas")) << "missing";
}

// The recorded stamp is taken on trust, without reading the file, only when
// it lies clearly before the recording; a recent one is checked by the hash.
TEST(VssFastStatus, TheStampDecidesOnlyWhenItCanBeTrusted)
{
    const Project p = projectOf("status-stamp", {{"old.pas", "unit old;\n"}, {"new.pas", "unit new;\n"}});
    auto db = logOn(p.ini);
    const std::string work = fs::canonical(qvntest::makeDir("status-stamp-work")).string();
    db->get(p.item, work, VSSFLAG_RECURSYES);
    ageCopy(*db, work + "/old.pas");
    fs::remove(work + "/new.pas");
    db->get(db->item("$/P/new.pas", false), work + "/new.pas", 0);
    editKeepingStamp(work + "/old.pas");
    editKeepingStamp(work + "/new.pas");
    EXPECT_FALSE(db->isDifferent(db->item("$/P/old.pas", false), work + "/old.pas"))
        << "a stamp recorded long after the file was written is trusted: the file is not read";
    EXPECT_TRUE(db->isDifferent(db->item("$/P/new.pas", false), work + "/new.pas"))
        << "a stamp as recent as the recording is not";
}

// Expanded keywords are no difference, under the keyword rules in force now:
// a hash kept under other rules is not used.
TEST(VssFastStatus, KeywordsCountUnderTheRulesInForceNow)
{
    const Project p = projectOf("status-keywords", {});
    auto db = logOn(p.ini);
    db->setIniOption("KEYWORD_MASKS", "*.pas");
    const vss::Item file = db->addFileContent(p.item, "k.pas", vss::Bytes{'$', 'R', 'e', 'v', 'i', 's', 'i', 'o',
                                                                          'n', ':', ' ', '$', '\n'},
                                              false, "");
    const std::string work = fs::canonical(qvntest::makeDir("status-keywords-work")).string();
    const std::string local = work + "/k.pas";
    db->get(file, local, 0);
    ASSERT_EQ(readFile(local), "$Revision: 1 $\n");
    ageCopy(*db, local);
    EXPECT_FALSE(db->isDifferent(file, local));
    db->setIniOption("KEYWORD_MASKS", "*.txt");
    EXPECT_TRUE(db->isDifferent(file, local)) << "without keyword expansion the revision is text of its own";
}

// Contents stored before text hashes were kept, and records without stamps,
// are compared by their content; a damaged content is never unpacked.
TEST(VssFastStatus, OlderRecordsAndContentsAreComparedByContent)
{
    const Project p = projectOf("status-older", {{"a.pas", "unit a;\n"}, {"b.pas", "unit b;\n"}});
    auto db = logOn(p.ini);
    const std::string work = fs::canonical(qvntest::makeDir("status-older-work")).string();
    db->get(p.item, work, VSSFLAG_RECURSYES);
    const vss::Item a = db->item("$/P/a.pas", false);
    {
        auto store = storeOf(*db);
        store.exec("UPDATE blobs SET text_hash = NULL");
        store.exec("UPDATE localcopies SET recorded = 0, text_hash = ''");
    }
    EXPECT_FALSE(db->isDifferent(a, work + "/a.pas"));
    writeText(work + "/a.pas", "unit a;\r\n");
    EXPECT_FALSE(db->isDifferent(a, work + "/a.pas")) << "CR LF line ends";
    writeText(work + "/a.pas", "unit A;\n");
    EXPECT_TRUE(db->isDifferent(a, work + "/a.pas"));

    // A content stored again gets its text hash.
    db->addFileContent(db->newProject(db->item("$/", false), "Q", ""), "a.pas", vss::Bytes{'x', '\n'}, false, "");
    db->addFileContent(db->item("$/Q", false), "b.pas", {'u', 'n', 'i', 't', ' ', 'b', ';', '\n'}, false, "");
    {
        auto store = storeOf(*db);
        auto q = store.prepare("SELECT COUNT(*) FROM blobs WHERE text_hash IS NULL");
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.integer(0), 1) << "only a.pas's content is without one";
        store.exec("UPDATE blobs SET data = zeroblob(length(data)) WHERE text_hash IS NOT NULL");
    }
    const vss::Item b = db->item("$/P/b.pas", false);
    writeText(work + "/b.pas", "unit b;\r\n");
    EXPECT_FALSE(db->isDifferent(b, work + "/b.pas")) << "answered by hashes, the damaged content never unpacked";
}

// A read-only copy that already holds the version is not written again by a
// Check Out or a Get (the same file, only made writeable or left), unless a
// time stamp of the version is asked for.
TEST(VssLocalCopies, ACopyHoldingTheVersionIsNotWrittenAgain)
{
    const Project p = projectOf("copies-held", {{"a.pas", "unit a;\n"}});
    auto db = logOn(p.ini);
    const vss::Item file = db->item("$/P/a.pas", false);
    const std::string local = fs::canonical(qvntest::makeDir("copies-held-work")).string() + "/a.pas";
    db->get(file, local, 0);
    const auto inode = [](const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    };
    const auto fetched = inode(local);
    db->get(file, local, 0);
    EXPECT_EQ(inode(local), fetched) << "Get";
    db->checkout(file, "", local, 0);
    EXPECT_EQ(inode(local), fetched) << "Check Out";
    EXPECT_TRUE(vsstest::writeable(local));
    db->undoCheckout(file, local, 0);
    db->get(file, local, VSSFLAG_TIMEUPD);
    EXPECT_NE(inode(local), fetched) << "a time stamp asked for";
}
