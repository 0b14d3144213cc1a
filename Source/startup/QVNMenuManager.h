#pragma once
// The add-in in the IDE's user interface: the SourceSafe menu right after
// the IDE's Tools menu.
#include <QPointer>

namespace vcl {
class MenuItem;
}

class IQVNMenuManager {
public:
    virtual ~IQVNMenuManager();
};

class TQVNMenuManagerImpl : public IQVNMenuManager {
public:
    // Raises an assertion failure when the IDE has no main menu or no "ToolsMenu" in it.
    TQVNMenuManagerImpl();
    // Takes the SourceSafe menu out of the IDE's main menu.
    ~TQVNMenuManagerImpl() override;

private:
    // Owned by the IDE's main menu, so the IDE's own searches find it.
    QPointer<vcl::MenuItem> FMenu;
};
