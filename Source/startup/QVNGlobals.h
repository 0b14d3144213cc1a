#pragma once
// The long-lived objects every Part reaches: set by whoever builds them (the
// manager at start-up, a test), cleared when they go. Object globals are not
// owned here; interface globals hold a counted reference.
#include <memory>

class TQVNDBManager;
class TQVNItemsManager;
class IQVNProjectManager;
class IQVNModuleManager;
class TQVNDelayedDispatcher;
class TQVNEditHookManager;
class TQVNNotifiersManager;
class IQVNCommentManager;
class IQVNMenuManager;
class TIDEHook;
class TQVNLockMenu;

extern TQVNDBManager* DBManager;
extern TQVNItemsManager* ItemsManager;
extern std::shared_ptr<IQVNProjectManager> ProjectManager;
extern std::shared_ptr<IQVNModuleManager> ModuleManager;
extern TQVNDelayedDispatcher* DelayedDispatcher;
extern TQVNEditHookManager* EditHookManager;
extern TQVNNotifiersManager* NotifiersManager;
extern std::shared_ptr<IQVNCommentManager> CommentManager;
extern std::shared_ptr<IQVNMenuManager> MenuManager;
extern TIDEHook* IDEHook;
extern TQVNLockMenu* LockMenu;
