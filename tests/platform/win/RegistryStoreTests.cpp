// The registry store on real files in the test's sandbox.
#include "win/RegFile.h"
#include "win/Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using win::RegChange;
using win::RegistryError;
using win::RegValue;
using win::Registry;
using win::RootKey;

using qvntest::readFile;
using qvntest::writeFile;

namespace {

// Runs the action and hands back the kind of RegistryError it threw; other exception types pass
// through to the test framework. When nothing is thrown it records a failure and returns NotFound,
// which no caller here expects, so the caller's own comparison fails as well and shows where.
RegistryError::Kind errorKind(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RegistryError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no RegistryError thrown";
    return RegistryError::Kind::NotFound;
}

class RegistryStore : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named after the running test, which keeps the tests' stores apart. The
        // store gets a subfolder of it, leaving the parent free for files that must not count as
        // part of the store.
        folder = qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name()) / "registry";
        reg = std::make_unique<Registry>(folder.string());
    }

    fs::path folder;
    // Held by pointer so that a test can close the store early with reset() and then work on its
    // files directly.
    std::unique_ptr<Registry> reg;
};

} // namespace

// A name as first stored, a second spelling to look it up by, and whether the store must treat the
// two as one name.
struct NameCase {
    const char* written;
    const char* lookedUp;
    bool same;
};

TEST_F(RegistryStore, KeysAndValueNamesIgnoreCaseAndKeepFirstSpelling)
{
    // Case is matched one character to one character, well beyond ASCII. Pairs that would need a
    // longer expansion (ß to SS) or a language's own rule (İ to i) stay different names, and an
    // underscore matches only itself.
    const NameCase cases[] = {
        {"Software", "SOFTWARE", true},
        {"Mixed Case 1", "mIXED cASE 1", true},
        {"Ärger", "äRGER", true},
        {"ΣΟΦΊΑ", "σοφία", true},
        {"Привет", "пРИВЕТ", true},
        {"Łódź", "łÓDŹ", true},
        {"Ｗｉｄｅ", "ｗＩＤＥ", true},
        {"straße", "STRASSE", false},
        {"İstanbul", "istanbul", false},
        {"a_b", "a-b", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string key = std::string("Names\\") + c.written;
        reg->setValue(RootKey::CurrentUser, key, c.written, RegValue::fromDWord(1));
        const std::string other = std::string("Names\\") + c.lookedUp;
        // The key is looked up by its other spelling, then the value by its other spelling inside
        // the original key, so the two kinds of name are checked separately.
        EXPECT_EQ(reg->keyExists(RootKey::CurrentUser, other), c.same);
        EXPECT_EQ(reg->value(RootKey::CurrentUser, key, c.lookedUp).has_value(), c.same);

        // Writing again under the other spelling keeps the first one.
        reg->setValue(RootKey::CurrentUser, other, c.lookedUp, RegValue::fromDWord(2));
        // The list is the same for both outcomes. Where the names match, the second write hits the
        // existing value and keeps its spelling; where they differ, it goes to another key and
        // this one still holds just the first name.
        EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, key), std::vector<std::string>{c.written});
        // Shows where the second write landed: "Software" now reads 2, while "straße" still reads
        // 1 because "STRASSE" became a key of its own.
        EXPECT_EQ(reg->value(RootKey::CurrentUser, key, c.written)->number, c.same ? 2u : 1u);
    }
    // The parent's list must also show the first spelling of a key, even though a later write used
    // the other one.
    auto keys = reg->subKeyNames(RootKey::CurrentUser, "NAMES");
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Mixed Case 1"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "mIXED cASE 1"), keys.end());
}

TEST_F(RegistryStore, ListsAreInCaseInsensitiveOrder)
{
    // Created out of order on purpose. Comparing raw bytes would put capitals first and give
    // Alpha, GAMMA, alpha2, beta, so the expected list can only come from a comparison that
    // ignores case.
    for (const char* name : {"beta", "Alpha", "GAMMA", "alpha2"}) {
        reg->createKey(RootKey::CurrentUser, std::string("Order\\") + name);
        reg->setValue(RootKey::CurrentUser, "Order", name, RegValue::fromString(name));
    }
    const std::vector<std::string> expected{"Alpha", "alpha2", "beta", "GAMMA"};
    EXPECT_EQ(reg->subKeyNames(RootKey::CurrentUser, "Order"), expected);
    EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, "order"), expected);
}

