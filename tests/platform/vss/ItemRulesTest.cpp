// The engine's rules for items as SourceSafe users know them: what may be
// deleted, how labels move, what a project looked like at a label or
// version, and which names are taken.
#include "VssTestSupport.h"

#include "sqlite/Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsstest::codeOf;
using vsstest::logOn;
using vsstest::newDatabase;
using qvntest::readFile;
using vsstest::writeText;

namespace {

vss::Bytes bytes(const std::string& text) { return vss::Bytes(text.begin(), text.end()); }

} // namespace

// Stores from before deleting was refused may hold a deleted file that is
// checked out: it cannot be checked in, but its check-out can be undone.
TEST(VssDeleting, DeletedCheckedOutFileCanOnlyBeUndone)
{
    const std::string ini = newDatabase("deleted-checked-out");
    auto admin = logOn(ini);
    const vss::Item project = admin->newProject(admin->item("$/", false), "P", "");
    admin->addFileContent(project, "f.txt", bytes("one\n"), false, "");
    auto bob = logOn(ini, "Bob", "secret");
    const std::string local = (qvntest::makeDir("deleted-checked-out-bob") / "f.txt").string();
    bob->checkout(bob->item("$/P/f.txt", false), "", local, VSSFLAG_GETYES);
    EXPECT_EQ(codeOf([&] { admin->setDeleted(admin->item("$/P/f.txt", false), true); }), VSS_E_CHECKED_OUT);
    EXPECT_EQ(codeOf([&] { admin->setDeleted(admin->item("$/P", false), true); }), VSS_E_CHECKED_OUT);
    EXPECT_FALSE(admin->item("$/P/f.txt", false).deleted);

    sqlite::Database(admin->dataFolder() + "/srcsafe.db").exec("UPDATE links SET deleted = 1 WHERE name = 'f.txt'");
    const vss::Item deleted = bob->item("$/P/f.txt", true);
    ASSERT_TRUE(deleted.deleted);
    writeText(local, "two\n");
    EXPECT_EQ(codeOf([&] { bob->checkin(deleted, "", local, 0); }), VSS_E_NOT_FOUND);
    EXPECT_EQ(bob->history(deleted, 0).size(), 1u);
    // The automation's Undo Check Out replaces the copy (the add-in has asked before).
    bob->undoCheckout(deleted, local, 0);
    EXPECT_EQ(bob->checkoutState(deleted), VSSFILE_NOTCHECKEDOUT);
    EXPECT_EQ(readFile(local), "one\n");
}

TEST(VssNames, NamesLongerThanFileSystemsTakeAreRefused)
{
    const std::string ini = newDatabase("long-names");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    const std::string longest(vss::MaxItemNameBytes, 'n');
    // 128 two-byte characters: 256 bytes.
    std::string wide;
    for (int i = 0; i < 128; ++i)
        wide += "\xc3\xa9";
    EXPECT_NO_THROW(db->addFileContent(root, longest, bytes("x"), false, ""));
    const vss::Item file = db->addFileContent(root, "short.txt", bytes("x"), false, "");
    for (const std::string& name : {longest + "x", wide}) {
        EXPECT_EQ(codeOf([&] { db->addFileContent(root, name, bytes("x"), false, ""); }), VSS_E_BAD_NAME);
        EXPECT_EQ(codeOf([&] { db->newProject(root, name, ""); }), VSS_E_BAD_NAME);
        EXPECT_EQ(codeOf([&] { db->rename(file, name); }), VSS_E_BAD_NAME);
    }
}

namespace {

// Checks File out, writes Text and checks it in.
void changeFile(vss::Database& db, const std::string& spec, const std::string& text)
{
    const std::string local = (qvntest::makeDir("change") / "file").string();
    fs::remove(local);
    const vss::Item file = db.item(spec, false);
    db.checkout(file, "", local, VSSFLAG_GETYES | VSSFLAG_REPREPLACE);
    writeText(local, text);
    db.checkin(file, "", local, 0);
}

// The files below Folder with their contents, "Sub/deep.txt=deep\n".
std::map<std::string, std::string> treeOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

} // namespace

