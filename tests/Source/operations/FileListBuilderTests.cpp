// The file list builders over a real SourceSafe database, a working folder
// bound to it and the real IDE holding the project: what each builder lists,
// in which order, what its filter keeps, the wait window and its Cancel, and
// the status of each file. Admin works here; Joe, in his own working folder,
// is the other user who checks files out and changes them.
#include "AccessFixture.h"

#include "QVNDBManagerImpl.h"
#include "QVNFileListBuilder.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "uFrmWait.h"
#include "uQVNConsts.h"
#include "uQVNFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "AnsiText.h"
#include "Files.h"
#include "Ide.h"
#include "ProjectFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <initializer_list>
#include <ostream>
#include <utility>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace accesstest;

namespace {

// Makes the wait windows the builders ask for, counts them and can act on
// each one (through the event loop, as a user would) once it is up.
class WatchingForms : public TQVNFormFactory {
public:
    TFrmWait* CreateWait() override
    {
        TFrmWait* wait = TQVNFormFactory::CreateWait();
        ++waits;
        last = wait;
        if (onWait)
            onWait(wait);
        return wait;
    }
    int waits = 0;
    QPointer<TFrmWait> last;
    std::function<void(TFrmWait*)> onWait;
};

// Items whose comparison with SourceSafe fails, as it does when the local
// file cannot be read.
class FailingCompare : public IQVNItem {
public:
    explicit FailingCompare(std::shared_ptr<IQVNItem> inner) : m_inner(std::move(inner)) {}
    QString GetLocalFileName() override { return m_inner->GetLocalFileName(); }
    QString GetSpec() override { return m_inner->GetSpec(); }
    QString GetName() override { return m_inner->GetName(); }
    std::shared_ptr<IVSSItem> GetVSSItem() override { return m_inner->GetVSSItem(); }
    std::shared_ptr<IQVNDatabase> GetDatabase() override { return m_inner->GetDatabase(); }
    TQVNCheckOutState GetCheckOutState() override { return m_inner->GetCheckOutState(); }
    bool Exists() override { return m_inner->Exists(); }
    bool WasChanged() override { return m_inner->WasChanged(); }
    void Refresh() override { m_inner->Refresh(); }
    void Get(const QString& l, const TQVNFlags& f) override { m_inner->Get(l, f); }
    void CheckOut(const QString& l, const QString& c, const TQVNFlags& f) override { m_inner->CheckOut(l, c, f); }
    void CheckIn(const QString& l, const QString& c, const TQVNFlags& f) override { m_inner->CheckIn(l, c, f); }
    void UndoCheckOut(const QString& l, const TQVNFlags& f) override { m_inner->UndoCheckOut(l, f); }
    void Add(std::shared_ptr<IVSSItem> p, const QString& c, const TQVNFlags& f) override { m_inner->Add(p, c, f); }
    bool IsDifferent(const QString&) override { throw VSSError(VSS_E_FILE, "The file cannot be read"); }
    void Remove(bool Destroy) override { m_inner->Remove(Destroy); }
    bool IsDeleted() override { return m_inner->IsDeleted(); }
    void Recover() override { m_inner->Recover(); }
    bool SaveInIDE() override { return m_inner->SaveInIDE(); }
    void ReloadInIDE() override { m_inner->ReloadInIDE(); }
    void ViewSourceSafeCopy() override {}
    void ViewLocalFile() override {}
    void ShowDifferences() override {}
    void ShowDifferencesWith(std::shared_ptr<IQVNItem>) override {}

private:
    std::shared_ptr<IQVNItem> m_inner;
};

// The add-in's factory, except that the items of the named files fail to compare.
class FailingCompareFactory : public TQVNFactory {
public:
    void CreateItem(const std::shared_ptr<IVSSItem>& VSSItem, const std::shared_ptr<IQVNDatabase>& Database,
                    std::shared_ptr<IQVNItem>& Item) override
    {
        TQVNFactory::CreateItem(VSSItem, Database, Item);
        if (failing.contains(Item->GetName()))
            Item = std::make_shared<FailingCompare>(Item);
    }
    QStringList failing;
};

constexpr std::int32_t ReplaceFlags = VSSFLAG_REPREPLACE | VSSFLAG_USERROYES;

class Builders : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        ini = createDatabase(name);
        QVNRegFactory->CreateRegUser()->SetUserName(ini, "Admin");
        folder = QString::fromStdString(qvntest::makeDir(name + "-admin/Proj").string());
        joeFolder = QString::fromStdString(qvntest::makeDir(name + "-joe/Proj").string());
        dbManager = std::make_unique<TQVNDBManagerImpl>();
        itemsManager = std::make_unique<TQVNItemsManagerImpl>();
        DBManager = dbManager.get();
        ItemsManager = itemsManager.get();
        setAssociations({{".pas", "*.dfm"}});
        TRegQVN().SetDisableAssoc(false);
        TRegOptions().SetDontCheckIn(QString());
        ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
        previousForms = QVNFormFactory;
        QVNFormFactory = &forms;
    }

    void TearDown() override
    {
        QVNFormFactory = previousForms;
        ide->shutdown();
        ide.reset();
        itemsManager.reset();
        dbManager.reset();
        DBManager = nullptr;
        ItemsManager = nullptr;
        AccessTest::TearDown();
    }

    static void setAssociations(std::initializer_list<std::pair<const char*, const char*>> associations)
    {
        TRegAssoc settings;
        settings.Clear();
        for (const auto& [ext, masks] : associations)
            settings.SetAssoc(QString::fromUtf8(ext), QString::fromUtf8(masks));
        settings.Save();
    }

    std::shared_ptr<IQVNDatabase> database()
    {
        std::shared_ptr<IQVNDatabase> session;
        DBManager->GetDatabase(ini, session);
        return session;
    }
    std::shared_ptr<IVSSItem> vssItem(const QString& spec) { return database()->GetVSSItem(spec, false); }

    QString path(const QString& name) const { return folder + '/' + name; }
    // Writes the file anew, a read-only copy included (it becomes writeable).
    void write(const QString& file, const QString& text) const
    {
        win::setReadOnly(file, false);
        ASSERT_TRUE(vcl::writeAnsiFile(file, text));
    }

    // $/Proj as the IDE project Project1 knows it: Unit1 with its form, Unit2,
    // a read-me and, in $/Proj/Sub, Helper; fetched into the working folder.
    void addProject()
    {
        const QString dpr = QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms,\r\n"
                                           "  Unit1 in 'Unit1.pas' {Form1},\r\n  Unit2 in 'Unit2.pas';\r\n\r\n"
                                           "begin\r\n  Application.Run;\r\nend.\r\n");
        addFile(ini, "$/Proj", "Project1.dpr", dpr.toStdString());
        addFile(ini, "$/Proj", "Unit1.pas", "unit Unit1;\r\n\r\nend.\r\n");
        addFile(ini, "$/Proj", "Unit1.dfm", "object Form1: TForm1\r\nend\r\n");
        addFile(ini, "$/Proj", "Unit2.pas", "unit Unit2;\r\n\r\nend.\r\n");
        addFile(ini, "$/Proj", "Readme.txt", "Read me\r\n");
        addFile(ini, "$/Proj/Sub", "Helper.pas", "unit Helper;\r\n\r\nend.\r\n");
        fetchAll();
    }

    // Admin's working folder of $/Proj gets everything (read-only copies).
    void fetchAll()
    {
        vssItem("$/Proj")->SetLocalSpec(folder.toStdString());
        std::string local = folder.toStdString();
        vssItem("$/Proj")->Get(local, ReplaceFlags | VSSFLAG_RECURSYES);
    }

    // Opens the project in the IDE and binds it the way the add-in does.
    std::shared_ptr<IQVNProject> openProject(const QString& fileName)
    {
        ide->openFile(fileName);
        std::shared_ptr<IQVNProject> project;
        QVNFactory->CreateProject(fileName, project);
        return project;
    }
    // Rewrites the project's uses clause with the given "Name in 'file'" entries.
    void writeProject(const QString& fileName, const QStringList& units)
    {
        QStringList entries{QStringLiteral("  Forms")};
        for (const QString& unit : units)
            entries << QStringLiteral("  ") + unit;
        write(fileName, QStringLiteral("program Project1;\r\n\r\nuses\r\n") + entries.join(QStringLiteral(",\r\n"))
                            + QStringLiteral(";\r\n\r\nbegin\r\nend.\r\n"));
    }

    // Joe's own session, with his own working folder for $/Proj.
    std::shared_ptr<IVSSDatabase> joe()
    {
        if (!joeSession) {
            joeSession = CoVSSDatabase::Create();
            joeSession->Open(ini.toStdString(), "Joe", "secret");
            joeSession->VSSItem("$/Proj", false)->SetLocalSpec(joeFolder.toStdString());
        }
        return joeSession;
    }
    // Joe checks the file out in his folder, changes it and checks it in.
    void joeChanges(const QString& spec, const QString& relative)
    {
        const auto item = joe()->VSSItem(spec.toStdString(), false);
        const std::string local = (joeFolder + '/' + relative).toStdString();
        item->Checkout("", local, VSSFLAG_GETYES);
        write(QString::fromStdString(local), "changed by Joe\r\n");
        item->Checkin("", local, 0);
    }
    void joeChecksOut(const QString& spec, const QString& relative)
    {
        joe()->VSSItem(spec.toStdString(), false)->Checkout("", (joeFolder + '/' + relative).toStdString(), VSSFLAG_GETYES);
    }
    // Admin checks the file out here (the local copy stays as it is).
    void checkOutHere(const QString& spec, const QString& relative)
    {
        vssItem(spec)->Checkout("", path(relative).toStdString(), VSSFLAG_GETNO);
    }
    void edit(const QString& relative) { write(path(relative), "edited here\r\n"); }

    // Runs the builder as the commands do and names what it listed relative to the working folder.
    QStringList build(TQVNFileListBuilder& builder, const std::shared_ptr<IQVNProject>& project,
                      const std::shared_ptr<IQVNItem>& current = nullptr)
    {
        builder.SetContext(project, current);
        builder.SetExecute(nullptr);
        TQVNItemList list;
        builder.Build(list);
        return names(list);
    }
    QStringList names(const TQVNItemList& list) const
    {
        QStringList result;
        for (int i = 0; i < list.Count(); ++i)
            result << QDir(folder).relativeFilePath(list.Items(i)->GetLocalFileName());
        return result;
    }
    std::shared_ptr<IQVNItem> fileItem(const QString& relative)
    {
        std::shared_ptr<IQVNItem> item;
        ItemsManager->GetFileItem(path(relative), item);
        return item;
    }

    QString ini, folder, joeFolder;
    std::unique_ptr<TQVNDBManagerImpl> dbManager;
    std::unique_ptr<TQVNItemsManagerImpl> itemsManager;
    std::shared_ptr<host::Ide> ide;
    std::shared_ptr<IVSSDatabase> joeSession;
    WatchingForms forms;
    TQVNFormFactory* previousForms = nullptr;
};

} // namespace