TEST_F(RegistryStore, TypedValuesRoundTripExactly)
{
    std::vector<unsigned char> allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[i] = static_cast<unsigned char>(i);
    // Values that a text column or C string could easily spoil: NULs inside and at the end, mixed
    // line breaks, the DWord limits, empty data and every byte value. Strings with a NUL are given
    // their length, as the literal alone would stop at the first one; that goes for the last name
    // too.
    const std::pair<std::string, RegValue> values[] = {
        {"", RegValue::fromString("the default value")},
        {"empty", RegValue::fromString("")},
        {"with NUL", RegValue::fromString(std::string("a\0b\0", 4))},
        {"unicode", RegValue::fromString("Grüße, 世界 \xF0\x9F\x98\x80")},
        {"line breaks", RegValue::fromString("one\r\ntwo\rthree\n")},
        {"zero", RegValue::fromDWord(0)},
        {"max", RegValue::fromDWord(0xFFFFFFFFu)},
        {"empty binary", RegValue::fromBinary({})},
        {"all bytes", RegValue::fromBinary(allBytes)},
        {"C:\\Projects\\unit \"1\".pas", RegValue::fromString("a file path as a name")},
        {std::string("nul\0name", 8), RegValue::fromDWord(7)},
    };
    for (const auto& [name, value] : values)
        reg->setValue(RootKey::CurrentUser, "Software\\Types", name, value);

    // A second store on the same folder while the first is still open, so the values must come
    // from the files and not from memory held by reg.
    Registry reopened(folder.string());
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        auto stored = reopened.value(RootKey::CurrentUser, "Software\\Types", name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, value);
    }
    // Equal counts mean that no two names were merged and nothing extra was stored.
    EXPECT_EQ(reopened.valueNames(RootKey::CurrentUser, "Software\\Types").size(), std::size(values));

    // A value may change type in place.
    reg->setValue(RootKey::CurrentUser, "Software\\Types", "zero", RegValue::fromString("now text"));
    // The store opened earlier must see a change made later through the other one, so it may not
    // go on serving the old type.
    EXPECT_EQ(reopened.value(RootKey::CurrentUser, "Software\\Types", "ZERO")->type, win::ValueType::String);
}

TEST_F(RegistryStore, ClassesRootIsLocalMachineSoftwareClasses)
{
    // Both roots lead to the same keys: what is written under one is read under the other, in
    // either direction and in any letter case. HKEY_CURRENT_USER has no part in this, even for a
    // path of the same name.
    reg->setValue(RootKey::ClassesRoot, ".pas", "", RegValue::fromString("DelphiUnit"));
    EXPECT_EQ(reg->value(RootKey::LocalMachine, "SOFTWARE\\classes\\.pas", "")->text, "DelphiUnit");
    reg->setValue(RootKey::LocalMachine, "Software\\Classes\\CLSID\\{X}", "n", RegValue::fromDWord(3));
    EXPECT_EQ(reg->subKeyNames(RootKey::ClassesRoot, ""), (std::vector<std::string>{".pas", "CLSID"}));
    EXPECT_EQ(reg->value(RootKey::ClassesRoot, "clsid\\{x}", "N")->number, 3u);
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "Software\\Classes\\.pas"));
    // Deleting through one root removes the key under the other as well, because there is only one
    // copy of it.
    EXPECT_TRUE(reg->deleteKey(RootKey::ClassesRoot, ".pas"));
    EXPECT_FALSE(reg->keyExists(RootKey::LocalMachine, "Software\\Classes\\.pas"));
    EXPECT_TRUE(reg->keyExists(RootKey::ClassesRoot, ""));
}