// A project at a label or version is the project as it was then: files added
// later are not there, files deleted or moved away later are, each file at its
// version of then.
TEST(VssProjectVersions, GetAtALabelOrVersionGivesTheProjectAsItWas)
{
    const std::string ini = newDatabase("project-at-label");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    const vss::Item project = db->newProject(root, "P", "");
    const vss::Item sub = db->newProject(project, "Sub", "");
    const vss::Item moving = db->newProject(project, "M", "");
    db->addFileContent(project, "keep.txt", bytes("old\n"), false, "");
    db->addFileContent(project, "gone.txt", bytes("gone\n"), false, "");
    const vss::Item early = db->addFileContent(project, "early.txt", bytes("early\n"), false, "");
    db->addFileContent(sub, "deep.txt", bytes("deep 1\n"), false, "");
    db->addFileContent(moving, "m.txt", bytes("m\n"), false, "");
    db->setDeleted(early, true);
    db->label(project, "R1", "");
    const int labelled = db->versionNumber(db->item("$/P", false));
    db->label(root, "All", "");

    changeFile(*db, "$/P/keep.txt", "new\n");
    changeFile(*db, "$/P/Sub/deep.txt", "deep 2\n");
    db->addFileContent(project, "late.txt", bytes("late\n"), false, "");
    db->newProject(project, "Later", "");
    db->setDeleted(db->item("$/P/gone.txt", false), true);
    db->setDeleted(db->item("$/P/early.txt", true), false);
    db->move(db->item("$/P/M", false), root);

    const std::map<std::string, std::string> then = {
        {"keep.txt", "old\n"}, {"gone.txt", "gone\n"}, {"Sub/deep.txt", "deep 1\n"}, {"M/m.txt", "m\n"}};
    const vss::Item now = db->item("$/P", false);
    vss::Item labelEntry;
    for (const vss::Version& v : db->history(now, VSSFLAG_HISTIGNOREFILES))
        if (v.label == "R1")
            labelEntry = v.item;
    struct Case {
        const char* name;
        vss::Item at;
    } cases[] = {
        {"own label", db->atLabel(now, "R1")},
        {"label of the root", db->atLabel(now, "All")},
        {"version", db->atVersion(now, labelled)},
        {"version before the label", db->atVersion(now, labelled - 1)},
        {"the label's history entry", labelEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = qvntest::makeDir(std::string("project-at-label-") + c.name);
        db->get(c.at, target.string(), VSSFLAG_RECURSYES);
        EXPECT_EQ(treeOf(target), then);
        EXPECT_FALSE(fs::exists(target / "Later"));
    }

    // A store made before it recorded its projects' links: live items are
    // fetched at their version of then, later ones are not.
    sqlite::Database(db->dataFolder() + "/srcsafe.db").exec("UPDATE versions SET link = 0");
    auto reopened = logOn(ini);
    const fs::path target = qvntest::makeDir("project-at-label-old-store");
    reopened->get(reopened->atLabel(reopened->item("$/P", false), "R1"), target.string(), VSSFLAG_RECURSYES);
    const auto old = treeOf(target);
    EXPECT_EQ(old.at("keep.txt"), "old\n");
    EXPECT_EQ(old.at("Sub/deep.txt"), "deep 1\n");
    EXPECT_EQ(old.count("late.txt"), 0u);
}

// Labelling again moves a label to the current version; older entries stay in
// the history.
TEST(VssLabels, ApplyingALabelAgainMovesIt)
{
    const std::string ini = newDatabase("label-moves");
    auto db = logOn(ini);
    const vss::Item project = db->newProject(db->item("$/", false), "P", "");
    db->addFileContent(project, "f.txt", bytes("one\n"), false, "");
    const vss::Item file = db->item("$/P/f.txt", false);
    db->label(file, "L", "first");
    db->label(project, "PL", "");
    EXPECT_FALSE(db->labelOnOlderVersion(file, "L"));
    changeFile(*db, "$/P/f.txt", "two\n");
    EXPECT_TRUE(db->labelOnOlderVersion(file, "L"));
    EXPECT_FALSE(db->labelOnOlderVersion(file, "Other"));
    EXPECT_EQ(db->expandedContent(db->atLabel(file, "L")), bytes("one\n"));

    db->label(file, "L", "second");
    db->label(project, "PL", "");
    EXPECT_FALSE(db->labelOnOlderVersion(file, "L"));
    EXPECT_EQ(db->expandedContent(db->atLabel(file, "L")), bytes("two\n"));
    EXPECT_EQ(db->atLabel(file, "L").atVersion, db->versionNumber(file));
    const fs::path target = qvntest::makeDir("label-moves-get");
    db->get(db->atLabel(db->item("$/P", false), "PL"), target.string(), 0);
    EXPECT_EQ(readFile((target / "f.txt").string()), "two\n");

    // A newer label of a project above wins over the file's own older one.
    changeFile(*db, "$/P/f.txt", "three\n");
    db->label(project, "L", "");
    EXPECT_EQ(db->expandedContent(db->atLabel(file, "L")), bytes("three\n"));

    std::vector<std::string> comments;
    for (const vss::Version& v : db->history(file, 0))
        if (v.label == "L" && v.item.id == file.id)
            comments.push_back(v.labelComment);
    EXPECT_EQ(comments, (std::vector<std::string>{"second", "first"}));
}

// Writers of one SrcSafe.ini in several processes at once take turns: every
// key each of them set is there afterwards.
TEST(VssIniWriters, ConcurrentWritersKeepEveryValue)
{
    const std::string ini = newDatabase("ini-writers");
    constexpr int kWriters = 20, kRounds = 10;
    int barrier[2];
    ASSERT_EQ(::pipe(barrier), 0);
    std::vector<pid_t> writers;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(barrier[1]);
            char go;
            (void)::read(barrier[0], &go, 1); // returns when the parent closes its end
            int code = 0;
            try {
                for (int round = 0; round < kRounds; ++round)
                    vss::IniFile::setValue(ini, "Writer_" + std::to_string(i), std::to_string(round));
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        writers.push_back(pid);
    }
    ::close(barrier[0]);
    ::close(barrier[1]);
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const vss::IniFile read = vss::IniFile::read(ini);
    for (int i = 0; i < kWriters; ++i)
        EXPECT_EQ(read.value("Writer_" + std::to_string(i)), std::to_string(kRounds - 1)) << i;
    EXPECT_EQ(read.value("Data_Path"), "data");
}
