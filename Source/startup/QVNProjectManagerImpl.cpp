#include "QVNProjectManagerImpl.h"

#include "QVNGlobals.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QFileInfo>
#include <atomic>

namespace {

std::atomic<int> LiveProjects{0};

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

} // namespace

IQVNProjectManager::~IQVNProjectManager() = default;

IQVNProjectManagerImpl::~IQVNProjectManagerImpl() = default;

IQVNProjectBinding::~IQVNProjectBinding() = default;

TQVNProjectImpl::TQVNProjectImpl(const QString& FileName)
    : FFileName(FileName)
{
    ++LiveProjects;
    Bind();
}

TQVNProjectImpl::TQVNProjectImpl(const std::shared_ptr<IVSSItem>& VSSProject,
                                 const std::shared_ptr<IVSSDatabase>& VSSDatabase)
{
    ++LiveProjects;
    BindTo(VSSProject, VSSDatabase);
}

TQVNProjectImpl::~TQVNProjectImpl() { --LiveProjects; }

int TQVNProjectImpl::LiveCount() { return LiveProjects; }

void TQVNProjectImpl::Bind()
{
    ItemsManager->GetFileItem(FFileName, FFileItem);
    if (FFileItem->Exists()) {
        FDatabase = FFileItem->GetDatabase();
        FVSSProject = FFileItem->GetVSSItem()->Parent();
        FSpec = Text(FVSSProject->Spec());
        return;
    }
    QString folder, name, iniPath, spec;
    SplitFileName(FFileName, folder, name);
    if (!ItemsManager->MapFolder(folder, iniPath, spec))
        return;
    std::shared_ptr<IQVNDatabase> database;
    DBManager->GetDatabase(iniPath, database);
    if (!database)
        return;
    FDatabase = database;
    FVSSProject = database->GetVSSItem(spec, false);
    FSpec = spec;
}

void TQVNProjectImpl::BindTo(const std::shared_ptr<IVSSItem>& VSSProject,
                             const std::shared_ptr<IVSSDatabase>& VSSDatabase)
{
    FVSSProject = VSSProject;
    DBManager->GetDatabase(Text(VSSDatabase->SrcSafeIni()), FDatabase);
    FSpec = Text(VSSProject->Spec());
}

bool TQVNProjectImpl::IsControlled() { return FVSSProject != nullptr; }

QString TQVNProjectImpl::GetFileName()
{
    if (FFileItem)
        return FFileItem->GetLocalFileName();
    return FFileName.isEmpty() ? FSpec : FFileName;
}

QString TQVNProjectImpl::GetName()
{
    if (FName.isEmpty())
        FName = FFileName.isEmpty() ? FSpec : QFileInfo(FFileName).completeBaseName();
    return FName;
}

QString TQVNProjectImpl::GetSpec() { return FSpec; }

std::shared_ptr<IVSSItem> TQVNProjectImpl::GetVSSProject() { return FVSSProject; }

std::shared_ptr<IQVNDatabase> TQVNProjectImpl::GetDatabase() { return FDatabase; }

void TQVNProjectImpl::GetExtraFiles(QStringList& List)
{
    if (!FFileName.isEmpty())
        List.append(QVNRegFactory->CreateRegProject(FFileName)->GetExtraFiles());
}

void TQVNProjectImpl::AddExtraFile(const QString& FileName)
{
    QVNRegFactory->CreateRegProject(FFileName)->AddExtraFile(FileName);
}

void TQVNProjectImpl::Connect(std::shared_ptr<IVSSItem> Project, std::shared_ptr<IVSSDatabase> Database)
{
    BindTo(Project, Database);
    if (!FFileName.isEmpty()) {
        QString folder, name;
        SplitFileName(FFileName, folder, name);
        ItemsManager->SetFolderMapping(folder, Text(Database->SrcSafeIni()), FSpec);
    }
    if (const auto manager = std::dynamic_pointer_cast<IQVNProjectManagerImpl>(ProjectManager))
        manager->RefreshAll();
}

void TQVNProjectImpl::BindIfUnbound()
{
    if (!IsControlled())
        Bind();
}
