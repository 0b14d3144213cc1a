// qvn-reg run as a program, on a store in the test's sandbox.
#include "win/Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program. Passing environ on is how the QVN_REGISTRY_DIR set
// in SetUp reaches qvn-reg.
extern char** environ;

namespace fs = std::filesystem;
using win::RegValue;
using win::Registry;
using win::RootKey;

using qvntest::readFile;
using qvntest::writeFile;

namespace {

// A code of -1 stands for a program that did not start or did not exit by itself; real exit codes
// run from 0 to 255.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// posix_spawn does no PATH search, so without QVN_BUILD_DIR the bare name is looked for in the
// current folder.
std::string program()
{
    const char* build = std::getenv("QVN_BUILD_DIR");
    return build ? std::string(build) + "/bin/qvn-reg" : std::string("qvn-reg");
}

// Returns at once with the process still running, or -1 if it could not be started. The caller
// must hand the result to finish, which collects it. The io folder must exist and belong to this
// run alone, since the three file names in it are fixed.
pid_t start(const std::vector<std::string>& args, const fs::path& io, const std::string& input)
{
    // Written before the start because the child opens it for reading. A file also ends, so a
    // question that gets no answer meets end of input instead of waiting for a terminal.
    writeFile(io / "in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These take effect in the child, not here: they put the three files on its descriptors 0, 1
    // and 2. Keeping standard output and error apart lets tests check that a message went to the
    // right one.
    posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string path = program();
    // The pointers refer to path and args, which therefore have to stay alive until the spawn call
    // is done. The casts only satisfy its signature; the strings are not changed.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the result, not in errno.
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int finish(pid_t pid)
{
    int status = 0;
    // A failed start has to be caught before waitpid, which takes -1 as "any child" and could
    // collect a different run. Death by a signal gives -1 as well, so a crash cannot pass for an
    // expected exit code.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Gives each test a store of its own that two parties share: the qvn-reg processes, which find it
// through the environment, and reg, which opens the same folder in this process. Tests prepare and
// check the store through reg, so a mistake in the program's output cannot hide one in what it
// stored.
class QvnReg : public testing::Test {
protected:
    void SetUp() override
    {
        work = qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        // The variable and reg must name the same folder, and the variable has to be set before
        // the first run because a child gets its environment when it starts.
        folder = work / "registry";
        ::setenv("QVN_REGISTRY_DIR", folder.c_str(), 1);
        reg = std::make_unique<Registry>(folder.string());
    }

    // Runs the program to its end. With the default input any question it asks meets end of input
    // at once.
    Outcome run(const std::vector<std::string>& args, const std::string& input = {})
    {
        // A new folder for each run, so the output of earlier runs stays in the sandbox next to
        // that of later ones.
        fs::path io = work / ("io" + std::to_string(runs++));
        fs::create_directories(io);
        Outcome result;
        // The wait comes before the reads below; otherwise the output files could still be
        // incomplete.
        result.code = finish(start(args, io, input));
        result.out = readFile(io / "out");
        result.err = readFile(io / "err");
        return result;
    }

    // Empty if the value does not exist, which tests use to check deletions.
    std::optional<RegValue> value(const std::string& path, const std::string& name)
    {
        return reg->value(RootKey::CurrentUser, path, name);
    }

    fs::path work;
    fs::path folder;
    std::unique_ptr<Registry> reg;
    int runs = 0;
};

const char* const kOk = "The operation completed successfully.\n";
const char* const kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";

} // namespace

TEST_F(QvnReg, QueryLaysOutValuesAndSubkeysAsRegExeDoes)
{
    // Stored out of order on purpose: the listing below has the unnamed value first and the others
    // by name. The same goes for the subkeys, where Sub is created before Other but listed after
    // it.
    reg->setValue(RootKey::CurrentUser, "Software\\Test", "", RegValue::fromString("def"));
    reg->setValue(RootKey::CurrentUser, "Software\\Test", "Name", RegValue::fromString("hello world"));
    reg->setValue(RootKey::CurrentUser, "Software\\Test", "Num", RegValue::fromDWord(31));
    reg->setValue(RootKey::CurrentUser, "Software\\Test", "Bin", RegValue::fromBinary({0x01, 0xAB}));
    reg->setValue(RootKey::CurrentUser, "Software\\Test", "Empty", RegValue::fromBinary({}));
    // Creates Sub only as a parent, without values. The plain query must show Sub but not Deep,
    // which is one level too far down.
    reg->setValue(RootKey::CurrentUser, "Software\\Test\\Sub\\Deep", "x", RegValue::fromString("y"));
    reg->createKey(RootKey::CurrentUser, "Software\\Test\\Other");

    Outcome all = run({"query", "HKCU\\Software\\Test"});
    EXPECT_EQ(all.code, 0);
    // Number 31 is shown in hexadecimal as 0x1f. A value without bytes still gets the blanks that
    // separate the columns.
    EXPECT_EQ(all.out, "\nHKEY_CURRENT_USER\\Software\\Test\n"
                       "    (Default)    REG_SZ    def\n"
                       "    Bin    REG_BINARY    01AB\n"
                       "    Empty    REG_BINARY    \n"
                       "    Name    REG_SZ    hello world\n"
                       "    Num    REG_DWORD    0x1f\n"
                       "\n"
                       "HKEY_CURRENT_USER\\Software\\Test\\Other\n"
                       "HKEY_CURRENT_USER\\Software\\Test\\Sub\n");
    EXPECT_EQ(all.err, "");

    // One value, found in any case and shown as stored.
    Outcome one = run({"QUERY", "hkey_current_user\\Software\\Test", "/V", "num"});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out, "\nHKEY_CURRENT_USER\\Software\\Test\n    Num    REG_DWORD    0x1f\n");

    // A default value that was never set is reported as such and succeeds, unlike a missing named
    // value, which is an error. The switch is also accepted with a dash.
    Outcome unset = run({"query", "HKCU\\Software\\Test\\Other", "-ve"});
    EXPECT_EQ(unset.code, 0);
    EXPECT_EQ(unset.out, "\nHKEY_CURRENT_USER\\Software\\Test\\Other\n    (Default)    REG_SZ    (value not set)\n");

    // With /s the listing goes down to Deep, and Sub is printed although it holds no values.
    Outcome tree = run({"query", "HKCU\\Software\\Test\\Sub", "/s"});
    EXPECT_EQ(tree.code, 0);
    EXPECT_EQ(tree.out, "\nHKEY_CURRENT_USER\\Software\\Test\\Sub\n"
                        "\nHKEY_CURRENT_USER\\Software\\Test\\Sub\\Deep\n"
                        "    x    REG_SZ    y\n"
                        "\nEnd of search: 2 match(es) found.\n");

    // With a value name, only keys that hold it are printed, so Sub is left out. The name matches
    // in any case: X finds x.
    Outcome search = run({"query", "HKCU\\Software", "/v", "X", "/s"});
    EXPECT_EQ(search.code, 0);
    EXPECT_EQ(search.out, "\nHKEY_CURRENT_USER\\Software\\Test\\Sub\\Deep\n"
                          "    x    REG_SZ    y\n"
                          "\nEnd of search: 1 match(es) found.\n");
}

TEST_F(QvnReg, AddStoresEachTypeAndCreatesKeys)
{
    // The arguments are what follows the key on the command line; the name is the one to look up
    // afterwards, empty for the default value.
    struct Case {
        std::vector<std::string> args;
        const char* name;
        RegValue expected;
    };
    // Without /t the type is REG_SZ, and without /d the data is an empty string, zero or no bytes,
    // depending on the type. Whatever follows /v or /d is taken as it stands, even if it begins
    // with a slash. Binary data is read as pairs of digits in any case: fe340EAD gives FE 34 0E
    // AD.
    const Case cases[] = {
        {{"/v", "S", "/d", "text with  blanks"}, "S", RegValue::fromString("text with  blanks")},
        {{"/v", "Empty"}, "Empty", RegValue::fromString("")},
        {{"/v", "D", "/t", "REG_DWORD", "/d", "42"}, "D", RegValue::fromDWord(42)},
        {{"-v", "H", "-t", "reg_dword", "-d", "0xFFFFFFFF"}, "H", RegValue::fromDWord(0xFFFFFFFF)},
        {{"/v", "Z", "/t", "REG_DWORD"}, "Z", RegValue::fromDWord(0)},
        {{"/v", "B", "/t", "REG_BINARY", "/d", "fe340EAD"}, "B", RegValue::fromBinary({0xFE, 0x34, 0x0E, 0xAD})},
        {{"/v", "NoBytes", "/t", "REG_BINARY"}, "NoBytes", RegValue::fromBinary({})},
        {{"/ve", "/d", "default"}, "", RegValue::fromString("default")},
        {{"/v", "C:\\path\\file.pas", "/d", "/not/a/switch"}, "C:\\path\\file.pas", RegValue::fromString("/not/a/switch")},
    };
    // The first case also has to create the key; the later ones add to it and must not need /f, as
    // each has a new value name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"add", "HKCU\\Software\\Added"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome added = run(args);
        EXPECT_EQ(added.code, 0) << added.err;
        EXPECT_EQ(added.out, kOk);
        EXPECT_EQ(value("Software\\Added", c.name), c.expected);
    }
    // Without a value switch only the key is made, with its missing parents. HKCR is a view of
    // Software\Classes under the local machine root, so the key is looked for there.
    EXPECT_EQ(run({"add", "HKCR\\.pas\\Shell\\Open"}).code, 0);
    EXPECT_TRUE(reg->keyExists(RootKey::LocalMachine, "Software\\Classes\\.pas\\Shell\\Open"));
}

TEST_F(QvnReg, ErrorsAreWordedAsRegExeWordsThemAndFail)
{
    // The only value in the store, checked again at the end to show that none of the failing
    // commands touched it.
    reg->setValue(RootKey::CurrentUser, "Software\\X", "v", RegValue::fromDWord(1));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The hint names the operation once that has been recognised; with no operation or an unknown
    // one it points to the general help.
    const std::string querySyntax = "ERROR: Invalid syntax.\nType \"qvn-reg QUERY /?\" for usage.\n";
    const std::string addSyntax = "ERROR: Invalid syntax.\nType \"qvn-reg ADD /?\" for usage.\n";
    // Grouped by what is wrong: the syntax, the key name, a missing target, then the data. A
    // repeated or contradictory switch is a syntax error, and so is /va outside delete. An empty
    // part between two backslashes or a bare root to delete is a bad key name. 4294967296 is one
    // more than 32 bits can hold, and abc has an odd number of digits for REG_BINARY.
    const Case cases[] = {
        {{}, "ERROR: Invalid syntax.\nType \"qvn-reg /?\" for usage.\n"},
        {{"frobnicate", "HKCU"}, "ERROR: Invalid syntax.\nType \"qvn-reg /?\" for usage.\n"},
        {{"query"}, querySyntax},
        {{"query", "HKCU\\Software", "extra"}, querySyntax},
        {{"query", "HKCU\\Software", "/v"}, querySyntax},
        {{"query", "HKCU\\Software", "/v", "a", "/ve"}, querySyntax},
        {{"query", "HKCU\\Software", "/f"}, querySyntax},
        {{"query", "HKCU\\Software", "/s", "/s"}, querySyntax},
        {{"add", "HKCU\\Software", "/v", "a", "/va"}, addSyntax},
        {{"query", "HKXX\\Software"}, "ERROR: Invalid key name.\nType \"qvn-reg QUERY /?\" for usage.\n"},
        {{"query", "Software\\X"}, "ERROR: Invalid key name.\nType \"qvn-reg QUERY /?\" for usage.\n"},
        {{"add", "HKCU\\A\\\\B"}, "ERROR: Invalid key name.\nType \"qvn-reg ADD /?\" for usage.\n"},
        {{"delete", "HKCU", "/f"}, "ERROR: Invalid key name.\nType \"qvn-reg DELETE /?\" for usage.\n"},
        {{"query", "HKCU\\Software\\Missing"}, kNotFound},
        {{"query", "HKCU\\Software\\X", "/v", "missing"}, kNotFound},
        {{"delete", "HKCU\\Software\\Missing", "/f"}, kNotFound},
        {{"delete", "HKCU\\Software\\X", "/v", "missing", "/f"}, kNotFound},
        {{"export", "HKCU\\Software\\Missing", "out.reg"}, kNotFound},
        {{"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "abc"},
         "ERROR: Invalid REG_DWORD data \"abc\": give a decimal or 0x hexadecimal number from 0 to 4294967295.\n"},
        {{"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
         "ERROR: Invalid REG_DWORD data \"4294967296\": give a decimal or 0x hexadecimal number from 0 to 4294967295.\n"},
        {{"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "-1"},
         "ERROR: Invalid REG_DWORD data \"-1\": give a decimal or 0x hexadecimal number from 0 to 4294967295.\n"},
        {{"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "0x"},
         "ERROR: Invalid REG_DWORD data \"0x\": give a decimal or 0x hexadecimal number from 0 to 4294967295.\n"},
        {{"add", "HKCU\\Software\\X", "/v", "b", "/t", "REG_BINARY", "/d", "abc"},
         "ERROR: Invalid REG_BINARY data \"abc\": give pairs of hexadecimal digits, such as fe340ead.\n"},
        {{"add", "HKCU\\Software\\X", "/v", "q", "/t", "REG_QWORD", "/d", "1"},
         "ERROR: The type \"REG_QWORD\" is not supported; use REG_SZ, REG_DWORD or REG_BINARY.\n"},
        {{"import", "no-such-file.reg"}, "ERROR: cannot open no-such-file.reg: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Outcome failed = run(c.args);
        EXPECT_EQ(failed.code, 1);
        EXPECT_EQ(failed.err, c.err);
        // Errors go to standard error alone, so a script reading the output never sees them.
        EXPECT_EQ(failed.out, "");
    }
    EXPECT_EQ(value("Software\\X", "v"), RegValue::fromDWord(1));
    // Still one value: no n, b or q was left behind by the rejected add commands.
    EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, "Software\\X").size(), 1u);
}

TEST_F(QvnReg, ReadOnlyRootIsAccessDenied)
{
    reg->setValue(RootKey::CurrentUser, "Software\\X", "v", RegValue::fromDWord(1));
    // Comes after the value is stored, since writes to this root are refused from here on. The
    // child must see it too, so the setting has to live in the store and not just in this object.
    reg->setReadOnly(RootKey::CurrentUser, true);
    // Both commands carry /f, so they get as far as the write instead of stopping at a question.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add", "HKCU\\Software\\X", "/v", "v", "/d", "2", "/f"}, {"delete", "HKCU\\Software\\X", "/f"}}) {
        Outcome denied = run(args);
        EXPECT_EQ(denied.code, 1);
        EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
    }
    // Reading a read-only root still works.
    EXPECT_EQ(run({"query", "HKCU\\Software\\X"}).code, 0);
    EXPECT_EQ(value("Software\\X", "v"), RegValue::fromDWord(1));
}

TEST_F(QvnReg, QuestionsWithoutForceDefaultToNo)
{
    // Stored as Name but typed as name below, so the question appears only if the existing value
    // is found regardless of case.
    reg->setValue(RootKey::CurrentUser, "Software\\X", "Name", RegValue::fromString("old"));
    reg->setValue(RootKey::CurrentUser, "Software\\X", "", RegValue::fromString("old default"));
    const std::string ask = "Value name exists, overwrite(Yes/No)? "; // the name as typed
    const std::string canceled = "The operation was canceled by the user.\n";
    struct Case {
        const char* input;
        std::string out;
        int code;
        const char* stored;
    };
    // The order matters: the first three cases need the old text still in place, and only the last
    // one replaces it. At end of input the program ends the question's line itself, hence the
    // extra line break in the first case; a typed answer is not echoed, so the others have none.
    // An answer that is neither yes nor no brings the question again.
    const Case cases[] = {
        {"", ask + "\n" + canceled, 1, "old"},
        {"no\n", ask + canceled, 1, "old"},
        {"maybe\nN\n", ask + ask + canceled, 1, "old"},
        {"Yes\n", ask + kOk, 0, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Outcome asked = run({"add", "HKCU\\Software\\X", "/v", "name", "/d", "new"}, c.input);
        EXPECT_EQ(asked.out, c.out);
        EXPECT_EQ(asked.code, c.code);
        // Looked up with the stored spelling; the typed one must have reached the same value.
        EXPECT_EQ(value("Software\\X", "Name")->text, c.stored);
    }
    // The default value has no name to show, so the question says (Default). A single letter is
    // enough as an answer.
    Outcome defaultValue = run({"add", "HKCU\\Software\\X", "/ve", "/d", "new"}, "y\n");
    EXPECT_EQ(defaultValue.out, "Value (Default) exists, overwrite(Yes/No)? " + std::string(kOk));

    // No input counts as no here as well. The question repeats the key as typed, with the short
    // root name.
    Outcome keep = run({"delete", "HKCU\\Software\\X"});
    EXPECT_EQ(keep.out, "Permanently delete the registry key HKCU\\Software\\X (Yes/No)? \n" + canceled);
    EXPECT_EQ(keep.code, 1);
    EXPECT_TRUE(reg->keyExists(RootKey::CurrentUser, "Software\\X"));
    Outcome gone = run({"delete", "HKCU\\Software\\X"}, "yes\n");
    EXPECT_EQ(gone.out, "Permanently delete the registry key HKCU\\Software\\X (Yes/No)? " + std::string(kOk));
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "Software\\X"));
}

TEST_F(QvnReg, DeleteTakesValuesOrTheWholeKey)
{
    // Puts back whatever a case removed, so that each one starts from the same four values.
    auto fill = [&] {
        reg->setValue(RootKey::CurrentUser, "Software\\D", "", RegValue::fromString("d"));
        reg->setValue(RootKey::CurrentUser, "Software\\D", "a", RegValue::fromString("1"));
        reg->setValue(RootKey::CurrentUser, "Software\\D", "b", RegValue::fromString("2"));
        reg->setValue(RootKey::CurrentUser, "Software\\D\\Sub", "c", RegValue::fromString("3"));
    };
    using Names = std::vector<std::string>;
    // The switches, and the value names that must be left in the key itself; the empty name is the
    // default value. /v A has to remove a, as names match in any case.
    const std::pair<std::vector<std::string>, Names> cases[] = {
        {{"/v", "A"}, Names{"", "b"}},
        {{"/ve"}, Names{"a", "b"}},
        {{"/va"}, Names{}},
    };
    for (const auto& [extra, left] : cases) {
        fill();
        std::vector<std::string> args{"delete", "HKCU\\Software\\D", "/f"};
        args.insert(args.end(), extra.begin(), extra.end());
        Outcome deleted = run(args);
        EXPECT_EQ(deleted.code, 0) << deleted.err;
        EXPECT_EQ(deleted.out, kOk);
        // After /va the list is empty.
        EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, "Software\\D"), left);
        // Removing values, even all of them, leaves the subkeys alone.
        EXPECT_TRUE(reg->value(RootKey::CurrentUser, "Software\\D\\Sub", "c").has_value());
    }
    fill();
    Outcome asked = run({"delete", "HKCU\\Software\\D", "/v", "a"}, "y\n");
    EXPECT_EQ(asked.out, "Delete the registry value a (Yes/No)? " + std::string(kOk));
    // Without a value switch the key goes together with everything below it.
    EXPECT_EQ(run({"delete", "HKCU\\Software\\D", "/f"}).code, 0);
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "Software\\D\\Sub"));
}

