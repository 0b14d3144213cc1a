/*
 * Checks TRegVSS against the fixture's registry store: the list of SourceSafe databases, the
 * current database, the program folder, the admin program and the keyword masks. A test first puts
 * values into the store or files into test folders, then questions TRegVSS, and reads back what
 * was written through stored(). Message boxes are scripted, so they have to be queued before the
 * call that shows them. The database list lives under the current user unless VSSVersion is 5,
 * while the current database and the library path are kept under the local machine.
 */
#include "SettingsFixture.h"

#include "vcl/Prompts.h"
#include "TestSupport.h"
#include "uQVNRegistry.h"

#include <memory>

namespace {

const QString VSSKey = QStringLiteral("Software\\Microsoft\\SourceSafe");
const QString DatabasesKey = VSSKey + QStringLiteral("\\Databases");
const QString ClassKey = QStringLiteral("CLSID\\{783CD4E4-9D54-11CF-B8EE-00608CC9A71F}\\InprocServer32");
const win::RootKey HKCU = win::RootKey::CurrentUser;
const win::RootKey HKLM = win::RootKey::LocalMachine;

QString pathOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

} // namespace

class SourceSafeKeys : public SettingsTest {
protected:
    // The guard installs the scripted prompts for the length of one test. The fixture keeps its
    // own shared pointer to them, because TearDown and the checks below still have to question the
    // script.
    void SetUp() override
    {
        SettingsTest::SetUp();
        prompts = std::make_shared<vcl::ScriptedPrompts>();
        guard = std::make_unique<vcl::ScopedPrompts>(prompts);
    }
    // A box that was queued but not shown fails the test here, as does a failure the script
    // recorded. The checks come before the guard is released and the base fixture is torn down.
    void TearDown() override
    {
        EXPECT_TRUE(prompts->pending().isEmpty()) << prompts->pending().join("; ").toStdString();
        EXPECT_TRUE(prompts->failures().isEmpty()) << prompts->failures().join("; ").toStdString();
        guard.reset();
        SettingsTest::TearDown();
    }
    // One folder is stored without and one with a trailing slash, so the tests see both forms a
    // database entry can have.
    void listDatabases(win::RootKey root = HKCU)
    {
        putString(DatabasesKey, "Main", "/srv/vss/main", root);
        putString(DatabasesKey, "Other", "/srv/vss/other/", root);
    }
    // Queues one box answered with IDOK, so a test calls it once per expected message.
    void expectPermissionMessage()
    {
        prompts->expectMessageBox("You do not have enough permissions", vcl::IDOK);
    }
    // The mask 0xF0 keeps the icon bits of the flags and drops the button bits below them. A wrong
    // count ends only this helper, not the test that called it.
    void checkPermissionMessagesShown(int count)
    {
        ASSERT_EQ(prompts->shownPrompts().size(), count);
        for (const vcl::ShownPrompt& shown : prompts->shownPrompts()) {
            EXPECT_EQ(shown.text, TRegVSS::PermissionMessage);
            EXPECT_EQ(shown.flags & 0xF0u, vcl::MB_ICONERROR);
        }
    }

    std::shared_ptr<vcl::ScriptedPrompts> prompts;
    std::unique_ptr<vcl::ScopedPrompts> guard;
};

TEST_F(SourceSafeKeys, DatabaseListAndIniPaths)
{
    listDatabases();
    TRegVSS vss;
    EXPECT_EQ(vss.GetDatabaseNames(), (QStringList{"Main", "Other"}));
    EXPECT_EQ(vss.DatabaseCount(), 2);
    EXPECT_EQ(vss.GetDatabaseIniPath("Main"), "/srv/vss/main/SrcSafe.ini");
    EXPECT_EQ(vss.GetDatabaseIniPath("other"), "/srv/vss/other/SrcSafe.ini") << "a trailing / is not doubled";
    // An unknown name yields the bare file name without a folder, not an empty string.
    EXPECT_EQ(vss.GetDatabaseIniPath("Unknown"), "SrcSafe.ini");
    EXPECT_EQ(vss.GetDatabaseName("/SRV/vss/OTHER/srcsafe.INI"), "Other");
    EXPECT_EQ(vss.GetDatabaseName("/srv/vss/none/SrcSafe.ini"), QString());

    // The caller passes the path of the ini file, but the folder is what gets stored:
    // /srv/vss/third/SrcSafe.ini becomes /srv/vss/third. The same object then finds the new entry
    // without being created again.
    vss.AddDatabase("Third", "/srv/vss/third/SrcSafe.ini");
    EXPECT_EQ(stored(DatabasesKey, "Third"), win::RegValue::fromString("/srv/vss/third"));
    EXPECT_EQ(vss.GetDatabaseName("/srv/vss/third/SrcSafe.ini"), "Third");
}

