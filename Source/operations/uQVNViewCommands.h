#pragma once
// Everything that shows the content of a file, and the two merges used at
// check-in. Until the difference and merge windows exist, both merges report
// that they are not available, so a conflict stops its file with that
// message and nothing of the user's text is lost.
#include <QString>
#include <memory>

class IQVNItem;
class IVSSItem;
class TQVNDiffMergeDialog;

class TQVNViewCommands {
public:
    TQVNViewCommands();
    virtual ~TQVNViewCommands();

    // The visual merge of LocalPath with the Latest and Base versions; the
    // merged text's file name goes to ResultFile.
    virtual void Merge(const QString& LocalPath, const std::shared_ptr<IVSSItem>& Latest, QString& ResultFile,
                       const std::shared_ptr<IVSSItem>& Base);
    // The built-in merge of SavedCopy (the user's text) into LocalPath, which
    // holds SourceSafe's merge with its conflict markers; true when merged.
    virtual bool InternalMerge(const QString& SavedCopy, const QString& LocalPath, const std::shared_ptr<IQVNItem>& Item);

    TQVNDiffMergeDialog& MergeDialog() { return *FMergeDialog; }

private:
    std::unique_ptr<TQVNDiffMergeDialog> FMergeDialog;
};
