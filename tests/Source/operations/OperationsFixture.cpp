#include "OperationsFixture.h"

#include "IDEHelpers.h"
#include "QVNDBManagerImpl.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "TestSupport.h"
#include "uQVNRegistry.h"
#include "vss/vssengine.h"

#include <QFile>

namespace operationstest {

using accesstest::q;

void OperationsTest::SetUp()
{
    AccessTest::SetUp();
    ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
    MakeDatabase();
    QVNRegFactory->CreateRegUser()->SetUserName(ini, "Admin");
    dbManager = std::make_unique<TQVNDBManagerImpl>();
    itemsManager = std::make_unique<TQVNItemsManagerImpl>();
    DBManager = dbManager.get();
    ItemsManager = itemsManager.get();
    itemsManager->SetFolderMapping(adminFolder, ini, "$/Proj");
    QVNItemHooks().SaveInIDE = &TIDEHelper::SaveFile;
    QVNItemHooks().ReloadInIDE = &TIDEHelper::ReloadFile;
    FItemsBefore = TQVNItemImpl::LiveCount();
    // Admin's working copies, read-only as SourceSafe leaves them.
    for (const char* file : {"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"})
        item(file)->Get(local(file), TQVNGetFlags());
}

void OperationsTest::MakeDatabase()
{
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    ini = accesstest::createDatabase(name);
    for (const char* file : {"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"})
        accesstest::addFile(ini, "$/Proj", file, std::string("unit ") + file + ";\n");
    adminFolder = q(qvntest::makeDir(name + "-admin/proj").string());
    joeFolder = q(qvntest::makeDir(name + "-joe/proj").string());
}

void OperationsTest::TearDown()
{
    EXPECT_EQ(TQVNItemImpl::LiveCount(), FItemsBefore) << "every item left with its last reference";
    QVNItemHooks() = TQVNItemHooks();
    ide->shutdown();
    ide.reset();
    itemsManager.reset();
    dbManager.reset();
    DBManager = nullptr;
    ItemsManager = nullptr;
    AccessTest::TearDown();
}

std::shared_ptr<IQVNItem> OperationsTest::item(const QString& name)
{
    std::shared_ptr<IQVNItem> result;
    ItemsManager->GetFileItem(local(name), result);
    return result;
}

TQVNItemList OperationsTest::items(const QStringList& names)
{
    TQVNItemList list;
    for (const QString& name : names)
        list.Add(item(name));
    return list;
}

QString OperationsTest::read(const QString& fileName) const
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void OperationsTest::write(const QString& fileName, const QString& text) const
{
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFile::WriteOwner);
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

void OperationsTest::checkOut(const QString& name)
{
    TQVNCheckoutFlags flags;
    flags.GetLocalCopy = true;
    item(name)->CheckOut(local(name), QString(), flags);
}

void OperationsTest::joeChecksOut(const QString& name)
{
    vss::Database db(ini.toStdString());
    db.logOn("Joe", "secret");
    db.checkout(db.item("$/Proj/" + name.toStdString(), false), "", (joeFolder + '/' + name).toStdString(), 0);
}

void OperationsTest::joeChecksIn(const QString& name, const std::string& text)
{
    joeChecksOut(name);
    const QString copy = joeFolder + '/' + name;
    write(copy, q(text));
    vss::Database db(ini.toStdString());
    db.logOn("Joe", "secret");
    db.checkin(db.item("$/Proj/" + name.toStdString(), false), "", copy.toStdString(), 0);
}

} // namespace operationstest