TEST_F(SourceSafeKeys, TheVersion5LibraryKeepsTheListUnderTheLocalMachine)
{
    QVNConsts()->VSSVersion = 5;
    listDatabases(HKLM);
    TRegVSS vss;
    EXPECT_EQ(vss.DatabaseCount(), 2);
    vss.AddDatabase("Third", "/srv/vss/third/SrcSafe.ini");
    EXPECT_TRUE(stored(DatabasesKey, "Third", HKLM).has_value());
    EXPECT_FALSE(stored(DatabasesKey, "Third", HKCU).has_value());
}

TEST_F(SourceSafeKeys, CurrentDatabaseFallBacks)
{
    // An unset optional means the value is absent, which differs from an empty string that is
    // stored. The last row shows that a filled API value decides alone: its folder is unknown, so
    // the result is Main, although Current Database names Other.
    struct Row {
        const char* what;
        std::optional<QString> api, current;
        QString expected;
    } rows[] = {
        {"neither value: the first database", {}, {}, "Main"},
        {"API Current Database", "/srv/vss/other", "/srv/vss/main", "Other"},
        {"with a trailing /, any case", "/SRV/VSS/OTHER/", {}, "Other"},
        {"Current Database without the API value", {}, "/srv/vss/other", "Other"},
        {"an empty API value falls back as well", "", "/srv/vss/other", "Other"},
        {"a folder not in the list: the first database", "/srv/vss/gone", "/srv/vss/other", "Main"},
    };
    listDatabases();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one store. Without this, Current Database from the second row would still
        // be there in the third, which needs it absent.
        for (const char* name : {"API Current Database", "Current Database"})
            store().deleteValue(HKLM, VSSKey.toStdString(), name);
        if (row.api)
            putString(VSSKey, "API Current Database", *row.api, HKLM);
        if (row.current)
            putString(VSSKey, "Current Database", *row.current, HKLM);
        EXPECT_EQ(TRegVSS().GetCurrentDatabaseName(), row.expected);
    }
    // The API value of the last row is still stored, but with no list there is no first database
    // to fall back to.
    store().deleteKey(HKCU, DatabasesKey.toStdString());
    EXPECT_EQ(TRegVSS().GetCurrentDatabaseName(), QString()) << "an empty list";
}

TEST_F(SourceSafeKeys, SetCurrentDatabaseWritesTheFolder)
{
    listDatabases();
    TRegVSS vss;
    // The folder goes into the API value, the one that wins over Current Database when the name is
    // read again.
    vss.SetCurrentDatabase("/srv/vss/other/SrcSafe.ini");
    EXPECT_EQ(stored(VSSKey, "API Current Database", HKLM), win::RegValue::fromString("/srv/vss/other"));
    EXPECT_EQ(vss.GetCurrentDatabaseName(), "Other");
}

TEST_F(SourceSafeKeys, FailedWritesToAReadOnlyLocalMachine)
{
    // Version 5 moves the database list to the local machine too, so AddDatabase runs into the
    // read-only root like the other two writes. The root is locked after the test values are in
    // place.
    QVNConsts()->VSSVersion = 5;
    listDatabases(HKLM);
    putString(VSSKey, "API Current Database", "/srv/vss/other", HKLM);
    store().setReadOnly(HKLM, true);
    TRegVSS vss;
    EXPECT_EQ(vss.GetCurrentDatabaseName(), "Other") << "reads still work";

    // One box for each of the three writes that follow. SetCurrentDatabase shows one only because
    // ShowMessage is passed; its default, used further down, lets the exception through.
    expectPermissionMessage();
    expectPermissionMessage();
    expectPermissionMessage();
    vss.AddDatabase("Third", "/srv/vss/third/SrcSafe.ini");
    vss.SetProgramFolder("/opt/vss/win32");
    vss.SetCurrentDatabase("/srv/vss/main/SrcSafe.ini", TRegVSS::TWriteFailure::ShowMessage);
    checkPermissionMessagesShown(3);
    EXPECT_THROW(vss.SetCurrentDatabase("/srv/vss/main/SrcSafe.ini"), win::RegistryError)
        << "after the selection dialog the failure propagates";
    // The failed writes left nothing behind in the object either: the old selection and the two
    // databases remain.
    EXPECT_EQ(vss.GetCurrentDatabaseName(), "Other");
    EXPECT_EQ(vss.DatabaseCount(), 2);
}

