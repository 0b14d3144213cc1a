#include "AccessFixture.h"

#include "vcl/ModalRunner.h"
#include "QVNGlobals.h"
#include "TestApp.h"
#include "TestSupport.h"
#include "uQVNConsts.h"
#include "uQVNRegistry.h"
#include "vss/vssengine.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <dlfcn.h>

namespace accesstest {

namespace {

void* library()
{
    // Never unloaded: objects it handed out may still be referenced.
    static void* handle = ::dlopen(QVN_SSAPI_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

int callExport(const char* name)
{
    auto fn = reinterpret_cast<int (*)()>(::dlsym(library(), name));
    return fn ? fn() : -1;
}

// An item that forwards everything and counts listings of its children.
class CountingItem : public IVSSItem, public std::enable_shared_from_this<CountingItem> {
public:
    CountingItem(std::shared_ptr<IVSSItem> inner, int& listings) : m_inner(std::move(inner)), m_listings(listings) {}
    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return m_inner->QueryInterface(iid) ? std::static_pointer_cast<IVSSItem>(shared_from_this()) : nullptr;
    }
    std::string Spec() override { return m_inner->Spec(); }
    std::string Name() override { return m_inner->Name(); }
    void SetName(const std::string& name) override { m_inner->SetName(name); }
    int Type() override { return m_inner->Type(); }
    bool Binary() override { return m_inner->Binary(); }
    void SetBinary(bool binary) override { m_inner->SetBinary(binary); }
    int VersionNumber() override { return m_inner->VersionNumber(); }
    std::shared_ptr<IVSSItem> Parent() override { return m_inner->Parent(); }
    int IsCheckedOut() override { return m_inner->IsCheckedOut(); }
    std::shared_ptr<IVSSCheckouts> Checkouts() override { return m_inner->Checkouts(); }
    bool IsDifferent(const std::string& local) override { return m_inner->IsDifferent(local); }
    std::string LocalSpec() override { return m_inner->LocalSpec(); }
    void SetLocalSpec(const std::string& local) override { m_inner->SetLocalSpec(local); }
    bool Deleted() override { return m_inner->Deleted(); }
    void SetDeleted(bool deleted) override { m_inner->SetDeleted(deleted); }
    std::shared_ptr<IVSSItems> Items(bool includeDeleted) override
    {
        ++m_listings;
        return m_inner->Items(includeDeleted);
    }
    void Get(std::string& local, std::int32_t flags) override { m_inner->Get(local, flags); }
    void Checkout(const std::string& c, const std::string& l, std::int32_t f) override { m_inner->Checkout(c, l, f); }
    void Checkin(const std::string& c, const std::string& l, std::int32_t f) override { m_inner->Checkin(c, l, f); }
    void UndoCheckout(const std::string& l, std::int32_t f) override { m_inner->UndoCheckout(l, f); }
    std::shared_ptr<IVSSItem> Add(const std::string& l, const std::string& c, std::int32_t f) override
    {
        return m_inner->Add(l, c, f);
    }
    std::shared_ptr<IVSSItem> NewSubproject(const std::string& n, const std::string& c) override
    {
        return m_inner->NewSubproject(n, c);
    }
    void Share(const std::shared_ptr<IVSSItem>& i, const std::string& c, std::int32_t f) override { m_inner->Share(i, c, f); }
    void Move(const std::shared_ptr<IVSSItem>& p) override { m_inner->Move(p); }
    void Destroy() override { m_inner->Destroy(); }
    void Label(const std::string& l, const std::string& c) override { m_inner->Label(l, c); }
    std::shared_ptr<IVSSVersions> Versions(std::int32_t f) override { return m_inner->Versions(f); }
    std::shared_ptr<IVSSItem> Version(int n) override { return m_inner->Version(n); }
    std::shared_ptr<IVSSItem> Version(const std::string& l) override { return m_inner->Version(l); }

private:
    std::shared_ptr<IVSSItem> m_inner;
    int& m_listings;
};

} // namespace

int registerLibrary() { return callExport("DllRegisterServer"); }
int unregisterLibrary() { return callExport("DllUnregisterServer"); }
QString libraryPath() { return QStringLiteral(QVN_SSAPI_PATH); }
QString libraryFolder() { return QFileInfo(libraryPath()).absolutePath(); }

QString q(const std::string& text) { return QString::fromStdString(text); }

QString localText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void writeLocal(const QString& path, const QString& text)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QString createDatabase(const std::string& name)
{
    const std::string ini = vss::Database::create(qvntest::makeDir(name).string());
    vss::Database db(ini);
    db.addUser("Joe", "secret");
    return q(ini);
}

void addFile(const QString& IniPath, const QString& Project, const QString& Name, const std::string& Text)
{
    vss::Database db(IniPath.toStdString());
    db.logOn("Admin", "");
    vss::Item parent = db.item("$/", false);
    for (const QString& name : Project.mid(2).split('/', Qt::SkipEmptyParts)) {
        const std::string spec = parent.spec + (parent.spec.back() == '/' ? "" : "/") + name.toStdString();
        auto found = db.find(spec, false);
        parent = found ? *found : db.newProject(parent, name.toStdString(), "");
    }
    db.addFileContent(parent, Name.toStdString(), vss::Bytes(Text.begin(), Text.end()), false, "");
}

vcl::ModalHandler answerForms(QList<FormAnswer> answers, QStringList* seenTitles)
{
    auto queue = std::make_shared<QList<FormAnswer>>(std::move(answers));
    return [queue, seenTitles](QDialog* form) {
        if (seenTitles)
            seenTitles->append(form->windowTitle());
        if (queue->isEmpty()) {
            ADD_FAILURE() << "unexpected form " << form->windowTitle().toStdString();
            return vcl::mrCancel;
        }
        const FormAnswer answer = queue->takeFirst();
        EXPECT_EQ(form->windowTitle(), answer.title);
        if (answer.inspect)
            answer.inspect(form);
        for (const auto& [name, text] : answer.edits) {
            auto* edit = form->findChild<QLineEdit*>(name);
            EXPECT_NE(edit, nullptr) << name.toStdString();
            if (edit)
                edit->setText(text);
        }
        auto* button = form->findChild<QPushButton*>(answer.button);
        EXPECT_NE(button, nullptr) << answer.button.toStdString();
        if (button)
            button->click();
        return form->isVisible() ? vcl::mrCancel : form->result();
    };
}

void resetSourceSafeKeys()
{
    // Tests of one process share its registry store: start each from no databases, users or settings.
    for (auto root : {win::RootKey::CurrentUser, win::RootKey::LocalMachine}) {
        for (const QString& key : {QVNConsts()->VSSDatabasesKey, QVNConsts()->VSSRegistryKey}) {
            TQVNRegistry registry(key);
            registry.SetRoot(root);
            try {
                registry.DeleteKey();
            } catch (const std::exception&) {
            }
        }
    }
    try {
        QVNRegFactory->CreateRegUser()->Registry().DeleteKey();
    } catch (const std::exception&) {
    }
}

void AccessTest::SetUp()
{
    qvntest::app();
    resetSourceSafeKeys();
    ASSERT_NE(library(), nullptr) << ::dlerror();
    ASSERT_EQ(registerLibrary(), 0);
    FPrompts = std::make_shared<vcl::ScriptedPrompts>();
    FPrevious = vcl::setPrompts(FPrompts);
    // A form nobody expected fails the test instead of waiting for a person.
    FPreviousModal = vcl::setModalHandler(answerForms({}));
}

void AccessTest::TearDown()
{
    EXPECT_TRUE(FPrompts->failures().isEmpty()) << FPrompts->failures().join("\n").toStdString();
    EXPECT_TRUE(FPrompts->pending().isEmpty()) << FPrompts->pending().join("\n").toStdString();
    vcl::setPrompts(FPrevious);
    vcl::setModalHandler(FPreviousModal);
}

void ManagersTest::SetUp()
{
    AccessTest::SetUp();
    MakeDatabase();
    QVNRegFactory->CreateRegUser()->SetUserName(ini, "Admin");
    dbManager = std::make_unique<TQVNDBManagerImpl>();
    itemsManager = std::make_unique<TQVNItemsManagerImpl>();
    DBManager = dbManager.get();
    ItemsManager = itemsManager.get();
    itemsBefore = TQVNItemImpl::LiveCount();
}

void ManagersTest::TearDown()
{
    EXPECT_EQ(TQVNItemImpl::LiveCount(), itemsBefore) << "every item left with its last reference";
    QVNItemHooks() = TQVNItemHooks();
    itemsManager.reset();
    dbManager.reset();
    DBManager = nullptr;
    ItemsManager = nullptr;
    AccessTest::TearDown();
}

void ManagersTest::MakeDatabase() { ini = createDatabase(testName()); }

std::string ManagersTest::testName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::shared_ptr<IVSSUnknown> CountingDatabase::QueryInterface(const GUID& iid)
{
    return m_inner->QueryInterface(iid) ? std::static_pointer_cast<IVSSDatabase>(shared_from_this()) : nullptr;
}

void CountingDatabase::Open(const std::string& ini, const std::string& user, const std::string& password)
{
    m_inner->Open(ini, user, password);
}

std::shared_ptr<IVSSItem> CountingDatabase::VSSItem(const std::string& spec, bool deleted)
{
    if (deleted)
        ++deletedLookups;
    auto item = m_inner->VSSItem(spec, deleted);
    if (spec == "$/" && !deleted) {
        ++rootFetches;
        return std::make_shared<CountingItem>(item, rootListings);
    }
    return item;
}

} // namespace accesstest
