#include "QVNGlobals.h"

TQVNDBManager* DBManager = nullptr;
TQVNItemsManager* ItemsManager = nullptr;
std::shared_ptr<IQVNProjectManager> ProjectManager;
std::shared_ptr<IQVNModuleManager> ModuleManager;
TQVNDelayedDispatcher* DelayedDispatcher = nullptr;
TQVNEditHookManager* EditHookManager = nullptr;
TQVNNotifiersManager* NotifiersManager = nullptr;
std::shared_ptr<IQVNCommentManager> CommentManager;
std::shared_ptr<IQVNMenuManager> MenuManager;
TIDEHook* IDEHook = nullptr;
TQVNLockMenu* LockMenu = nullptr;