// The all-files builder lists the SourceSafe tree depth first in collection
// order, then the IDE's project and module files with their associated files,
// then the project's extra files; a file met again, under any spelling of its
// path, is listed only where it was met first. A file shared into two
// sub-projects has two paths and is listed under each.
TEST_F(Builders, AllFilesListsTheTreeThenTheIDEFilesThenTheExtraFilesEachOnce)
{
    addProject();
    addFile(ini, "$/Proj/Sub2", "Other.pas", "unit Other;\r\nend.\r\n");
    vssItem("$/Proj/Sub2")->Share(vssItem("$/Proj/Sub/Helper.pas"), "", 0);
    fetchAll();
    write(path("Unit3.pas"), "unit Unit3;\r\nend.\r\n");
    write(path("Unit3.dfm"), "object Form3: TForm3\r\nend\r\n");
    writeProject(path("Project1.dpr"), {"Unit1 in 'Unit1.pas' {Form1}", "Unit3 in 'Unit3.pas' {Form3}",
                                        "UNIT2 in 'UNIT2.PAS'", "Helper in 'Sub/Helper.pas'"});
    itemsManager->SetFolderMapping(folder, ini, "$/Proj");
    const auto project = openProject(path("Project1.dpr"));
    ASSERT_TRUE(project->IsControlled());
    project->AddExtraFile("$/PROJ/readme.TXT"); // met in the tree already
    addFile(ini, "$/Extra", "Tool.pas", "unit Tool;\r\nend.\r\n");
    vssItem("$/Extra")->SetLocalSpec((folder + "/../Extra").toStdString());
    project->AddExtraFile("$/Extra/Tool.pas");

    const auto builder = QVNFileListBuilderFactory->CreateAllFiles();
    EXPECT_EQ(build(*builder, project),
              (QStringList{"Project1.dpr", "Readme.txt", "Sub/Helper.pas", "Sub2/Helper.pas", "Sub2/Other.pas",
                           "Unit1.dfm", "Unit1.pas", "Unit2.pas", "Unit3.pas", "Unit3.dfm", "../Extra/Tool.pas"}));
}
