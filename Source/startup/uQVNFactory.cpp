#include "uQVNFactory.h"

#include "QVNCommentManager.h"
#include "QVNDBManagerImpl.h"
#include "QVNGlobals.h"
#include "QVNIDENotifier.h"
#include "QVNItemsManagerImpl.h"
#include "QVNLockMenuImpl.h"
#include "QVNMenuManager.h"
#include "QVNModuleManagerImpl.h"
#include "QVNNotifiers.h"
#include "QVNProjectManagerImpl.h"
#include "QVNTypes.h"
#include "uEditHookComp.h"
#include "uIDEHook.h"
#include "uQVNAssoc.h"
#include "uQVNDontCheckIn.h"
#include "uQVNHintWindow.h"
#include "uQVNLogin.h"

TQVNFactory::~TQVNFactory() = default;

std::unique_ptr<TQVNDBManager> TQVNFactory::CreateDBManager() { return std::make_unique<TQVNDBManagerImpl>(); }

std::unique_ptr<TQVNItemsManager> TQVNFactory::CreateItemsManager() { return std::make_unique<TQVNItemsManagerImpl>(); }

void TQVNFactory::CreateProjectManager(std::shared_ptr<IQVNProjectManager>& Manager)
{
    Manager = std::make_shared<TQVNProjectManagerImpl>();
}

void TQVNFactory::CreateModuleManager(std::shared_ptr<IQVNModuleManager>& Manager)
{
    Manager = std::make_shared<TQVNModuleManagerImpl>();
}

std::unique_ptr<TQVNEditHookManager> TQVNFactory::CreateEditHookManager() { return std::make_unique<TQVNEditHookManager>(); }

std::unique_ptr<TQVNNotifiersManager> TQVNFactory::CreateNotifiersManager()
{
    return std::make_unique<TQVNNotifiersManager>();
}

void TQVNFactory::CreateCommentManager(std::shared_ptr<IQVNCommentManager>& Manager)
{
    Manager = std::make_shared<TQVNCommentManager>();
}

void TQVNFactory::CreateIDENotifier(std::shared_ptr<IQVNIDENotifier>& Notifier)
{
    Notifier = std::make_shared<TQVNIDENotifier>();
}

void TQVNFactory::CreateMenuManager(std::shared_ptr<IQVNMenuManager>& Manager)
{
    Manager = std::make_shared<TQVNMenuManagerImpl>();
}

std::unique_ptr<TIDEHook> TQVNFactory::CreateIDEHook() { return std::make_unique<TIDEHook>(); }

std::unique_ptr<TQVNHintManager> TQVNFactory::CreateHintManager() { return std::make_unique<TQVNHintManager>(); }

std::unique_ptr<TQVNFileRemoveNotifier> TQVNFactory::CreateFileRemoveNotifier()
{
    return std::make_unique<TQVNFileRemoveNotifier>();
}

std::unique_ptr<TQVNLockMenu> TQVNFactory::CreateLockMenu() { return std::make_unique<TQVNLockMenuImpl>(); }

std::unique_ptr<TQVNLogin> TQVNFactory::CreateLogin() { return std::make_unique<TQVNLogin>(); }

std::unique_ptr<TQVNItemList> TQVNFactory::CreateItemList() { return std::make_unique<TQVNItemList>(); }

void TQVNFactory::CreateProject(const std::shared_ptr<IVSSItem>& VSSProject, const std::shared_ptr<IVSSDatabase>& Database,
                                std::shared_ptr<IQVNProject>& Project)
{
    Project = std::make_shared<TQVNProjectImpl>(VSSProject, Database);
}

void TQVNFactory::CreateProject(const QString& FileName, std::shared_ptr<IQVNProject>& Project)
{
    Project = std::make_shared<TQVNProjectImpl>(FileName);
}

void TQVNFactory::CreateItem(const std::shared_ptr<IVSSItem>& VSSItem, const std::shared_ptr<IQVNDatabase>& Database,
                             std::shared_ptr<IQVNItem>& Item)
{
    Item = TQVNItemImpl::CreateDetached(VSSItem, Database);
}

void TQVNFactory::GetItemInDatabase(const QString& Spec, const std::shared_ptr<IQVNDatabase>& Database,
                                    std::shared_ptr<IQVNItem>& Item, bool Deleted)
{
    ItemsManager->GetItemOf(Spec, Database, Item, Deleted);
}

void TQVNFactory::GetItemForFile(const QString& FileName, std::shared_ptr<IQVNItem>& Item,
                                 const std::shared_ptr<IQVNProject>& Project)
{
    if (Project)
        ItemsManager->GetProjectFileItem(FileName, Project->GetFileName(), Item);
    else
        ItemsManager->GetFileItem(FileName, Item);
}

std::unique_ptr<TQVNAssoc> TQVNFactory::CreateAssoc() { return std::make_unique<TQVNAssoc>(); }

std::unique_ptr<TQVNDontCheckIn> TQVNFactory::CreateDontCheckIn() { return std::make_unique<TQVNDontCheckIn>(); }
