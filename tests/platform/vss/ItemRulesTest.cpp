// The engine's rules for items as SourceSafe users know them: what may be
// deleted, how labels move, what a project looked like at a label or
// version, and which names are taken.
#include "VssTestSupport.h"

#include "Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using vsstest::codeOf;
using vsstest::logOn;
using vsstest::newDatabase;
using vsstest::readText;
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
    EXPECT_EQ(readText(local), "one\n");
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
