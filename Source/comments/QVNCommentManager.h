#pragma once
// The check-in comments kept per file while working, offered at check-in.
#include <memory>

class IQVNItem;

class IQVNCommentManager {
public:
    virtual ~IQVNCommentManager();
    // Puts every comment still in the IDE's to-do list back into the comment store.
    virtual void SaveAll() = 0;
    // A file's item was made for the IDE: its stored comment, if any, joins the to-do list.
    virtual void ModuleOpened(const std::shared_ptr<IQVNItem>& Item) = 0;
};

class TQVNCommentManager : public IQVNCommentManager {
public:
    void SaveAll() override;
    void ModuleOpened(const std::shared_ptr<IQVNItem>& Item) override;
};