TEST_F(RegistryStore, CreateKeyMakesParentsAndDeleteKeyTakesTheSubtree)
{
    // One call makes all four levels, and each parent then counts as a key in its own right.
    reg->createKey(RootKey::CurrentUser, "A\\B\\C\\D");
    for (const char* key : {"A", "A\\B", "A\\B\\C", "a\\b\\c\\d"})
        EXPECT_TRUE(reg->keyExists(RootKey::CurrentUser, key)) << key;
    reg->setValue(RootKey::CurrentUser, "A\\B\\C", "deep", RegValue::fromDWord(1));
    reg->setValue(RootKey::CurrentUser, "A\\B", "mid", RegValue::fromDWord(1));
    // Neighbours whose names start like the deleted key stay.
    reg->setValue(RootKey::CurrentUser, "A\\B2", "keep", RegValue::fromDWord(2));
    // The backslash is 0x5C, "!" and "2" sort below it and "]" (0x5D) right above it. A deletion
    // by bare prefix, or by a range one step too wide, would take these siblings along with the
    // real subkeys such as B\C.
    reg->setValue(RootKey::CurrentUser, "A\\B!", "keep", RegValue::fromDWord(2));
    reg->setValue(RootKey::CurrentUser, "A\\B]", "keep", RegValue::fromDWord(2));
    reg->setValue(RootKey::CurrentUser, "A", "keep", RegValue::fromDWord(2));

    // Takes B with its values and everything below it, found by a spelling in other case.
    EXPECT_TRUE(reg->deleteKey(RootKey::CurrentUser, "a\\b"));
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "A\\B"));
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "A\\B\\C\\D"));
    EXPECT_EQ(reg->subKeyNames(RootKey::CurrentUser, "A"), (std::vector<std::string>{"B!", "B2", "B]"}));
    EXPECT_EQ(reg->value(RootKey::CurrentUser, "A", "keep")->number, 2u);
    // Deleting a key that is already gone is not an error; the result just says that nothing was
    // removed.
    EXPECT_FALSE(reg->deleteKey(RootKey::CurrentUser, "A\\B"));

    // A key made again after deletion starts empty.
    reg->createKey(RootKey::CurrentUser, "A\\B\\C");
    // The value "deep" was stored under this very path before the deletion and must not come back
    // with the key.
    EXPECT_TRUE(reg->valueNames(RootKey::CurrentUser, "A\\B\\C").empty());

    // The result tells whether a value was really removed: true the first time, false once it is
    // gone, and false instead of an exception when the key itself does not exist.
    EXPECT_TRUE(reg->deleteValue(RootKey::CurrentUser, "A", "KEEP"));
    EXPECT_FALSE(reg->deleteValue(RootKey::CurrentUser, "A", "keep"));
    EXPECT_FALSE(reg->deleteValue(RootKey::CurrentUser, "Missing", "keep"));
}

TEST_F(RegistryStore, BadPathsAreRefused)
{
    // A doubled backslash means an empty key name, which is refused wherever it stands in the
    // path. Reads check this as well as writes, so a malformed path is not mistaken for a missing
    // key.
    for (const char* path : {"A\\\\B", "\\\\A", "A\\\\", "\\\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(errorKind([&] { reg->createKey(RootKey::CurrentUser, path); }), RegistryError::Kind::BadPath);
        EXPECT_EQ(errorKind([&] { reg->keyExists(RootKey::CurrentUser, path); }), RegistryError::Kind::BadPath);
    }
    // One leading or trailing backslash is tolerated.
    reg->createKey(RootKey::CurrentUser, "\\Software\\X\\");
    EXPECT_TRUE(reg->keyExists(RootKey::CurrentUser, "Software\\X"));
    for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine, RootKey::ClassesRoot})
        EXPECT_EQ(errorKind([&] { reg->deleteKey(root, ""); }), RegistryError::Kind::BadPath);
}

