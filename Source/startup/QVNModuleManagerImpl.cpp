#include "QVNModuleManagerImpl.h"

#include "IDEHelpers.h"
#include "QVNCommentManager.h"
#include "QVNGlobals.h"
#include "QVNTypes.h"
#include "uQVNUtils.h"

namespace {

// The first project owning the module whose project file's folder holds the file.
std::shared_ptr<IOTAProject> OwningProject(const std::shared_ptr<IOTAModule>& Module, const QString& FileName)
{
    if (!Module)
        return nullptr;
    for (int i = 0; i < TIDEHelper::GetModuleOwnerCount(Module); ++i)
        if (auto project = Supports<IOTAProject>(TIDEHelper::GetModuleOwner(Module, i));
            project && IsInFolder(FileName, QVNFolderOf(project->GetFileName())))
            return project;
    return nullptr;
}

} // namespace

IQVNModuleManager::~IQVNModuleManager() = default;

TQVNModuleManagerImpl::TQVNModuleManagerImpl() { FItems.SetCapacity(50); }

void TQVNModuleManagerImpl::GetCurrentModuleItem(std::shared_ptr<IQVNItem>& Item)
{
    const auto modules = TIDE::ModuleServices();
    const auto module = modules ? modules->CurrentModule() : nullptr;
    Item = module ? ItemOf(module->GetFileName(), module) : nullptr;
}

void TQVNModuleManagerImpl::GetCurrentEditorItem(std::shared_ptr<IQVNItem>& Item)
{
    const auto editor = TIDEHelper::GetCurrentEditor();
    Item = editor ? ItemOf(editor->GetFileName(), editor->GetModule()) : nullptr;
}

void TQVNModuleManagerImpl::GetTopBufferItem(std::shared_ptr<IQVNItem>& Item)
{
    const auto editors = TIDE::EditorServices();
    const auto buffer = editors ? editors->TopBuffer() : nullptr;
    Item = buffer ? ItemOf(buffer->GetFileName(), buffer->GetModule()) : nullptr;
}

void TQVNModuleManagerImpl::Clear()
{
    FItems.ExtractAll();
    FNames.clear();
}

void TQVNModuleManagerImpl::GetModuleItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item)
{
    Item = ItemOf(FileName, TIDEHelper::FindModule(FileName));
}

std::shared_ptr<IQVNItem> TQVNModuleManagerImpl::ItemOf(const QString& FileName, const std::shared_ptr<IOTAModule>& Module)
{
    if (FileName.isEmpty())
        return nullptr;
    const QString key = QVNPathKey(FileName);
    if (const auto found = FNames.constFind(key); found != FNames.cend())
        return FItems.Items(*found);
    std::shared_ptr<IQVNItem> item;
    if (const auto project = OwningProject(Module, FileName))
        ItemsManager->GetProjectFileItem(FileName, project->GetFileName(), item);
    else
        ItemsManager->GetFileItem(FileName, item);
    FNames.insert(key, FItems.Add(item));
    if (CommentManager)
        CommentManager->ModuleOpened(item);
    return item;
}