TEST_F(QvnReg, ExportThenImportRestoresTheTree)
{
    // Bytes 0 to 149, so that zero and values above 127 are both among them.
    std::vector<unsigned char> bytes(150);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // Each entry is awkward to write as text: a name and data with backslashes and quotes,
    // characters outside ASCII, a number with its top bit set, and binary data without bytes. The
    // string with a NUL inside needs its length given, or it would end after the x.
    const std::vector<std::pair<std::string, RegValue>> values = {
        {"", RegValue::fromString("default")},
        {"C:\\Projects\\\"My\" Unit.pas", RegValue::fromString("path \\ with \"quotes\"")},
        {"nul", RegValue::fromString(std::string("x\0y", 3))},
        {"unicode", RegValue::fromString("Grüße \xE2\x82\xAC")},
        {"dword", RegValue::fromDWord(0x80000001)},
        {"bytes", RegValue::fromBinary(bytes)},
        {"none", RegValue::fromBinary({})},
    };
    for (const auto& [name, v] : values)
        reg->setValue(RootKey::CurrentUser, "Software\\Round\\Trip", name, v);
    // A key without values has only its own heading to be restored from.
    reg->createKey(RootKey::CurrentUser, "Software\\Round\\Empty");

    const fs::path file = work / "round.reg";
    Outcome exported = run({"export", "HKCU\\Software\\Round", file.string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.out, kOk);
    const std::string written = readFile(file);
    // The file is UTF-16, low byte first: two bytes of byte order mark, then five characters of
    // two bytes each, 12 in all. The length is given because the text contains NULs.
    EXPECT_EQ(written.substr(0, 12), std::string("\xFF\xFEW\0i\0n\0d\0o\0", 12));
    // A line break of carriage return and line feed, each two bytes wide.
    EXPECT_NE(written.find(std::string("\r\0\n\0", 4)), std::string::npos);

    // Without /y an existing file is kept unless the user agrees.
    Outcome kept = run({"export", "HKCU\\Software\\Round", file.string()});
    EXPECT_EQ(kept.code, 1);
    EXPECT_EQ(kept.out, "File " + file.string() + " already exists. Overwrite (Yes/No)? \nThe operation was canceled by the user.\n");
    EXPECT_EQ(run({"export", "HKCU\\Software\\Round", file.string(), "/y"}).code, 0);
    // Holds after both runs: the refused export left the file alone, and the forced one wrote the
    // same bytes again.
    EXPECT_EQ(readFile(file), written);

    // Without this the old values would still be there and the checks below would pass even if the
    // import did nothing.
    ASSERT_TRUE(reg->deleteKey(RootKey::CurrentUser, "Software\\Round"));
    Outcome imported = run({"import", file.string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, kOk);
    for (const auto& [name, v] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value("Software\\Round\\Trip", name), v);
    }
    // The loop finds values that are missing or changed; the count finds any the import added.
    EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, "Software\\Round\\Trip").size(), values.size());
    EXPECT_TRUE(reg->keyExists(RootKey::CurrentUser, "Software\\Round\\Empty"));
}