// Windows' limits: names of up to 255 characters, trees up to 512 levels.
TEST_F(RegistryStore, KeyNamesAndDepthKeepWindowsLimits)
{
    // The separator is left out at the first level, which gives exactly 512 names joined by 511
    // backslashes.
    std::string deepest;
    for (int level = 1; level <= 512; ++level)
        deepest += (level > 1 ? "\\" : "") + std::string("k");
    // The limit counts characters, not bytes. A check on the UTF-8 length would wrongly refuse
    // this name, since each ä takes two bytes.
    const std::string umlauts = [] {
        std::string name;
        for (int i = 0; i < 255; ++i)
            name += "\xC3\xA4"; // 255 characters in 510 bytes
        return name;
    }();
    for (const std::string& path : {std::string(255, 'n'), umlauts, deepest}) {
        reg->createKey(RootKey::CurrentUser, path);
        EXPECT_TRUE(reg->keyExists(RootKey::CurrentUser, path)) << path.size();
    }
    // Each path is one step over a limit: a name of 256 characters, the same name in the middle of
    // a path, and a 513th level. The middle one shows that every part is checked, not only the
    // last.
    for (const std::string& path : {std::string(256, 'n'), "A\\" + std::string(256, 'n') + "\\B", deepest + "\\k"}) {
        EXPECT_EQ(errorKind([&] { reg->createKey(RootKey::CurrentUser, path); }), RegistryError::Kind::BadPath);
        // setValue makes missing keys on its way, so it has to hold to the same limits as
        // createKey.
        EXPECT_EQ(errorKind([&] { reg->setValue(RootKey::CurrentUser, path, "v", RegValue::fromDWord(1)); }),
                  RegistryError::Kind::BadPath);
    }
    // The path has 512 levels by itself, but under this root it really lies below
    // Software\Classes. Those two levels count, which makes 514.
    EXPECT_EQ(errorKind([&] { reg->createKey(RootKey::ClassesRoot, deepest); }), RegistryError::Kind::BadPath);
}

// One small .reg file with a very deep key must not grow the store without bound.
TEST_F(RegistryStore, ImportOfAVeryDeepKeyIsRefusedAndCostsNothing)
{
    // Adds two bytes for each level to the 17 of the root's name, ending at 39,992 levels. If
    // every level were stored with its full path, about 40,000 bytes on average, this 80 KB file
    // would grow to some 1.6 GB.
    std::string key = "HKEY_CURRENT_USER";
    while (key.size() < 80000)
        key += "\\a";
    // Placed beside the store's folder, not in it, so that the size measured at the end covers the
    // store's own files alone.
    const fs::path file = folder.parent_path() / "deep.reg";
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n[" + key + "]\r\n\"v\"=dword:00000001\r\n");
    // An ordinary write beforehand gives the folder real content to measure.
    reg->setValue(RootKey::CurrentUser, "Software", "before", RegValue::fromDWord(1));
    try {
        win::regfile::importFile(*reg, file.string());
        ADD_FAILURE() << "a key 40,000 levels deep was imported";
    } catch (const win::RegFileError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_NE(std::string(e.what()).find("more than 512 levels deep"), std::string::npos) << e.what();
    }
    // Adds up every file in the folder, so data left in a side file would count too. The limit is
    // 1 MiB.
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        size += entry.file_size();
    EXPECT_LT(size, 1u << 20);
}

TEST(RegistryKeyName, ParsesRootsAndRefusesOthers)
{
    // Roots are accepted in long and short form and in any letter case. The returned path keeps
    // its spelling but loses the backslash after the root, so "HKLM\" and "HKLM" mean the same.
    const std::tuple<const char*, RootKey, const char*> good[] = {
        {"HKCU", RootKey::CurrentUser, ""},
        {"hkcu\\Software\\X", RootKey::CurrentUser, "Software\\X"},
        {"HKEY_LOCAL_MACHINE\\Software", RootKey::LocalMachine, "Software"},
        {"HKLM\\", RootKey::LocalMachine, ""},
        {"Hkey_Classes_Root\\.pas", RootKey::ClassesRoot, ".pas"},
    };
    for (const auto& [text, root, path] : good) {
        SCOPED_TRACE(text);
        auto [parsedRoot, parsedPath] = Registry::parseKeyName(text);
        EXPECT_EQ(parsedRoot, root);
        EXPECT_EQ(parsedPath, path);
    }
    // The root's name must be followed by a backslash or the end of the text, which rules out
    // "HKCUX". A leading backslash is refused here, although createKey tolerates one in a path.
    for (const char* text : {"", "HKXX\\Software", "Software\\X", "HKCUX", "HKCU\\\\X", "HKLM\\A\\\\B", "\\HKCU"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorKind([&] { Registry::parseKeyName(text); }), RegistryError::Kind::BadPath);
    }
}

