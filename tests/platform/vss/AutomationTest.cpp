// SSAPI.DLL as the add-in reaches it: created through the class registration
// and driven through the automation interfaces, against real databases.
#include "SourceSafeTypeLib_TLB.h"
#include "VssTestSupport.h"

#include "win/Registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using vsstest::codeOf;
using vsstest::newDatabase;
using qvntest::readFile;
using vsstest::writeable;
using vsstest::writeText;

namespace {

void registerAs(int version)
{
    void* library = ::dlopen(QVN_SSAPI_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto registerAsVersion = reinterpret_cast<int (*)(int)>(::dlsym(library, "RegisterAsVersion"));
    ASSERT_NE(registerAsVersion, nullptr);
    ASSERT_EQ(registerAsVersion(version), 0);
}

void setServer(const std::string& path)
{
    win::Registry::instance().setValue(win::RootKey::ClassesRoot, CoVSSDatabase::RegistrationKey(), "",
                                       win::RegValue::fromString(path));
}

std::vector<std::shared_ptr<IVSSVersion>> historyOf(const std::shared_ptr<IVSSItem>& item, std::int32_t flags)
{
    std::vector<std::shared_ptr<IVSSVersion>> versions;
    auto e = item->Versions(flags)->NewEnum();
    for (;;) {
        auto batch = e->Next(3);
        for (const auto& element : batch) {
            auto v = vssQuery<IVSSVersion>(element, IID_IVSSVersion);
            EXPECT_NE(v, nullptr);
            versions.push_back(v);
        }
        if (batch.size() < 3)
            break;
    }
    return versions;
}

class Automation : public testing::Test {
protected:
    void SetUp() override { registerAs(6); }

    std::shared_ptr<IVSSDatabase> open(const std::string& user = "Admin", const std::string& password = "")
    {
        auto db = CoVSSDatabase::Create();
        db->Open(m_ini, user, password);
        return db;
    }

    // Adds a text file under Project (a spec) and returns its item.
    std::shared_ptr<IVSSItem> addFile(const std::shared_ptr<IVSSDatabase>& db, const std::string& project,
                                      const std::string& name, const std::string& text)
    {
        const std::string local = (qvntest::makeDir(m_name + "-add") / name).string();
        writeText(local, text);
        return db->VSSItem(project, false)->Add(local, "", VSSFLAG_USERROYES);
    }

    std::string useDatabase(const std::string& name, bool multipleCheckouts = false)
    {
        m_name = name;
        m_ini = newDatabase(name, multipleCheckouts);
        return m_ini;
    }

    std::string work(const std::string& file) const { return (qvntest::makeDir(m_name + "-work") / file).string(); }

    std::string m_name;
    std::string m_ini;
};

} // namespace

TEST(AutomationRegistration, MissingOrBrokenRegistrationMakesCreationFail)
{
    const fs::path folder = qvntest::makeDir("broken-registration");
    writeText((folder / "SSAPI.DLL").string(), "not a library");
    win::Registry::instance().deleteKey(win::RootKey::ClassesRoot, std::string("CLSID\\") + CLSID_VSSDatabase_Text);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        HRESULT code;
    } cases[] = {
        {"not registered", [] {}, VSS_E_CLASS_NOT_REGISTERED},
        {"empty path", [] { setServer(""); }, VSS_E_CLASS_NOT_REGISTERED},
        {"missing file", [&] { setServer((folder / "missing.dll").string()); }, VSS_E_MODULE_NOT_FOUND},
        {"not a library", [&] { setServer((folder / "SSAPI.DLL").string()); }, VSS_E_BAD_MODULE},
        {"no class object", [] { setServer(fs::read_symlink("/proc/self/exe").string()); }, VSS_E_BAD_MODULE},
    };
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_EQ(codeOf([] { CoVSSDatabase::Create(); }), c.code) << c.what;
    }
    registerAs(6);
    EXPECT_NE(CoVSSDatabase::Create(), nullptr);
    // Reinstalling repairs the registration in place.
    setServer((folder / "missing.dll").string());
    registerAs(6);
    EXPECT_NE(CoVSSDatabase::Create(), nullptr);
}

TEST(AutomationRegistration, ProgramFolderInstallationWritesSccServerPath)
{
    void* library = ::dlopen(QVN_SSAPI_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto install = reinterpret_cast<int (*)(const char*)>(::dlsym(library, "InstallProgramFolder"));
    ASSERT_NE(install, nullptr);
    const std::string folder = fs::path(QVN_SSAPI_PATH).parent_path().string();
    ASSERT_EQ(install(folder.c_str()), 0);
    auto value = win::Registry::instance().value(win::RootKey::LocalMachine, "Software\\Microsoft\\SourceSafe",
                                                 "SCCServerPath");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, folder + "/SSSCC.DLL");
    EXPECT_TRUE(fs::exists(value->text));
}

class AutomationVersion : public Automation, public testing::WithParamInterface<int> {};