TEST_F(QvnReg, ImportWithAGarbageLineChangesNothing)
{
    reg->setValue(RootKey::CurrentUser, "Software\\Old", "keep", RegValue::fromDWord(1));
    const fs::path file = work / "bad.reg";
    // Five lines are valid and the sixth is not. The third deletes a key and the next two create
    // one, so applying lines as they are read would already have changed the store when the error
    // is found.
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
                    "[HKEY_CURRENT_USER\\Software\\New]\r\n"
                    "\"a\"=\"1\"\r\n"
                    "this is not a registry line\r\n");
    Outcome bad = run({"import", file.string()});
    EXPECT_EQ(bad.code, 1);
    // Checks only that the message begins with the file and the line number; the wording of the
    // reason is left open.
    EXPECT_EQ(bad.err.rfind("ERROR: " + file.string() + ": line 6: ", 0), 0u) << bad.err;
    EXPECT_TRUE(value("Software\\Old", "keep").has_value());
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "Software\\New"));

    // A file touching a read-only root writes nothing to the other root either.
    writeFile(file, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Fine]\n\"a\"=\"1\"\n[HKEY_LOCAL_MACHINE\\Software\\Locked]\n");
    // The writable root comes first in the file, so its key would already exist if access were
    // checked only on reaching the locked one.
    reg->setReadOnly(RootKey::LocalMachine, true);
    Outcome denied = run({"import", file.string()});
    EXPECT_EQ(denied.code, 1);
    EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
    EXPECT_FALSE(reg->keyExists(RootKey::CurrentUser, "Software\\Fine"));
}

