#pragma once
// The check-in comments kept per file while working, offered at check-in.
#include <memory>

class IQVNCommentManager {
public:
    virtual ~IQVNCommentManager();
    // Puts every comment still in the IDE's to-do list back into the comment store.
    virtual void SaveAll() = 0;
};

class TQVNCommentManager : public IQVNCommentManager {
public:
    void SaveAll() override;
};
