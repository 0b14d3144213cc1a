#pragma once
// Creates the add-in's managers and core objects. A stateless factory whose
// creation functions are virtual; QVNFactory points at the one in use, so a
// test can put a derived factory in its place. The caller owns what it gets;
// interfaces come back through the out parameter.
#include <QString>
#include <memory>

class IQVNCommentManager;
class IQVNDatabase;
class IQVNIDENotifier;
class IQVNItem;
class IQVNMenuManager;
class IQVNModuleManager;
class IQVNProject;
class IQVNProjectManager;
class IVSSDatabase;
class IVSSItem;
class TIDEHook;
class TQVNAssoc;
class TQVNDBManager;
class TQVNDontCheckIn;
class TQVNEditHookManager;
class TQVNFileRemoveNotifier;
class TQVNHintManager;
class TQVNItemList;
class TQVNItemsManager;
class TQVNLockMenu;
class TQVNLogin;
class TQVNNotifiersManager;

class TQVNFactory {
public:
    virtual ~TQVNFactory();

    virtual std::unique_ptr<TQVNDBManager> CreateDBManager();
    virtual std::unique_ptr<TQVNItemsManager> CreateItemsManager();
    virtual void CreateProjectManager(std::shared_ptr<IQVNProjectManager>& Manager);
    virtual void CreateModuleManager(std::shared_ptr<IQVNModuleManager>& Manager);
    virtual std::unique_ptr<TQVNEditHookManager> CreateEditHookManager();
    virtual std::unique_ptr<TQVNNotifiersManager> CreateNotifiersManager();
    virtual void CreateCommentManager(std::shared_ptr<IQVNCommentManager>& Manager);
    virtual void CreateIDENotifier(std::shared_ptr<IQVNIDENotifier>& Notifier);
    virtual void CreateMenuManager(std::shared_ptr<IQVNMenuManager>& Manager);
    virtual std::unique_ptr<TIDEHook> CreateIDEHook();
    virtual std::unique_ptr<TQVNHintManager> CreateHintManager();
    virtual std::unique_ptr<TQVNFileRemoveNotifier> CreateFileRemoveNotifier();
    virtual std::unique_ptr<TQVNLockMenu> CreateLockMenu();

    virtual std::unique_ptr<TQVNLogin> CreateLogin();
    virtual std::unique_ptr<TQVNItemList> CreateItemList();
    // A binding of a SourceSafe project alone (no IDE project file).
    virtual void CreateProject(const std::shared_ptr<IVSSItem>& VSSProject, const std::shared_ptr<IVSSDatabase>& Database,
                               std::shared_ptr<IQVNProject>& Project);
    // A binding of an IDE project file, bound when its file or folder maps.
    virtual void CreateProject(const QString& FileName, std::shared_ptr<IQVNProject>& Project);
    // A new item over an automation item of that database (its deleted flag
    // read from the automation item), registered nowhere.
    virtual void CreateItem(const std::shared_ptr<IVSSItem>& VSSItem, const std::shared_ptr<IQVNDatabase>& Database,
                            std::shared_ptr<IQVNItem>& Item);
    // The item for a SourceSafe path in that database, from ItemsManager.
    virtual void GetItemInDatabase(const QString& Spec, const std::shared_ptr<IQVNDatabase>& Database,
                                   std::shared_ptr<IQVNItem>& Item, bool Deleted);
    // The item for a local file, from ItemsManager; through the project's
    // mapping when a bound project is given.
    virtual void GetItemForFile(const QString& FileName, std::shared_ptr<IQVNItem>& Item,
                                const std::shared_ptr<IQVNProject>& Project = nullptr);
    virtual std::unique_ptr<TQVNAssoc> CreateAssoc();
    virtual std::unique_ptr<TQVNDontCheckIn> CreateDontCheckIn();
};

extern TQVNFactory* QVNFactory;
