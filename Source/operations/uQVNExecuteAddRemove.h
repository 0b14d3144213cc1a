#pragma once
// Adding local files to SourceSafe, removing files from SourceSafe (marked
// deleted there, the local copy kept), and deleting local files together with
// their place in the IDE's projects (for files SourceSafe deleted).
#include "QVNExecute.h"

class TQVNExecuteAddFile : public TQVNExecute {
public:
    TQVNExecuteAddFile();
    // Not under source control, present here, allowed by the do-not-check-in masks.
    std::uint8_t FilterMask() override;
    // Into the project its folder maps to, creating the missing projects top
    // down; a file with no place there asks for one.
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    std::unique_ptr<TQVNFlags> CreateFlags() override;
    void GetTitle(QString& Title) override;
    bool AlwaysShowProgress() override;

private:
    // The project the file belongs in; the silent abort when the user names none.
    std::shared_ptr<IVSSItem> ParentProject(const std::shared_ptr<IQVNItem>& Item);
    std::shared_ptr<IVSSItem> AskParentProject(const std::shared_ptr<IQVNItem>& Item);
};

class TQVNExecuteRemoveFile : public TQVNExecute {
public:
    // Under source control.
    std::uint8_t FilterMask() override;
    // Marked deleted in SourceSafe; the local copy stays, writeable.
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    void GetTitle(QString& Title) override;
};

class TQVNExecuteRemoveLocalFile : public TQVNExecute {
public:
    // Only run on explicit lists.
    std::uint8_t FilterMask() override;
    // The local file deleted (a locked one stays) and taken out of every IDE
    // project that holds it.
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    void GetTitle(QString& Title) override;
};