TEST_F(RegistryStore, ReadOnlyRootRefusesWritesForEveryProcess)
{
    reg->setValue(RootKey::CurrentUser, "Software\\X", "v", RegValue::fromDWord(1));
    reg->setValue(RootKey::LocalMachine, "Software\\X", "v", RegValue::fromDWord(1));
    reg->setReadOnly(RootKey::CurrentUser, true);

    // Opened after the switch was set through reg, so the setting has to be kept with the store
    // for others to find it. It applies to one root only.
    Registry other(folder.string());
    EXPECT_TRUE(other.isReadOnly(RootKey::CurrentUser));
    EXPECT_FALSE(other.isReadOnly(RootKey::LocalMachine));
    const std::vector<std::function<void()>> writes = {
        [&] { other.setValue(RootKey::CurrentUser, "Software\\X", "v", RegValue::fromDWord(2)); },
        [&] { other.createKey(RootKey::CurrentUser, "Software\\New"); },
        [&] { other.deleteKey(RootKey::CurrentUser, "Software\\X"); },
        [&] { other.deleteValue(RootKey::CurrentUser, "Software\\X", "v"); },
        // A batch touching a read-only root writes nothing anywhere.
        [&] {
            // The permitted change comes first on purpose. If the batch were carried out step by
            // step, the 9 would already be in HKEY_LOCAL_MACHINE when the second change is
            // refused; the check below still finds 1.
            other.apply({RegChange{RegChange::Kind::SetValue, RootKey::LocalMachine, "Software\\X", "v", RegValue::fromDWord(9)},
                         RegChange{RegChange::Kind::DeleteKey, RootKey::CurrentUser, "Software\\X", {}, {}}});
        },
    };
    for (const auto& write : writes)
        EXPECT_EQ(errorKind(write), RegistryError::Kind::AccessDenied);
    // Looks at the data itself, since a refused call could have thrown after writing. Reading
    // stays possible on a read-only root.
    EXPECT_EQ(other.value(RootKey::CurrentUser, "Software\\X", "v")->number, 1u);
    EXPECT_EQ(other.value(RootKey::LocalMachine, "Software\\X", "v")->number, 1u);
    EXPECT_FALSE(other.keyExists(RootKey::CurrentUser, "Software\\New"));

    // HKEY_CLASSES_ROOT shares the switch of HKEY_LOCAL_MACHINE.
    other.setReadOnly(RootKey::ClassesRoot, true);
    // The switch was set through other under its alias, and reg, open all the while, must obey it
    // at once. So the setting cannot be read once at opening and remembered.
    EXPECT_TRUE(reg->isReadOnly(RootKey::LocalMachine));
    EXPECT_EQ(errorKind([&] { reg->setValue(RootKey::LocalMachine, "X", "v", RegValue::fromDWord(1)); }),
              RegistryError::Kind::AccessDenied);

    // Clearing works the same way: other may write right after reg lifts the switch.
    reg->setReadOnly(RootKey::CurrentUser, false);
    other.setValue(RootKey::CurrentUser, "Software\\X", "v", RegValue::fromDWord(3));
    EXPECT_EQ(reg->value(RootKey::CurrentUser, "Software\\X", "v")->number, 3u);
}

