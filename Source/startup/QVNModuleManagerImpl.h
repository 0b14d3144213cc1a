#pragma once
// The item of every file the add-in has asked about, so the menu, the editor
// hooks and the comment manager share one item object per file.
class IQVNModuleManager {
public:
    virtual ~IQVNModuleManager();
};

class TQVNModuleManagerImpl : public IQVNModuleManager {
};