TEST_F(QvnReg, ConcurrentRunsLoseNothing)
{
    constexpr int runners = 4;
    constexpr int valuesEach = 10;
    std::vector<pid_t> pids;
    for (int i = 0; i < valuesEach; ++i) {
        // Started without waiting, so that the four processes of a round overlap and compete for
        // the same key.
        for (int r = 0; r < runners; ++r) {
            // One folder for each process, since they run at the same time and start uses fixed
            // file names.
            fs::path io = work / ("concurrent-" + std::to_string(r) + "-" + std::to_string(i));
            fs::create_directories(io);
            pids.push_back(start({"add", "HKCU\\Software\\Busy", "/v", std::to_string(r) + "-" + std::to_string(i), "/t",
                                  "REG_DWORD", "/d", std::to_string(i)},
                                 io, {}));
        }
        for (pid_t pid : pids)
            EXPECT_EQ(finish(pid), 0);
        // A process can be collected only once; a number left in the list would make finish return
        // -1 in the next round.
        pids.clear();
    }
    // Each process writes its own name, from 0-0 to 3-9, so there must be 40. If one run overwrote
    // another's change, there would be fewer.
    EXPECT_EQ(reg->valueNames(RootKey::CurrentUser, "Software\\Busy").size(), std::size_t(runners * valuesEach));
}

TEST_F(QvnReg, HelpIsShownAndSucceeds)
{
    // Help can be asked for in general or for one operation, with a slash or a dash, and the
    // operation may be written in any case.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, "qvn-reg Operation [Parameter List]"},
        {{"/?"}, "qvn-reg Operation [Parameter List]"},
        {{"query", "/?"}, "qvn-reg QUERY KeyName [/v ValueName | /ve] [/s]"},
        {{"ADD", "-?"}, "qvn-reg ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]"},
        {{"delete", "/?"}, "qvn-reg DELETE KeyName [/v ValueName | /ve | /va] [/f]"},
        {{"export", "/?"}, "qvn-reg EXPORT KeyName FileName [/y]"},
        {{"import", "/?"}, "qvn-reg IMPORT FileName"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        Outcome help = run(args);
        EXPECT_EQ(help.code, 0);
        // Only the usage line is fixed; the text around it may change. It must be on standard
        // output, as help that was asked for is not an error.
        EXPECT_NE(help.out.find(expected), std::string::npos) << help.out;
    }
}