TEST_F(RegistryStore, BatchIsAllOrNothing)
{
    reg->setValue(RootKey::CurrentUser, "Batch", "old", RegValue::fromDWord(1));
    // A valid deletion stands before a malformed path. The whole batch must fail, with the key
    // from the first change still in place, whether paths are checked beforehand or the work is
    // undone.
    const std::vector<RegChange> bad = {
        {RegChange::Kind::DeleteKey, RootKey::CurrentUser, "Batch", {}, {}},
        {RegChange::Kind::SetValue, RootKey::CurrentUser, "Batch\\\\Bad", "v", RegValue::fromDWord(2)},
    };
    EXPECT_EQ(errorKind([&] { reg->apply(bad); }), RegistryError::Kind::BadPath);
    EXPECT_EQ(reg->value(RootKey::CurrentUser, "Batch", "old")->number, 1u);

    // Changes take effect in order, so Batch is deleted first and then made again as the parent of
    // New, without its old value. The batch also spans two roots, and deleting a value that does
    // not exist is no reason to fail it.
    reg->apply({
        {RegChange::Kind::DeleteKey, RootKey::CurrentUser, "Batch", {}, {}},
        {RegChange::Kind::SetValue, RootKey::CurrentUser, "Batch\\New", "v", RegValue::fromDWord(2)},
        {RegChange::Kind::SetValue, RootKey::ClassesRoot, ".x", "", RegValue::fromString("y")},
        {RegChange::Kind::DeleteValue, RootKey::CurrentUser, "Missing", "v", {}},
    });
    EXPECT_FALSE(reg->value(RootKey::CurrentUser, "Batch", "old").has_value());
    EXPECT_EQ(reg->value(RootKey::CurrentUser, "Batch\\New", "v")->number, 2u);
    EXPECT_EQ(reg->value(RootKey::LocalMachine, "Software\\Classes\\.x", "")->text, "y");
}

