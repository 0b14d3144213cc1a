#include "uQVNExecuteAddRemove.h"

#include "IDEHelpers.h"
#include "QVNVssUtils.h"
#include "uQVNUtils.h"

#include <QFile>
#include <QScopeGuard>

// ---------------------------------------------------------------- TQVNExecuteAddFile

TQVNExecuteAddFile::TQVNExecuteAddFile() { FRequiresSave = true; }

std::uint8_t TQVNExecuteAddFile::FilterMask() { return 0x4A; }

std::unique_ptr<TQVNFlags> TQVNExecuteAddFile::CreateFlags() { return std::make_unique<TQVNAddFlags>(); }

void TQVNExecuteAddFile::GetTitle(QString& Title) { Title = QStringLiteral("Adding Files..."); }

bool TQVNExecuteAddFile::AlwaysShowProgress() { return true; }

void TQVNExecuteAddFile::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags)
{
    Item->Add(ParentProject(Item), Comment, Flags);
}

std::shared_ptr<IVSSItem> TQVNExecuteAddFile::ParentProject(const std::shared_ptr<IQVNItem>& Item)
{
    const QString spec = Item->GetSpec();
    const std::shared_ptr<IQVNDatabase> database = spec.isEmpty() ? nullptr : Item->GetDatabase();
    if (spec.isEmpty() || spec.contains(QStringLiteral("..")) || !database || !database->IsOnline())
        return AskParentProject(Item);
    const QString parentSpec = ParentWithSlash(spec);
    std::shared_ptr<IVSSItem> parent = ForceProject(database->GetVSSDatabase(), parentSpec);
    if (!parent)
        throw EQVNException(QStringLiteral("Could not create ") + parentSpec);
    return parent;
}

std::shared_ptr<IVSSItem> TQVNExecuteAddFile::AskParentProject(const std::shared_ptr<IQVNItem>& Item)
{
    PauseProgress();
    const auto resume = qScopeGuard([this] { ResumeProgress(); });
    if (ShowMessageFmt(QStringLiteral("Quorvane can not find the parent project for %1. \rWould you like to select it?"),
                       {Item->GetLocalFileName()}, MB_YESNO | MB_ICONQUESTION) != IDYES)
        throw EAbort();
    // Picking the project takes the add-project window, which is not built yet.
    throw EQVNException(QStringLiteral("Selecting a parent project is not available yet"));
}

// ---------------------------------------------------------------- TQVNExecuteRemoveFile

std::uint8_t TQVNExecuteRemoveFile::FilterMask() { return 0x01; }

void TQVNExecuteRemoveFile::GetTitle(QString& Title) { Title = QStringLiteral("Removing Files..."); }

void TQVNExecuteRemoveFile::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString&, TQVNFlags&)
{
    Item->Remove(false);
    MakeWriteable(Item->GetLocalFileName());
}

// ---------------------------------------------------------------- TQVNExecuteRemoveLocalFile

std::uint8_t TQVNExecuteRemoveLocalFile::FilterMask() { return 0; }

void TQVNExecuteRemoveLocalFile::GetTitle(QString& Title) { Title = QStringLiteral("Deleting Files..."); }

void TQVNExecuteRemoveLocalFile::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString&, TQVNFlags&)
{
    const QString local = Item->GetLocalFileName();
    MakeWriteable(local);
    // A file that cannot be deleted (locked) stays; its projects still let it go.
    QFile::remove(local);
    const auto module = TIDEHelper::FindModule(local);
    if (!module)
        return;
    // Taken first: a project that lets the file go is no longer one of its owners.
    QList<std::shared_ptr<IOTAProject>> owners;
    for (int i = 0; i < TIDEHelper::GetModuleOwnerCount(module); ++i)
        if (auto project = std::dynamic_pointer_cast<IOTAProject>(TIDEHelper::GetModuleOwner(module, i)))
            owners << project;
    for (const auto& project : owners) {
        try {
            project->RemoveFile(local);
        } catch (...) {
            // The next project still lets the file go.
        }
    }
}
