#pragma once
// The merge at check-in of a file that somebody else checked a newer version
// of in while it was checked out here. SourceSafe merges what it can itself;
// where the texts conflict it leaves the file checked out, writes the
// conflict markers into the local file and saves the user's own text beside
// it under the merge backup extension. Two strategies take it from there:
// the built-in merge window, or SourceSafe's visual merge control.
//
// A check-in that left conflicts is never taken as done: the item still
// checked out here with no new version tells it, whatever the saved copy's
// name.
#include <QString>
#include <memory>

class IQVNItem;
class IVSSItem;
class TQVNFlags;
class TQVNViewCommands;

class TQVNMergeCheckIn {
public:
    TQVNMergeCheckIn();
    virtual ~TQVNMergeCheckIn();
    TQVNMergeCheckIn(const TQVNMergeCheckIn&) = delete;
    TQVNMergeCheckIn& operator=(const TQVNMergeCheckIn&) = delete;

    // Checks in Item's local file Path, checked out from version Base,
    // merging it with the newest version.
    virtual void MergeCheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path,
                              const std::shared_ptr<IVSSItem>& Base, const TQVNFlags& Flags, const QString& Comment) = 0;

    // Where SourceSafe saves the user's text of Path when its merge
    // conflicts: the extension the item's database names, else "MergeExt".
    QString SavedCopyOf(const std::shared_ptr<IQVNItem>& Item, const QString& Path) const;

protected:
    // Checks the file in; false when it stayed checked out here with no new
    // version (its merge conflicted).
    static bool CheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path, const TQVNFlags& Flags,
                        const QString& Comment);
    // The same, raising "The file was not checked in because there are still
    // conflicts." when it did not happen.
    static void CheckInResolved(const std::shared_ptr<IQVNItem>& Item, const QString& Path, const TQVNFlags& Flags,
                                const QString& Comment);

    // The merge backup extension of the settings, with its ".".
    QString FMergeExt;
    std::unique_ptr<TQVNViewCommands> FViewCommands;
};

// The built-in merge window over SourceSafe's merge with its markers.
class TQVNInternalMergeCheckIn : public TQVNMergeCheckIn {
public:
    void MergeCheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path, const std::shared_ptr<IVSSItem>& Base,
                      const TQVNFlags& Flags, const QString& Comment) override;
};

// SourceSafe's visual merge control over the local, base and newest texts.
class TQVNSSMergeCheckIn : public TQVNMergeCheckIn {
public:
    void MergeCheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path, const std::shared_ptr<IVSSItem>& Base,
                      const TQVNFlags& Flags, const QString& Comment) override;
};

// The strategy the settings choose ("InternalMerge"). Without the merge
// control the built-in merge is switched on for good, after one warning.
std::unique_ptr<TQVNMergeCheckIn> CreateMergeCheckIn();