TEST_F(RegistryStore, SeveralProcessesWritingAtOnceLoseNothing)
{
    // Eight writers with 50 values each must leave 400 values in one shared key; a lost update
    // would show up as a smaller count.
    constexpr int writers = 8;
    constexpr int valuesEach = 50;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child opens its own store and leaves the inherited one alone. It ends with _exit,
        // which skips destructors and exit handlers, so it never runs the parent's teardown or the
        // rest of the tests.
        if (pid == 0) {
            int failures = 0;
            try {
                Registry mine(folder.string());
                for (int i = 0; i < valuesEach; ++i) {
                    const std::string n = std::to_string(w) + "-" + std::to_string(i);
                    // The number encodes writer and index, and i stays below 1000, so no two
                    // values are equal: writer 3 stores 3007 under "3-7".
                    mine.setValue(RootKey::CurrentUser, "Shared", n, RegValue::fromDWord(static_cast<std::uint32_t>(w * 1000 + i)));
                    mine.createKey(RootKey::CurrentUser, "Shared\\Writer" + std::to_string(w) + "\\" + std::to_string(i));
                }
            } catch (const std::exception& e) {
                // Test failures recorded in a child would not reach the parent process, so the
                // reason goes to stderr and the outcome into the exit status.
                std::fprintf(stderr, "writer %d: %s\n", w, e.what());
                failures = 1;
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    // All writers must be finished before anything is counted. A child killed by a signal has no
    // exit status, hence the WIFEXITED test before the status is read.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, "Shared").size(), static_cast<std::size_t>(writers * valuesEach));
    for (int w = 0; w < writers; ++w) {
        // Each writer's subkeys hang below a parent that all of them share, so this also covers
        // creating keys under the same parent at the same time.
        EXPECT_EQ(reg->subKeyNames(RootKey::CurrentUser, "Shared\\Writer" + std::to_string(w)).size(), std::size_t(valuesEach));
        for (int i = 0; i < valuesEach; ++i) {
            auto v = reg->value(RootKey::CurrentUser, "Shared", std::to_string(w) + "-" + std::to_string(i));
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(v->number, static_cast<std::uint32_t>(w * 1000 + i));
        }
    }
}

TEST_F(RegistryStore, DamagedFileIsReadAsEmptyAndNeverWritten)
{
    // A store with something in it, closed so that everything is in the main file.
    reg->setValue(RootKey::CurrentUser, "Software\\Kept", "v", RegValue::fromString(std::string(20000, 'x')));
    reg.reset();
    const fs::path file = folder / "HKEY_CURRENT_USER.db";
    const std::string healthy = readFile(file);
    // Makes sure the cuts below really remove data: with more than 8192 bytes, half the file is at
    // least 4096 bytes and the first 4096 are less than all of it.
    ASSERT_GT(healthy.size(), 8192u);

    // The damage ranges from a file that was never a store to one that lacks only its last 1000
    // bytes, where the beginning still looks healthy.
    const std::pair<const char*, std::string> damages[] = {
        {"garbage", std::string(3000, '\x5A')},
        {"header only", healthy.substr(0, 100)},
        {"cut inside the header", healthy.substr(0, 40)},
        {"first page", healthy.substr(0, 4096)},
        {"half", healthy.substr(0, healthy.size() / 2)},
        {"cut mid-page", healthy.substr(0, healthy.size() - 1000)},
    };
    for (const auto& [what, bytes] : damages) {
        SCOPED_TRACE(what);
        writeFile(file, bytes);
        // Opened anew for each kind of damage, so nothing learned about the previous file carries
        // over. Opening must not throw; reads then act as if the root were empty.
        Registry damaged(folder.string());
        EXPECT_FALSE(damaged.keyExists(RootKey::CurrentUser, "Software\\Kept"));
        EXPECT_FALSE(damaged.value(RootKey::CurrentUser, "Software\\Kept", "v").has_value());
        EXPECT_TRUE(damaged.subKeyNames(RootKey::CurrentUser, "Software").empty());
        EXPECT_FALSE(damaged.isReadOnly(RootKey::CurrentUser));
        // Written out instead of using errorKind() because the message matters too: it has to name
        // the damaged file, so that the user can tell which one it is.
        try {
            damaged.setValue(RootKey::CurrentUser, "Software\\Kept", "w", RegValue::fromDWord(1));
            ADD_FAILURE() << "write to a damaged store succeeded";
        } catch (const RegistryError& e) {
            EXPECT_EQ(e.kind(), RegistryError::Kind::Storage);
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(errorKind([&] { damaged.deleteKey(RootKey::CurrentUser, "Software"); }), RegistryError::Kind::Storage);
        // Compares the file byte for byte after the refused writes: the store neither repairs nor
        // replaces it, and what is left of the data stays there.
        EXPECT_EQ(readFile(file), bytes);

        // The other root's file is unaffected.
        damaged.setValue(RootKey::LocalMachine, "Software", "ok", RegValue::fromDWord(1));
        // Each root has a file of its own, so damage to one does not stop reading or writing in
        // the other.
        EXPECT_TRUE(damaged.value(RootKey::LocalMachine, "Software", "ok").has_value());
    }
}

TEST(RegistryFolder, FollowsTheEnvironmentAndIsMadePrivate)
{
    const std::string sandbox = qvntest::sandboxRoot().string();
    // The variable must be set before this test runs, since a std::string cannot be built from a
    // null pointer. Its value is put back further down because the environment is shared by all
    // tests in the process.
    const std::string saved = std::getenv("QVN_REGISTRY_DIR");
    ::setenv("QVN_REGISTRY_DIR", (sandbox + "/explicit").c_str(), 1);
    // The explicit folder wins and is used as it stands. Without it the folder lies below
    // XDG_CONFIG_HOME, and without that below .config in HOME. These are EXPECT checks, which
    // carry on after a failure, so the lines that restore the environment are still reached.
    EXPECT_EQ(Registry::defaultFolder(), sandbox + "/explicit");
    ::unsetenv("QVN_REGISTRY_DIR");
    ::setenv("XDG_CONFIG_HOME", (sandbox + "/xdg").c_str(), 1);
    EXPECT_EQ(Registry::defaultFolder(), sandbox + "/xdg/quorvane/registry");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::defaultFolder(), std::string(std::getenv("HOME")) + "/.config/quorvane/registry");
    ::setenv("XDG_CONFIG_HOME", (sandbox + "/config").c_str(), 1);
    ::setenv("QVN_REGISTRY_DIR", saved.c_str(), 1);

    const std::string folder = sandbox + "/fresh/nested/registry";
    Registry reg(folder);
    // Reading from a store whose folder was not there before gives a plain "no" instead of an
    // error.
    EXPECT_FALSE(reg.keyExists(RootKey::CurrentUser, "Software"));
    reg.createKey(RootKey::CurrentUser, "Software");
    // The word struct is needed because stat also names the function called on the next line.
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must give full access to
    // the owner and none to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second, temporary store finds the key while reg is still open, so the write has already
    // reached the new folder.
    EXPECT_TRUE(Registry(folder).keyExists(RootKey::CurrentUser, "Software"));
}
