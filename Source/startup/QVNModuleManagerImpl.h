#pragma once
// The item of every file the add-in has asked about, so the menu, the editor
// hooks and the comment manager share one item object per file and ask the
// items manager once for it.
#include "QVNContnrs.h"

#include <QMap>
#include <QString>
#include <memory>

class IOTAModule;
class IQVNItem;

class IQVNModuleManager {
public:
    virtual ~IQVNModuleManager();
    // Each leaves Item null when the IDE has no such module, editor or buffer.
    virtual void GetCurrentModuleItem(std::shared_ptr<IQVNItem>& Item) = 0;
    virtual void GetCurrentEditorItem(std::shared_ptr<IQVNItem>& Item) = 0;
    virtual void GetTopBufferItem(std::shared_ptr<IQVNItem>& Item) = 0;
    // Forgets every cached item.
    virtual void Clear() = 0;
    virtual void GetModuleItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item) = 0;
};

class TQVNModuleManagerImpl : public IQVNModuleManager {
public:
    TQVNModuleManagerImpl();
    void GetCurrentModuleItem(std::shared_ptr<IQVNItem>& Item) override;
    void GetCurrentEditorItem(std::shared_ptr<IQVNItem>& Item) override;
    void GetTopBufferItem(std::shared_ptr<IQVNItem>& Item) override;
    void Clear() override;
    void GetModuleItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item) override;

private:
    // The cached item of the file; a new one is looked up within the module's
    // project holding the file, when there is one.
    std::shared_ptr<IQVNItem> ItemOf(const QString& FileName, const std::shared_ptr<IOTAModule>& Module);

    // A file's path key -> its item's slot in FItems.
    QMap<QString, int> FNames;
    TQVNInterfaceList<IQVNItem> FItems;
};