TEST_F(SourceSafeKeys, ProgramFolder)
{
    const auto install = qvntest::makeDir("vss-install/win32");
    const QString server = writeFile(install / "SSSCC.DLL", "library");
    const QString api = writeFile(qvntest::makeDir("vss-api") / "SSAPI.DLL", "library");
    TRegVSS vss;
    EXPECT_EQ(vss.GetProgramFolder(), QString()) << "nothing registered";
    EXPECT_EQ(vss.GetSSExe(), "SS.EXE") << "looked up in PATH then";

    // The value holds the path of the library, and the program folder is the directory part of it.
    putString(VSSKey, "SCCServerPath", server, HKLM);
    EXPECT_EQ(vss.GetProgramFolder(), pathOf(install));
    EXPECT_EQ(vss.GetSSExe(), pathOf(install) + "/SS.EXE");

    // The server library gone: the folder of the registered automation library, written back.
    std::filesystem::remove(install / "SSSCC.DLL");
    // An empty value name addresses the default value of the key, where COM registers the path of
    // an in-process library.
    putString(ClassKey, QString(), api, win::RootKey::ClassesRoot);
    EXPECT_EQ(vss.GetProgramFolder(), pathOf(qvntest::makeDir("vss-api")));
    // The path written back joins the folder found with SSSCC.DLL, although that folder holds just
    // SSAPI.DLL here.
    EXPECT_EQ(stored(VSSKey, "SCCServerPath", HKLM),
              win::RegValue::fromString((pathOf(qvntest::makeDir("vss-api")) + "/SSSCC.DLL").toStdString()));

    vss.SetProgramFolder("/opt/vss/");
    EXPECT_EQ(stored(VSSKey, "SCCServerPath", HKLM), win::RegValue::fromString("/opt/vss/SSSCC.DLL"));
}

TEST_F(SourceSafeKeys, AdminProgramBesideTheIniOrAnIncludedOne)
{
    const auto db = qvntest::makeDir("admin/db");
    const auto shared = qvntest::makeDir("admin/shared");
    // The first include leads nowhere and must not stop the search. The second is in upper case,
    // with extra spaces on both sides of the path and CRLF line ends, and still has to be
    // understood.
    const QString ini = writeFile(db / "SrcSafe.ini",
                                  "Data_Path = data\r\n#include /nowhere/SrcSafe.ini\r\n#INCLUDE   "
                                      + (pathOf(shared) + "/srcsafe.ini").toUtf8() + "  \r\n");
    TRegVSS vss;
    EXPECT_EQ(vss.GetAdminExe(ini), QString());
    const QString viaInclude = writeFile(shared / "Win32/ssadmin.exe", "program");
    EXPECT_EQ(vss.GetAdminExe(ini), viaInclude);
    // Now both programs exist, and the one beside the ini wins over the one reached through the
    // include.
    const QString beside = writeFile(db / "Win32/ssadmin.exe", "program");
    EXPECT_EQ(vss.GetAdminExe(ini), beside);
    EXPECT_EQ(vss.GetAdminExe(pathOf(qvntest::makeDir("admin/elsewhere") / "missing.ini")), QString());
}

TEST_F(SourceSafeKeys, KeywordMasksFollowIncludes)
{
    const auto dir = qvntest::makeDir("keywords");
    const QString inc = pathOf(dir);
    // The search goes from top.ini to middle.ini, which first points back to top.ini and then
    // names leaf.ini without a folder. The masks are found only if the loop is cut and the search
    // goes on.
    writeFile(dir / "top.ini", "Data_Path = data\n#include " + (inc + "/middle.ini").toUtf8() +
                                   "\n#INCLUDE " + (inc + "/missing.ini").toUtf8() + "\n");
    writeFile(dir / "middle.ini", "#Include " + (inc + "/top.ini").toUtf8() + "\n#include leaf.ini\n");
    writeFile(dir / "leaf.ini", "keyword_masks = *.pas, *.dpr\n");
    writeFile(dir / "loop.ini", "#include " + (inc + "/loop.ini").toUtf8() + "\nKEYWORD_MASKS = *.txt\n");
    // The length is given because the literal begins with a zero byte, at which a plain C string
    // would end. The 100000 characters after it contain no line break.
    writeFile(dir / "garbage.ini", QByteArray("\x00\xff\xfe KEYWORD", 11) + QByteArray(100000, 'x'));
    struct Row {
        const char* ini;
        const char* mask;
        bool expected;
    } rows[] = {
        {"top.ini", "*.PAS", true},       // two includes down, relative to the including file, any case
        {"top.ini", "*.dpr", true},
        {"top.ini", "*.cpp", false},      // the loop back to top.ini and the missing file end the search
        {"loop.ini", "*.TXT", true},
        {"loop.ini", "*.pas", false},
        {"garbage.ini", "*.pas", false},
        {"missing.ini", "*.pas", false},
    };
    TRegVSS vss;
    for (const Row& row : rows)
        EXPECT_EQ(vss.KeywordMasksContain(pathOf(dir / row.ini), row.mask), row.expected) << row.ini << " " << row.mask;
}