TEST_P(AutomationVersion, AnswersTheIdentifiersOfItsRegisteredVersion)
{
    const int version = GetParam();
    useDatabase("version" + std::to_string(version));
    registerAs(version);
    auto db = open();
    const bool six = version == 6;
    auto file = addFile(db, "$/", "a.txt", "text\n");
    file->Label("L1", "why");
    EXPECT_NE(db->QueryInterface(IID_IVSSDatabase), nullptr);
    EXPECT_EQ(db->QueryInterface(IID_IVSSDatabase6) != nullptr, six);
    EXPECT_EQ(std::dynamic_pointer_cast<IVSSDatabase6>(db) != nullptr, six);
    EXPECT_NE(file->QueryInterface(IID_IVSSItem), nullptr);
    EXPECT_EQ(file->QueryInterface(IID_IVSSItem6) != nullptr, six);
    EXPECT_EQ(std::dynamic_pointer_cast<IVSSItem6>(file) != nullptr, six);
    auto newest = file->Versions(VSSFLAG_RECURSNO)->NewEnum()->Next(1).at(0);
    EXPECT_NE(newest->QueryInterface(IID_IVSSVersion), nullptr);
    auto v6 = vssQuery<IVSSVersion6>(newest, IID_IVSSVersion6);
    EXPECT_EQ(v6 != nullptr, six);
    if (v6) {
        EXPECT_EQ(v6->LabelComment(), "why");
    }
    EXPECT_EQ(newest->QueryInterface(IID_IVSSItem), nullptr);

    // With no working folder: empty (6) or the current folder (5).
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(db->VSSItem("$/", false)->LocalSpec(), six ? "" : cwd);
    EXPECT_EQ(file->LocalSpec(), six ? "" : cwd + "/a.txt");
}

INSTANTIATE_TEST_SUITE_P(Versions, AutomationVersion, testing::Values(5, 6));

TEST_F(Automation, OpenReportsSourceSafesErrors)
{
    useDatabase("open");
    EXPECT_EQ(codeOf([&] { open("Alice", std::string(32, 'p')); }), VSS_E_PASSWORD_TOO_LONG);
    try {
        open("Alice", std::string(32, 'p'));
    } catch (const VSSError& e) {
        EXPECT_EQ(e.Message(), "Password too long");
    }
    EXPECT_EQ(codeOf([&] { open("Alice", "wrong"); }), VSS_E_LOGON_FAILED);
    EXPECT_EQ(codeOf([&] { open("Nobody", "secret"); }), VSS_E_LOGON_FAILED);
    auto db = open("alice", "secret");
    EXPECT_EQ(db->UserName(), "Alice");
    EXPECT_EQ(db->SrcSafeIni(), m_ini);
    EXPECT_EQ(db->DatabaseName(), "open");
    EXPECT_EQ(db->CurrentProject(), "$/");
    auto closed = CoVSSDatabase::Create();
    EXPECT_EQ(codeOf([&] { closed->VSSItem("$/", false); }), VSS_E_NOT_OPEN);
}

TEST_F(Automation, PathsAndNames)
{
    useDatabase("paths");
    auto db = open();
    auto project = db->VSSItem("$/", false)->NewSubproject("Proj", "");
    auto other = db->VSSItem("$/", false)->NewSubproject("Other", "");
    for (const char* name : {"b.pas", "A.pas", "c.pas"})
        addFile(db, "$/Proj", name, "x\n");
    for (const char* spec : {"$/Proj", "$/Proj/", "$/proj", "$/PROJ/"}) {
        auto item = db->VSSItem(spec, false);
        EXPECT_EQ(item->Spec(), "$/Proj") << spec;
        EXPECT_EQ(item->Type(), VSSITEM_PROJECT) << spec;
    }
    EXPECT_EQ(db->VSSItem("$/proj/a.PAS", false)->Name(), "A.pas");
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/Proj/none.pas", false); }), VSS_E_NOT_FOUND);

    auto items = project->Items(false);
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Item(1)->Name(), "A.pas");
    EXPECT_EQ(items->Item(2)->Name(), "b.pas");
    EXPECT_EQ(items->Item(3)->Name(), "c.pas");
    EXPECT_EQ(items->Item("B.PAS")->Spec(), "$/Proj/b.pas");

    // A shared file answers for the project it was reached through.
    other->Share(db->VSSItem("$/Proj/b.pas", false), "", 0);
    auto shared = db->VSSItem("$/Other/B.pas", false);
    EXPECT_EQ(shared->Spec(), "$/Other/b.pas");
    EXPECT_EQ(shared->Parent()->Spec(), "$/Other");
    EXPECT_EQ(db->VSSItem("$/Proj/b.pas", false)->Parent()->Spec(), "$/Proj");
    EXPECT_EQ(db->VSSItem("$/", false)->Parent(), nullptr);
}

