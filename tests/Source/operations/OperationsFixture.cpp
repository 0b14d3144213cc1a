/*
 * Builds the world the operations tests run in and acts in it as two users. Admin works through
 * the add-in's item objects, while Joe goes straight to the store through database sessions of his
 * own or the ss program, so his changes reach Admin's side only by way of the database.
 * MakeDatabase supplies the paths on which the folder mapping and the first fetch in SetUp depend.
 * TearDown undoes the set-up in reverse, the IDE before the managers.
 */
#include "OperationsFixture.h"

#include "IDEHelpers.h"
#include "QVNDBManagerImpl.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "SsProcess.h"
#include "TestSupport.h"
#include "uQVNRegistry.h"
#include "vss/vssengine.h"
#include "vcl/AnsiText.h"

#include <QFileInfo>
#include <gtest/gtest.h>


namespace operationstest {

using accesstest::q;

void OperationsTest::SetUp()
{
    ManagersTest::SetUp();
    ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
    // The mapping has to come before the loop below, since item() finds a file by its path in
    // Admin's folder.
    itemsManager->SetFolderMapping(adminFolder, ini, "$/Proj");
    QVNItemHooks().SaveInIDE = &TIDEHelper::SaveFile;
    QVNItemHooks().ReloadInIDE = &TIDEHelper::ReloadFile;
    // Admin's working copies, read-only as SourceSafe leaves them.
    for (const char* file : {"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"})
        item(file)->Get(local(file), TQVNGetFlags());
}

void OperationsTest::MakeDatabase()
{
    const std::string name = testName();
    ini = accesstest::createDatabase(name);
    // The text includes the extension: a.pas holds "unit a.pas;".
    for (const char* file : {"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"})
        accesstest::addFile(ini, "$/Proj", file, std::string("unit ") + file + ";\n");
    adminFolder = q(qvntest::makeDir(name + "-admin/proj").string());
    joeFolder = q(qvntest::makeDir(name + "-joe/proj").string());
}

void OperationsTest::TearDown()
{
    ide->shutdown();
    ide.reset();
    ManagersTest::TearDown();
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

void OperationsTest::checkOut(const QString& name)
{
    // The fetch brings the stored text, so a test writes its own changes after this call.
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
    // The check-out comes first because it fetches the stored text into Joe's folder; a text
    // written earlier would be replaced. For a new file the check-in then makes version 2.
    joeChecksOut(name);
    const QString copy = joeFolder + '/' + name;
    accesstest::writeLocal(copy, q(text));
    vss::Database db(ini.toStdString());
    db.logOn("Joe", "secret");
    db.checkin(db.item("$/Proj/" + name.toStdString(), false), "", copy.toStdString(), 0);
}

QString OperationsTest::writeProject(const QString& folder, const QString& name, const QStringList& units)
{
    QString uses;
    // Each entry starts with a comma because Forms always precedes it: "src/a.pas" adds ", a in
    // 'src/a.pas'" on a new line, and an empty list leaves just "Forms;".
    for (const QString& unit : units)
        uses += QStringLiteral(",\r\n  %1 in '%2'").arg(QFileInfo(unit).completeBaseName(), unit);
    const QString fileName = folder + QLatin1Char('/') + name + QStringLiteral(".dpr");
    EXPECT_TRUE(vcl::writeAnsiFile(fileName, QStringLiteral("program %1;\r\n\r\nuses\r\n  Forms%2;\r\n\r\nbegin\r\n"
                                                           "  Application.Run;\r\nend.\r\n")
                                                 .arg(name, uses)));
    return fileName;
}

std::string OperationsTest::ss(const std::vector<std::string>& args) const
{
    // The program gets the database folder and Joe's logon from its environment, so args holds
    // only the command and its arguments, and must not be empty.
    const auto result = sstest::runProgram(
        "ss", {args, {{"SSDIR", QFileInfo(ini).absolutePath().toStdString()}, {"SSUSER", "Joe"}, {"SSPWD", "secret"}}, {}});
    EXPECT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
    return result.out;
}

bool OperationsTest::checkedOutBy(const QString& name, const std::string& user) const
{
    return sstest::contains(ss({"Status", "$/Proj/" + name.toStdString()}), user);
}

} // namespace operationstest
