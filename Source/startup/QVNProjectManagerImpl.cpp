#include "QVNProjectManagerImpl.h"

#include "IDEHelpers.h"
#include "QVNCommentManager.h"
#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNModuleManagerImpl.h"
#include "QVNNotifiers.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uQVNFactories.h"
#include "uQVNFactory.h"
#include "uQVNFilesCommands.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QFileInfo>
#include <atomic>
#include <utility>

namespace {

std::atomic<int> LiveProjects{0};

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

// Hears one IDE project closed or saved under a new name and tells the
// project manager. The IDE holds it from ProjectOpened until the project
// goes; the notifiers manager makes it go at shut-down at the latest.
class TQVNProjectNotifier : public TQVNNotifier, public IOTAModuleNotifier {
public:
    TQVNProjectNotifier(std::shared_ptr<IOTAProject> Project, std::weak_ptr<TQVNProjectManagerImpl> Manager)
        : FProject(std::move(Project)), FFileName(FProject->GetFileName()), FManager(std::move(Manager))
    {
    }

    static void AttachTo(const std::shared_ptr<IOTAProject>& Project, std::weak_ptr<TQVNProjectManagerImpl> Manager)
    {
        const auto notifier = Create<TQVNProjectNotifier>(Project, std::move(Manager));
        notifier->FNotifierIndex = Project->AddNotifier(notifier);
    }

    void Destroyed() override
    {
        const auto self = shared_from_this(); // the IDE and the manager let go of it here
        GuardIDECallback(nullptr, [this] {
            if (FNotifierIndex >= 0)
                FProject->RemoveNotifier(std::exchange(FNotifierIndex, -1));
            if (const auto manager = FManager.lock())
                manager->ProjectClosed(FProject);
        });
        UnregisterNotifier();
    }

    void ModuleRenamed(const QString& NewName) override
    {
        GuardIDECallback(nullptr, [&] {
            if (NewName == FFileName || NewName != FProject->GetFileName())
                return;
            if (const auto manager = FManager.lock())
                manager->ProjectRenamed(FFileName, NewName);
            FFileName = NewName;
        });
    }

    bool CheckOverwrite() override { return true; }

private:
    std::shared_ptr<IOTAProject> FProject;
    QString FFileName;
    std::weak_ptr<TQVNProjectManagerImpl> FManager;
    int FNotifierIndex = -1;
};

} // namespace

IQVNProjectManager::~IQVNProjectManager() = default;

IQVNProjectManagerImpl::~IQVNProjectManagerImpl() = default;

void TQVNProjectManagerImpl::GetActiveProject(std::shared_ptr<IQVNProject>& Project)
{
    Project = FindOrAddBinding(TIDEHelper::GetActiveProjectFileName());
}

void TQVNProjectManagerImpl::ProjectOpened(const std::shared_ptr<IOTAProject>& Project, bool CheckExisting)
{
    const QString fileName = Project->GetFileName();
    if (CheckExisting && FindBinding(fileName))
        return;
    std::shared_ptr<IQVNProject> binding;
    QVNFactory->CreateProject(fileName, binding);
    FProjects.append(binding);
    TQVNProjectNotifier::AttachTo(Project, weak_from_this());
    if (binding->IsControlled() && IsSyncOnOpen()) {
        const auto commands = QVNCommandsFactory->CreateFilesCommands();
        commands->SetProject(binding);
        commands->SynchronizeOnOpen();
    }
}

void TQVNProjectManagerImpl::RefreshAll()
{
    for (const auto& binding : std::as_const(FProjects))
        std::dynamic_pointer_cast<IQVNProjectBinding>(binding)->BindIfUnbound();
}

int TQVNProjectManagerImpl::IndexOfBinding(const QString& FileName) const
{
    const QString key = QVNPathKey(FileName);
    for (int i = 0; i < FProjects.size(); ++i)
        if (QVNPathKey(FProjects.at(i)->GetFileName()) == key)
            return i;
    return -1;
}

std::shared_ptr<IQVNProject> TQVNProjectManagerImpl::FindBinding(const QString& FileName)
{
    const int index = IndexOfBinding(FileName);
    return index < 0 ? nullptr : FProjects.at(index);
}

std::shared_ptr<IQVNProject> TQVNProjectManagerImpl::FindOrAddBinding(const QString& FileName)
{
    if (FileName.isEmpty())
        return nullptr;
    if (auto binding = FindBinding(FileName))
        return binding;
    if (const auto project = TIDEHelper::FindProject(FileName)) {
        ProjectOpened(project, false);
        if (auto binding = FindBinding(FileName))
            return binding;
    }
    throw EAssertionFailed(FileName + QStringLiteral(" not found"));
}

void TQVNProjectManagerImpl::ProjectClosed(const std::shared_ptr<IOTAProject>& Project)
{
    const QString fileName = Project->GetFileName();
    const int index = IndexOfBinding(fileName);
    if (index < 0)
        throw EAssertionFailed(QStringLiteral("Could not find project ") + fileName);
    const auto binding = FProjects.takeAt(index);
    // The closed project's comments are saved and its cached items go even
    // when its synchronization fails or is cancelled.
    const auto forgetProjectFiles = [] {
        if (CommentManager)
            CommentManager->SaveAll();
        if (ModuleManager)
            ModuleManager->Clear();
    };
    try {
        if (binding->IsControlled() && IsSyncOnClose()) {
            const auto commands = QVNCommandsFactory->CreateFilesCommands();
            commands->SetProject(binding);
            commands->SynchronizeOnClose();
        }
    } catch (...) {
        forgetProjectFiles();
        throw;
    }
    forgetProjectFiles();
}

void TQVNProjectManagerImpl::ProjectRenamed(const QString& OldName, const QString& NewName)
{
    const int index = IndexOfBinding(OldName);
    if (index < 0)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    FProjects.removeAt(index);
    std::shared_ptr<IQVNProject> binding;
    QVNFactory->CreateProject(NewName, binding);
    FProjects.append(binding);
}

bool TQVNProjectManagerImpl::IsSyncOnOpen() { return QVNRegFactory->CreateRegOptions()->GetSyncOnOpen(); }

bool TQVNProjectManagerImpl::IsSyncOnClose() { return QVNRegFactory->CreateRegOptions()->GetSyncOnClose(); }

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