TEST_F(Automation, IsCheckedOutAndCheckoutOrder)
{
    useDatabase("checkouts", true);
    auto alice = open("Alice", "secret");
    auto bob = open("Bob", "secret");
    addFile(alice, "$/", "a.txt", "a\n");
    auto asAlice = alice->VSSItem("$/a.txt", false);
    auto asBob = bob->VSSItem("$/a.txt", false);
    EXPECT_EQ(asAlice->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);

    asBob->Checkout("bob's", work("bob-a.txt"), VSSFLAG_CHKEXCLUSIVENO);
    EXPECT_EQ(asAlice->IsCheckedOut(), VSSFILE_CHECKEDOUT);
    EXPECT_EQ(asBob->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);

    asAlice->Checkout("alice's", work("alice-a.txt"), VSSFLAG_CHKEXCLUSIVENO);
    EXPECT_EQ(asAlice->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);
    EXPECT_EQ(asBob->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);

    auto list = asAlice->Checkouts();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(1)->UserName(), "Bob");
    EXPECT_EQ(list->Item(1)->LocalSpec(), work("bob-a.txt"));
    EXPECT_EQ(list->Item(1)->VersionNumber(), 1);
    EXPECT_FALSE(list->Item(1)->Machine().empty());
    EXPECT_EQ(list->Item(2)->UserName(), "Alice");
    EXPECT_EQ(list->Item(2)->Comment(), "alice's");
    EXPECT_GT(list->Item(2)->Date(), 40000.0);
    EXPECT_EQ(codeOf([&] { list->Item(3); }), VSS_E_INVALIDARG);
}

TEST_F(Automation, ExclusiveAndSharedCheckouts)
{
    struct Case {
        const char* what;
        bool multiple;
        std::int32_t first, second;
        bool secondWins;
    } cases[] = {
        {"one at a time without Multiple_Checkouts", false, VSSFLAG_CHKEXCLUSIVENO, VSSFLAG_CHKEXCLUSIVENO, false},
        {"exclusive holder", true, VSSFLAG_CHKEXCLUSIVEYES, VSSFLAG_CHKEXCLUSIVENO, false},
        {"exclusive wish", true, VSSFLAG_CHKEXCLUSIVENO, VSSFLAG_CHKEXCLUSIVEYES, false},
        {"both shared", true, VSSFLAG_CHKEXCLUSIVENO, VSSFLAG_CHKEXCLUSIVENO, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        useDatabase("exclusive" + std::to_string(n++), c.multiple);
        auto alice = open("Alice", "secret");
        auto bob = open("Bob", "secret");
        addFile(alice, "$/", "a.txt", "a\n");
        alice->VSSItem("$/a.txt", false)->Checkout("", work("alice.txt"), c.first);
        const HRESULT code = codeOf([&] { bob->VSSItem("$/a.txt", false)->Checkout("", work("bob.txt"), c.second); });
        EXPECT_EQ(code, c.secondWins ? 0 : VSS_E_CHECKED_OUT) << c.what;
        EXPECT_EQ(codeOf([&] { alice->VSSItem("$/a.txt", false)->Checkout("", work("again.txt"), c.second); }),
                  VSS_E_CHECKED_OUT) << c.what;
    }
}

TEST_F(Automation, GetAndCheckoutWithAWriteableLocalFile)
{
    const std::string local = "one\ntwo\nlocal\n";
    struct Case {
        const char* what;
        std::int32_t flags;
        HRESULT code;
        std::string after;
    } cases[] = {
        {"ask", VSSFLAG_REPASK, VSS_E_WRITEABLE, local},
        {"no answer given", 0, VSS_E_WRITEABLE, local},
        {"skip", VSSFLAG_REPSKIP, 0, local},
        {"replace", VSSFLAG_REPREPLACE, 0, "ONE\ntwo\n"},
        {"merge", VSSFLAG_REPMERGE, 0, "ONE\ntwo\nlocal\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        useDatabase("writeable" + std::to_string(n++));
        auto db = open();
        auto file = addFile(db, "$/", "a.txt", "one\ntwo\n");
        const std::string path = work("a.txt");
        file->Checkout("", path, VSSFLAG_GETYES);
        writeText(path, "ONE\ntwo\n");
        file->Checkin("", path, 0);
        // Working on version 1 with local changes; the newest is version 2.
        file->Version(1)->Checkout("", path, VSSFLAG_GETYES | VSSFLAG_REPREPLACE);
        writeText(path, local);
        std::string target = path;
        EXPECT_EQ(codeOf([&] { file->Get(target, c.flags); }), c.code) << c.what;
        EXPECT_EQ(readFile(path), c.after) << c.what;
    }

    // A check-out told to ask fails before anything is recorded.
    useDatabase("writeable-checkout");
    auto db = open();
    auto file = addFile(db, "$/", "a.txt", "one\n");
    const std::string path = work("a.txt");
    writeText(path, "mine\n");
    EXPECT_EQ(codeOf([&] { file->Checkout("", path, VSSFLAG_REPASK | VSSFLAG_GETYES); }), VSS_E_WRITEABLE);
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    file->Checkout("", path, VSSFLAG_REPSKIP | VSSFLAG_GETYES);
    EXPECT_EQ(readFile(path), "mine\n");
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);
}

TEST_F(Automation, CheckinFlags)
{
    struct Case {
        const char* what;
        std::int32_t flags;
        bool change;
        int versionAfter;
        int stateAfter;
        bool localExists;
        bool localWriteable;
    } cases[] = {
        {"changed, replace bits ignored", VSSFLAG_REPASK | VSSFLAG_USERROYES, true, 2, VSSFILE_NOTCHECKEDOUT, true, false},
        {"unchanged, ask checks in", VSSFLAG_UPDASK, false, 2, VSSFILE_NOTCHECKEDOUT, true, false},
        {"unchanged, update checks in", VSSFLAG_UPDUPDATE, false, 2, VSSFILE_NOTCHECKEDOUT, true, false},
        {"unchanged, undo", VSSFLAG_UPDUNCH, false, 1, VSSFILE_NOTCHECKEDOUT, true, false},
        {"keep checked out", VSSFLAG_KEEPYES, true, 2, VSSFILE_CHECKEDOUT_ME, true, true},
        {"delete local", VSSFLAG_DELYES, true, 2, VSSFILE_NOTCHECKEDOUT, false, false},
        {"writeable copy", VSSFLAG_USERRONO, true, 2, VSSFILE_NOTCHECKEDOUT, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        useDatabase("checkin" + std::to_string(n++));
        auto db = open();
        auto file = addFile(db, "$/", "a.txt", "one\n");
        const std::string local = work("a.txt");
        file->Checkout("", local, VSSFLAG_GETYES);
        EXPECT_TRUE(writeable(local)) << c.what;
        if (c.change)
            writeText(local, "two\n");
        file->Checkin("done", local, c.flags);
        EXPECT_EQ(file->VersionNumber(), c.versionAfter) << c.what;
        EXPECT_EQ(file->IsCheckedOut(), c.stateAfter) << c.what;
        EXPECT_EQ(fs::exists(local), c.localExists) << c.what;
        if (c.localExists) {
            EXPECT_EQ(writeable(local), c.localWriteable) << c.what;
        }
    }
}

TEST_F(Automation, UndoCheckoutAndGetOptions)
{
    useDatabase("undo");
    auto db = open();
    auto file = addFile(db, "$/", "a.txt", "one\n");
    const std::string local = work("a.txt");
    file->Checkout("", local, VSSFLAG_GETYES);
    writeText(local, "changed\n");
    file->UndoCheckout(local, VSSFLAG_USERROYES);
    EXPECT_EQ(readFile(local), "one\n");
    EXPECT_FALSE(writeable(local));
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    EXPECT_EQ(codeOf([&] { file->UndoCheckout(local, 0); }), VSS_E_NOT_CHECKED_OUT);

    file->Checkout("", local, VSSFLAG_GETYES);
    file->UndoCheckout(local, VSSFLAG_DELYES);
    EXPECT_FALSE(fs::exists(local));

    // Get uses exactly the path given, wherever it is, and empty means LocalSpec.
    std::string elsewhere = (qvntest::makeDir("undo-elsewhere") / "copy.txt").string();
    file->Get(elsewhere, VSSFLAG_USERRONO | VSSFLAG_TIMEUPD);
    EXPECT_EQ(readFile(elsewhere), "one\n");
    EXPECT_TRUE(writeable(elsewhere));
    db->VSSItem("$/", false)->SetLocalSpec(qvntest::makeDir("undo-folder").string());
    std::string none;
    file->Get(none, 0);
    EXPECT_EQ(none, qvntest::makeDir("undo-folder").string() + "/a.txt");
    EXPECT_EQ(readFile(none), "one\n");
    EXPECT_FALSE(writeable(none));

    // A local copy that cannot be written leaves no check-out behind.
    const std::string unwritable = (qvntest::sandboxRoot() / "no" / "such" / "a.txt").string();
    EXPECT_EQ(codeOf([&] { file->Checkout("", unwritable, VSSFLAG_GETYES); }), VSS_E_FILE);
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
}

TEST_F(Automation, LocalSpecIsSetOrInherited)
{
    useDatabase("localspec");
    auto db = open();
    auto root = db->VSSItem("$/", false);
    auto sub = root->NewSubproject("Sub", "")->NewSubproject("Deep", "");
    auto file = addFile(db, "$/Sub/Deep", "f.pas", "x\n");
    EXPECT_EQ(file->LocalSpec(), "");
    root->SetLocalSpec("/w/root/");
    EXPECT_EQ(root->LocalSpec(), "/w/root");
    EXPECT_EQ(sub->LocalSpec(), "/w/root/Sub/Deep");
    EXPECT_EQ(file->LocalSpec(), "/w/root/Sub/Deep/f.pas");
    db->VSSItem("$/Sub", false)->SetLocalSpec("/elsewhere/sub");
    EXPECT_EQ(file->LocalSpec(), "/elsewhere/sub/Deep/f.pas");
    file->SetLocalSpec("/own/file.pas");
    EXPECT_EQ(file->LocalSpec(), "/own/file.pas");
    // Working folders belong to each user.
    EXPECT_EQ(open("Bob", "secret")->VSSItem("$/Sub/Deep", false)->LocalSpec(), "");

    auto doomed = db->VSSItem("$/Sub", false);
    doomed->Destroy();
    EXPECT_EQ(codeOf([&] { doomed->LocalSpec(); }), VSS_E_DESTROYED);
    EXPECT_NE(codeOf([&] { sub->LocalSpec(); }), 0);
}

TEST_F(Automation, HistoryIsNewestFirstAndProjectLabelsShowBelow)
{
    useDatabase("history");
    auto db = open();
    auto top = db->VSSItem("$/", false)->NewSubproject("Top", "");
    top->NewSubproject("Mid", "");
    auto file = addFile(db, "$/Top/Mid", "f.txt", "1\n");
    const std::string local = work("f.txt");
    for (const char* text : {"2\n", "3\n", "4\n"}) {
        file->Checkout("", local, VSSFLAG_GETYES);
        writeText(local, text);
        file->Checkin(std::string("to ") + text, local, 0);
    }
    top->Label("Release", "first release");
    file->Label("FileLabel", "");

    const auto versions = historyOf(file, VSSFLAG_RECURSNO);
    ASSERT_EQ(versions.size(), 6u);
    EXPECT_EQ(versions[0]->Label(), "FileLabel");
    EXPECT_EQ(versions[0]->VersionNumber(), 5);
    EXPECT_EQ(versions[1]->Label(), "Release");
    EXPECT_EQ(versions[1]->VSSItem()->Spec(), "$/Top");
    EXPECT_EQ(versions[1]->Comment(), "first release");
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(versions[static_cast<std::size_t>(i)]->VersionNumber(), 6 - i);
        EXPECT_EQ(versions[static_cast<std::size_t>(i)]->VSSItem()->Spec(), "$/Top/Mid/f.txt");
        EXPECT_EQ(versions[static_cast<std::size_t>(i)]->UserName(), "Admin");
    }
    EXPECT_EQ(versions[2]->Comment(), "to 4\n");
    EXPECT_EQ(versions[5]->Action(), "Created");

    // The enumerator hands out as many as asked while more remain.
    auto e = file->Versions(VSSFLAG_RECURSNO)->NewEnum();
    EXPECT_EQ(e->Next(4).size(), 4u);
    EXPECT_EQ(e->Next(4).size(), 2u);
    EXPECT_EQ(e->Next(4).size(), 0u);
    e->Reset();
    e->Skip(5);
    EXPECT_EQ(e->Next(1).size(), 1u);

    // A label stands for the versions current when it was made.
    EXPECT_EQ(file->Version("Release")->VersionNumber(), 4);
}

TEST_F(Automation, PinsLinksAndBranch)
{
    useDatabase("pins");
    auto db = open();
    auto root = db->VSSItem("$/", false);
    auto a = root->NewSubproject("A", "");
    auto b = root->NewSubproject("B", "");
    auto file = addFile(db, "$/A", "f.txt", "v1\n");
    const std::string local = work("f.txt");
    file->Checkout("", local, VSSFLAG_GETYES);
    writeText(local, "v2\n");
    file->Checkin("", local, 0);

    // Sharing version 1 into B pins it there.
    b->Share(file->Version(1), "", 0);
    auto pinned = db->VSSItem("$/B/f.txt", false);
    auto links = std::dynamic_pointer_cast<IVSSItem6>(pinned)->Links();
    ASSERT_EQ(links->Count(), 2);
    EXPECT_EQ(links->Item(1)->Spec(), "$/A/f.txt");
    EXPECT_EQ(links->Item(2)->Spec(), "$/B/f.txt");
    EXPECT_EQ(pinned->VersionNumber(), 1);
    std::string got = work("pinned.txt");
    pinned->Get(got, VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(got), "v1\n");
    EXPECT_EQ(codeOf([&] { pinned->Checkout("", work("p.txt"), 0); }), VSS_E_PINNED);

    const auto isPinned = [&](const std::string& spec) {
        std::string lower = spec;
        for (auto& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const auto& v : historyOf(db->VSSItem(spec, false)->Parent(), VSSFLAG_HISTIGNOREFILES | VSSFLAG_RECURSNO)) {
            std::string action = v->Action();
            for (auto& ch : action)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (action.rfind("pinned", 0) == 0 && action.find(lower) != std::string::npos)
                return true;
            if (action.rfind("unpinned", 0) == 0 && action.find(lower) != std::string::npos)
                return false;
        }
        return false;
    };
    EXPECT_TRUE(isPinned("$/B/f.txt"));
    EXPECT_FALSE(isPinned("$/A/f.txt"));

    // Branching gives B its own unpinned file with one link.
    auto branched = std::dynamic_pointer_cast<IVSSItem6>(pinned)->Branch("", 0);
    EXPECT_EQ(branched->Spec(), "$/B/f.txt");
    EXPECT_FALSE(isPinned("$/B/f.txt"));
    auto again = std::dynamic_pointer_cast<IVSSItem6>(db->VSSItem("$/B/f.txt", false));
    EXPECT_EQ(again->Links()->Count(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<IVSSItem6>(file)->Links()->Count(), 1);
    EXPECT_NO_THROW(again->Checkout("", work("b.txt"), VSSFLAG_GETYES));
    EXPECT_EQ(readFile(work("b.txt")), "v1\n");
    EXPECT_EQ(a->Items(false)->Item(1)->VersionNumber(), 2);
}

TEST_F(Automation, VersionItems)
{
    useDatabase("versionitems");
    auto db = open();
    auto file = addFile(db, "$/", "f.txt", "a\nb\nc\n");
    const std::string local = work("f.txt");
    file->Checkout("", local, VSSFLAG_GETYES);
    writeText(local, "A\nb\nc\n");
    file->Checkin("", local, 0);

    auto v1 = file->Version(1);
    EXPECT_EQ(v1->Spec(), "$/f.txt");
    EXPECT_EQ(v1->Name(), "f.txt");
    EXPECT_EQ(v1->VersionNumber(), 1);
    EXPECT_FALSE(v1->Binary());
    EXPECT_FALSE(v1->Deleted());
    EXPECT_EQ(v1->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    EXPECT_EQ(file->VersionNumber(), 2);
    std::string old = work("old.txt");
    v1->Get(old, VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(old), "a\nb\nc\n");
    EXPECT_FALSE(v1->IsDifferent(old));
    EXPECT_TRUE(file->IsDifferent(old));
    EXPECT_EQ(codeOf([&] { file->Version(3); }), VSS_E_NOT_FOUND);

    // Checking out version 1 makes it the base of the next check-in's merge.
    v1->Checkout("", local, VSSFLAG_GETYES | VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(local), "a\nb\nc\n");
    EXPECT_EQ(file->Checkouts()->Item(1)->VersionNumber(), 1);
    EXPECT_EQ(v1->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);
    writeText(local, "a\nb\nC\n");
    file->Checkin("", local, 0);
    EXPECT_EQ(readFile(local), "A\nb\nC\n");
    EXPECT_EQ(file->VersionNumber(), 3);

    // Unchanged against an older base: nothing is stored, the copy comes up to date.
    file->Version(2)->Checkout("", local, VSSFLAG_GETYES | VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(local), "A\nb\nc\n");
    file->Checkin("", local, VSSFLAG_UPDUNCH);
    EXPECT_EQ(file->VersionNumber(), 3);
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    EXPECT_EQ(readFile(local), "A\nb\nC\n");
}

TEST_F(Automation, MergeOnCheckin)
{
    useDatabase("merge");
    auto alice = open("Alice", "secret");
    auto bob = open("Bob", "secret");
    auto file = addFile(alice, "$/", "f.txt", "a\nb\nc\n");
    const std::string mine = work("mine.txt");
    file->Version(1)->Checkout("", mine, VSSFLAG_GETYES);
    // Meanwhile a newer version lands (through an older check-out's base).
    file->UndoCheckout(mine, 0);
    const std::string theirs = work("theirs.txt");
    auto asBob = bob->VSSItem("$/f.txt", false);
    asBob->Checkout("", theirs, VSSFLAG_GETYES);
    writeText(theirs, "a\nS\nc\n");
    asBob->Checkin("", theirs, 0);
    file->Version(1)->Checkout("", mine, VSSFLAG_GETYES | VSSFLAG_REPREPLACE);

    // Conflicts: the user's text goes to .org, the file gets the markers.
    const std::string mineTxt = "a\nL\nc\n";
    writeText(mine, mineTxt);
    writeText(work("mine.org"), "an older backup");
    EXPECT_NO_THROW(file->Checkin("", mine, 0));
    EXPECT_EQ(readFile(work("mine.org")), mineTxt);
    EXPECT_EQ(readFile(mine), "a\n<<<<<<< SourceSafe version\nS\n======= \nL\n>>>>>>> Local version\nc\n");
    EXPECT_EQ(file->VersionNumber(), 2);
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);
    EXPECT_EQ(file->Checkouts()->Item(1)->VersionNumber(), 2);
    // The markers are refused until they are resolved.
    EXPECT_EQ(codeOf([&] { file->Checkin("", mine, 0); }), VSS_E_CONFLICT_MARKERS);

    // Resolved against the newest version, the next check-in is plain.
    writeText(mine, "a\nSL\nc\n");
    file->Checkin("", mine, 0);
    EXPECT_EQ(file->VersionNumber(), 3);
    EXPECT_EQ(file->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
}

TEST_F(Automation, BinaryFilesAreNeverMerged)
{
    useDatabase("binarymerge");
    auto db = open();
    const std::string data("bin\0ary\n", 8);
    auto file = addFile(db, "$/", "f.bin", data);
    EXPECT_TRUE(file->Binary());
    const std::string local = work("f.bin");
    file->Checkout("", local, VSSFLAG_GETYES);
    writeText(local, std::string("bin\0ARY\n", 8));
    file->Checkin("", local, 0);
    file->Version(1)->Checkout("", local, VSSFLAG_GETYES | VSSFLAG_REPREPLACE);
    writeText(local, std::string("mine\0\n", 6));
    EXPECT_EQ(codeOf([&] { file->Checkin("", local, 0); }), VSS_E_BINARY_MERGE);
    EXPECT_EQ(file->VersionNumber(), 2);
    EXPECT_EQ(readFile(local), std::string("mine\0\n", 6));
}

TEST_F(Automation, DeletedRecoverAndDestroy)
{
    useDatabase("deleted");
    auto db = open();
    auto root = db->VSSItem("$/", false);
    auto project = root->NewSubproject("P", "");
    auto sub = project->NewSubproject("Sub", "");
    addFile(db, "$/P/Sub", "deep.txt", "x\n");
    auto file = addFile(db, "$/P", "f.txt", "x\n");
    auto other = root->NewSubproject("Q", "");
    other->Share(file, "", 0);

    // On a shared file, deleting touches that link only.
    db->VSSItem("$/Q/f.txt", false)->SetDeleted(true);
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/Q/f.txt", false); }), VSS_E_NOT_FOUND);
    EXPECT_TRUE(db->VSSItem("$/Q/f.txt", true)->Deleted());
    EXPECT_FALSE(file->Deleted());
    EXPECT_EQ(other->Items(false)->Count(), 0);
    EXPECT_EQ(other->Items(true)->Count(), 1);

    // Recovering fails while a live item of that name exists.
    addFile(db, "$/Q", "f.txt", "new\n");
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/Q/f.txt", true)->Items(true); }), 0);
    auto deletedLink = other->Items(true)->Item(1);
    if (!deletedLink->Deleted())
        deletedLink = other->Items(true)->Item(2);
    ASSERT_TRUE(deletedLink->Deleted());
    EXPECT_EQ(codeOf([&] { deletedLink->SetDeleted(false); }), VSS_E_EXISTS);
    db->VSSItem("$/Q/f.txt", false)->Destroy();
    deletedLink->SetDeleted(false);
    EXPECT_FALSE(db->VSSItem("$/Q/f.txt", false)->Deleted());

    // On a project, deleting covers the whole subtree.
    project->SetDeleted(true);
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/P/Sub/deep.txt", false); }), VSS_E_NOT_FOUND);
    EXPECT_TRUE(db->VSSItem("$/P/Sub/deep.txt", true)->Deleted());
    EXPECT_TRUE(sub->Deleted());
    project->SetDeleted(false);
    EXPECT_FALSE(db->VSSItem("$/P/Sub/deep.txt", false)->Deleted());

    // Destroy works on deleted items; every later call on the object raises.
    project->SetDeleted(true);
    project->Destroy();
    EXPECT_EQ(codeOf([&] { project->Spec(); }), VSS_E_DESTROYED);
    EXPECT_EQ(codeOf([&] { project->Items(true); }), VSS_E_DESTROYED);
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/P", true); }), VSS_E_NOT_FOUND);
    EXPECT_EQ(codeOf([&] { sub->Name(); }), VSS_E_DESTROYED);
    // The file shared into Q survives its first project.
    EXPECT_EQ(db->VSSItem("$/Q/f.txt", false)->VersionNumber(), 1);
}

TEST_F(Automation, KeywordsAreExpandedInMatchingFiles)
{
    useDatabase("keywords");
    vss::Database(m_ini).setIniOption("KEYWORD_MASKS", "*.pas");
    auto db = open();
    const std::string text = "// $Archive: $\n// $Author: $ $Revision:: $\n// $NoKeywords: $ $Author: $\n";
    auto pas = addFile(db, "$/", "u.pas", text);
    auto txt = addFile(db, "$/", "u.txt", text);
    std::string local = work("u.pas");
    pas->Get(local, VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(local), "// $Archive: $/u.pas $\n// $Author: Admin $ $Revision:: 1 $\n// $NoKeywords: $ $Author: $\n");
    EXPECT_FALSE(pas->IsDifferent(local));
    std::string plain = work("u.txt");
    txt->Get(plain, VSSFLAG_REPREPLACE);
    EXPECT_EQ(readFile(plain), text);

    // Check-in stores the text unexpanded; the local copy is expanded again.
    pas->Checkout("", local, VSSFLAG_GETYES);
    writeText(local, readFile(local) + "more\n");
    pas->Checkin("", local, 0);
    EXPECT_EQ(readFile(local), "// $Archive: $/u.pas $\n// $Author: Admin $ $Revision:: 2 $\n// $NoKeywords: $ $Author: $\nmore\n");
    EXPECT_FALSE(pas->IsDifferent(local));
}

// A child found by name is looked up by itself: the other children are not
// read again, so one destroyed meanwhile does not stand in the way.
TEST_F(Automation, ItemsLookUpAChildByNameAlone)
{
    useDatabase("items-by-name");
    auto db = open();
    auto project = db->VSSItem("$/", false)->NewSubproject("P", "");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        addFile(db, "$/P", name, "x\n");
    project->NewSubproject("Sub", "");

    auto items = project->Items(false);
    open()->VSSItem("$/P/a.txt", false)->Destroy();
    EXPECT_EQ(items->Item("C.TXT")->Spec(), "$/P/c.txt");
    EXPECT_EQ(items->Item("Sub")->Type(), VSSITEM_PROJECT);
    for (const char* missing : {"a.txt", "Sub/x", "", "nothing"})
        EXPECT_EQ(codeOf([&] { items->Item(std::string(missing)); }), VSS_E_NOT_FOUND) << missing;
    EXPECT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Item(1)->Name(), "b.txt");
    EXPECT_EQ(items->Item(1), items->Item(1));
    EXPECT_EQ(db->VSSItem("$/", false)->Items(false)->Item("p")->Spec(), "$/P");
}

TEST_F(Automation, LabelLimits)
{
    useDatabase("labels");
    auto db = open();
    auto file = addFile(db, "$/", "f.txt", "x\n");
    EXPECT_NO_THROW(file->Label(std::string(31, 'L'), ""));
    EXPECT_EQ(codeOf([&] { file->Label(std::string(32, 'L'), ""); }), VSS_E_LABEL_TOO_LONG);
    EXPECT_NE(codeOf([&] { file->Label("", ""); }), 0);
    EXPECT_EQ(file->Version(std::string(31, 'L'))->VersionNumber(), 2);
}

TEST_F(Automation, RenameAndMove)
{
    useDatabase("rename");
    auto db = open();
    auto root = db->VSSItem("$/", false);
    auto a = root->NewSubproject("A", "");
    auto b = root->NewSubproject("B", "");
    auto file = addFile(db, "$/A", "old.txt", "x\n");
    addFile(db, "$/A", "taken.txt", "y\n");
    file->SetName("new.txt");
    EXPECT_EQ(file->Spec(), "$/A/new.txt");
    EXPECT_EQ(db->VSSItem("$/A/new.txt", false)->VersionNumber(), 1);
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/A/old.txt", false); }), VSS_E_NOT_FOUND);
    EXPECT_EQ(codeOf([&] { file->SetName("TAKEN.txt"); }), VSS_E_EXISTS);
    EXPECT_EQ(codeOf([&] { file->SetName("../escape"); }), VSS_E_BAD_NAME);

    a->Move(b);
    EXPECT_EQ(a->Spec(), "$/B/A");
    EXPECT_EQ(db->VSSItem("$/B/A/new.txt", false)->Name(), "new.txt");
    EXPECT_EQ(codeOf([&] { b->Move(a); }), VSS_E_INVALIDARG);
    EXPECT_EQ(codeOf([&] { db->VSSItem("$/A", false); }), VSS_E_NOT_FOUND);
}

// A project's Items read the files' check-outs, versions, working folders and
// local-copy records in one go; every answer from them stays exact when the
// store changes afterwards, through another user's connection or this one.
TEST_F(Automation, ItemsAnswerFromWhatTheyReadOnlyWhileTheStoreStands)
{
    useDatabase("items-status");
    auto alice = open("Alice", "secret");
    auto bob = open("Bob", "secret");
    auto project = alice->VSSItem("$/", false)->NewSubproject("P", "");
    addFile(alice, "$/P", "a.pas", "unit a;\n");
    addFile(alice, "$/P", "b.pas", "unit b;\n");
    const std::string mine = fs::canonical(qvntest::makeDir("items-status-alice")).string();
    const std::string theirs = fs::canonical(qvntest::makeDir("items-status-bob")).string();
    project->SetLocalSpec(mine);
    bob->VSSItem("$/P", false)->SetLocalSpec(theirs);
    std::string folder = mine;
    project->Get(folder, VSSFLAG_RECURSYES);
    folder = theirs;
    bob->VSSItem("$/P", false)->Get(folder, VSSFLAG_RECURSYES);

    auto items = alice->VSSItem("$/P", false)->Items(false);
    ASSERT_EQ(items->Count(), 2);
    auto a = items->Item(1);
    auto b = items->Item(2);
    EXPECT_EQ(a->LocalSpec(), mine + "/a.pas");
    EXPECT_FALSE(a->IsDifferent(""));
    EXPECT_EQ(a->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    EXPECT_EQ(a->VersionNumber(), 1);

    // Bob checks a.pas out and in with a change: Alice's objects see it.
    auto theirA = bob->VSSItem("$/P/a.pas", false);
    theirA->Checkout("", theirs + "/a.pas", 0);
    EXPECT_EQ(a->IsCheckedOut(), VSSFILE_CHECKEDOUT);
    writeText(theirs + "/a.pas", "unit a; { Bob }\n");
    theirA->Checkin("", theirs + "/a.pas", 0);
    EXPECT_EQ(a->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    EXPECT_EQ(a->VersionNumber(), 2);
    EXPECT_TRUE(a->IsDifferent("")) << "a newer version was checked in";

    // Alice's own changes through this connection, to items read after Bob's.
    items = alice->VSSItem("$/P", false)->Items(false);
    a = items->Item(1);
    b = items->Item(2);
    EXPECT_EQ(b->IsCheckedOut(), VSSFILE_NOTCHECKEDOUT);
    b->Checkout("", mine + "/b.pas", 0);
    EXPECT_EQ(b->IsCheckedOut(), VSSFILE_CHECKEDOUT_ME);
    std::string local = mine + "/a.pas";
    a->Get(local, 0);
    EXPECT_FALSE(a->IsDifferent(""));
    b->SetLocalSpec(mine + "/elsewhere.pas");
    EXPECT_EQ(b->LocalSpec(), mine + "/elsewhere.pas");
    EXPECT_TRUE(b->IsDifferent("")) << "no file there";
}
