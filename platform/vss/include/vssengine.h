#pragma once
// The SourceSafe engine: a database folder with SrcSafe.ini and one SQLite
// store in its data folder. Plain C++; every failure throws VSSError (see
// ssauto.h) with SourceSafe's message. File operations take the automation
// flag words (VSSFLAG_...), so SSAPI.DLL and SS.EXE share one behaviour.
// Every changing operation is one transaction.
#include "ssauto.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vss {

using Bytes = std::vector<unsigned char>;

// SrcSafe.ini with its #INCLUDE files. Keys are compared without regard to
// case; the first definition wins (the including file's lines before the
// included ones, in reading order).
class IniFile {
public:
    // Throws VSSError on a missing file or an #INCLUDE loop.
    static IniFile read(const std::string& path);

    std::optional<std::string> value(const std::string& key) const;
    bool multipleCheckouts() const; // Multiple_Checkouts Yes
    std::vector<std::string> keywordMasks() const; // KEYWORD_MASKS, split at ","
    // Merge_Backup_Extension: what a conflicting local file's own text is saved
    // as, with its leading "." (".org" unless set). Throws VSSError when the
    // value is not an extension.
    std::string mergeBackupExtension() const;
    // An extension as Merge_Backup_Extension keeps it ("bak" becomes ".bak");
    // empty, "." or one holding a path separator or control character throws.
    static std::string checkedMergeBackupExtension(const std::string& value);
    const std::string& path() const { return m_path; }

    // Sets Key = Value in the file at Path (replacing its first definition
    // there, else appending); other lines stay as they are.
    static void setValue(const std::string& path, const std::string& key, const std::string& value);

private:
    std::string m_path;
    std::vector<std::pair<std::string, std::string>> m_values;
};

enum class ItemType { Project = VSSITEM_PROJECT, File = VSSITEM_FILE };

// An item as reached through one path. A shared file has one physical id and
// a link per project holding it; Spec and Parent follow the link it was
// reached through.
struct Item {
    std::int64_t id = 0;       // physical item
    std::int64_t link = 0;     // link into its parent (0 for the root)
    std::int64_t parentId = 0; // project reached through (0 for the root)
    std::string spec;          // "$/" or "$/A/b.pas"
    std::string name;          // as stored; "$" for the root
    ItemType type = ItemType::File;
    bool binary = false;
    bool deleted = false;      // this link (or one of its projects) is deleted
    int pinnedVersion = 0;     // the link is pinned at this version (0: not pinned)
    int atVersion = 0;         // a version item (Version(n)); 0: the tip
    std::int64_t asOf = 0;     // a project's version item: the history entry it stands at (0: now)

    bool isProject() const { return type == ItemType::Project; }
    bool isRoot() const { return isProject() && link == 0; }
};

struct Checkout {
    std::string user;
    std::string machine;
    std::string localPath;
    std::string project;       // spec of the project it was checked out through
    std::string comment;
    int version = 0;           // the version checked out (the base of a merge)
    std::int64_t time = 0;     // seconds since 1970 (UTC)
    bool exclusive = true;
};

struct Version {
    int number = 0;
    std::string user;
    std::int64_t time = 0;     // seconds since 1970 (UTC)
    std::string action;        // "Created", "Checked in $/A", "Labeled", "Pinned $/A/b.pas", ...
    std::string comment;
    std::string label;
    std::string labelComment;
    Item item;                 // the file's or the project's item at that version
};

// What the stand-in recorded of a local copy it wrote or took in: its stamp
// then (size, modification time in ns), the clock from when on it could be
// changed unseen, the hashes of its bytes and of its text as "is it
// different" compares it (keywords collapsed when Keywords).
struct LocalCopyRecord {
    std::int64_t item = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::int64_t recorded = 0;
    std::string hash;
    std::string textHash;
    bool keywords = false;
};

// What the status of a file takes from the store, read for many files in
// one go (Database::statusOf): valid while Database::generation() stays.
struct FileStatus {
    int checkoutState = VSSFILE_NOTCHECKEDOUT;
    int version = 0;             // the version a Get gives
    std::string hash;            // of that version's content (its text hash is read when needed)
    std::string localPath;       // its working folder (set or inherited) with its name; empty when none
    std::optional<LocalCopyRecord> record; // of that local path on this machine
};

// What a check-in did.
enum class CheckinResult { CheckedIn, Unchanged, Merged, Conflicts };

class Database {
public:
    // A new database in Folder (created when missing, must hold no SrcSafe.ini):
    // SrcSafe.ini, the data folder, the root project "$/" and the user Admin
    // with an empty password. Returns the ini path.
    static std::string create(const std::string& folder);
    // The SrcSafe.ini of a folder (any letter case), or the path itself when
    // it names an ini file; empty when none.
    static std::string findIni(const std::string& folderOrIni);

    // Operations run while a Batch lives share one transaction: each still
    // succeeds or fails alone, but what they did is committed, durable and
    // seen by others only when commit() returns, with one sync of the store
    // for all of them; what they do to local files after their commit
    // (setting a checked-in copy read-only, removing one) is done then. The
    // Batch holds the store's write lock. Going without commit() takes back
    // what they did in the store.
    class Batch {
    public:
        explicit Batch(Database& db);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();

    private:
        Database& m_db;
        bool m_done = false;
    };

    // While SharedSyncs lives, this connection's operations share their
    // syncs without holding the store's write lock between them: each still
    // commits alone, at once seen by others, but its commit does not sync the
    // store's log; a Get of a file writes it as a project Get does (synced
    // with others', then renamed into place) and records it later; removing
    // a local file and setting one read-only wait. flush() does all that is
    // waiting and syncs the log once: only then is what was done since
    // durable. A power cut before it takes back a tail of those commits, each
    // whole. An operation on a local file whose Get is waiting puts it in
    // place first. One at a time per connection, never inside a Batch.
    class SharedSyncs {
    public:
        explicit SharedSyncs(Database& db);
        // Flushes; what fails then is not told.
        ~SharedSyncs();
        SharedSyncs(const SharedSyncs&) = delete;
        SharedSyncs& operator=(const SharedSyncs&) = delete;
        // The local files whose operation could not be finished, each with
        // its error; the others are done and durable. Throws VSSError when
        // the log could not be synced: then nothing since the last flush can
        // be told durable.
        std::vector<VSSBatchFailure> flush();

    private:
        Database& m_db;
        int m_synchronous = 2;
    };

    // Opens the store of an ini without logging on (administration tools).
    explicit Database(const std::string& iniPath);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Checks the password; a wrong password and an unknown user give the same
    // error. A password longer than 31 characters fails with VSS_E_PASSWORD_TOO_LONG.
    void logOn(const std::string& user, const std::string& password);
    bool loggedOn() const;
    const std::string& userName() const;
    const std::string& iniPath() const;
    std::string folder() const;      // the folder of SrcSafe.ini
    std::string dataFolder() const;
    const IniFile& ini() const;
    void reloadIni();
    // The machine recorded with check-outs (the host name unless set).
    void setMachine(const std::string& machine);

    // Users (names case-insensitive, kept as first written).
    void addUser(const std::string& name, const std::string& password);
    void deleteUser(const std::string& name);
    void setPassword(const std::string& name, const std::string& password);
    std::vector<std::string> users() const;
    // Writes a SrcSafe.ini option (e.g. Multiple_Checkouts, KEYWORD_MASKS).
    void setIniOption(const std::string& key, const std::string& value);

    // The logged-on user's current project ("$/" when none was set).
    std::string currentProject() const;
    void setCurrentProject(const std::string& spec);

    // Look-ups. Paths may end in "/" or not; names match without regard to case.
    std::optional<Item> find(const std::string& spec, bool includeDeleted) const;
    Item item(const std::string& spec, bool includeDeleted) const; // throws VSS_E_NOT_FOUND
    Item refresh(const Item& item) const; // re-read flags of the same link
    std::optional<Item> parent(const Item& item) const;
    std::vector<Item> children(const Item& project, bool includeDeleted) const; // name order
    // The file as reached through each live project holding it, this one included.
    std::vector<Item> links(const Item& file) const;
    int versionNumber(const Item& item) const; // latest, pinned or the version item's
    Item atVersion(const Item& item, int number) const;
    Item atLabel(const Item& item, const std::string& label) const;

    // Items and content.
    Item addFile(const Item& project, const std::string& localPath, const std::string& comment, std::int32_t flags);
    Item addFileContent(const Item& project, const std::string& name, const Bytes& content, bool binary,
                        const std::string& comment);
    Item newProject(const Item& parent, const std::string& name, const std::string& comment);
    Bytes content(const Item& file, int version = 0) const; // as stored, keywords unexpanded
    Bytes expandedContent(const Item& file, int version = 0) const; // as Get writes it
    void setBinary(const Item& file, bool binary);
    // Both give the item as it is reached afterwards.
    Item rename(const Item& item, const std::string& newName);
    Item move(const Item& project, const Item& newParent);

    // File operations with the local path exactly as passed (a project Get
    // writes below Local, never outside it).
    void get(const Item& item, const std::string& localPath, std::int32_t flags);
    // Makes the missing folders a local copy of File goes in, never through a
    // symbolic link below the user's working folder (VSS_E_FILE names it).
    void makeLocalFolder(const Item& file, const std::string& localPath) const;
    void checkout(const Item& file, const std::string& comment, const std::string& localPath, std::int32_t flags);
    // A text file still holding a merge's conflict markers is refused
    // (VSS_E_CONFLICT_MARKERS) unless AllowConflictMarkers.
    CheckinResult checkin(const Item& file, const std::string& comment, const std::string& localPath,
                          std::int32_t flags, bool allowConflictMarkers = false);
    void undoCheckout(const Item& file, const std::string& localPath, std::int32_t flags);
    bool isDifferent(const Item& file, const std::string& localPath) const;
    // As above with what statusOf read for File: no look-up in the store.
    bool isDifferent(const Item& file, const std::string& localPath, const FileStatus& status) const;
    // The status of files of one project, read in a few queries.
    std::vector<FileStatus> statusOf(const Item& project, const std::vector<Item>& files) const;
    // Changes whenever what the store holds may have changed (another
    // process's commit, a change through this connection).
    std::uint64_t generation() const;

    int checkoutState(const Item& file) const; // VSSFILE_...
    std::vector<Checkout> checkouts(const Item& file) const; // check-out order

    // Working folders: set per user for a project or a file link.
    std::string workingFolder(const Item& item) const; // set or inherited; empty when none
    void setWorkingFolder(const Item& item, const std::string& folder);

    void setDeleted(const Item& item, bool deleted); // false recovers
    void destroy(const Item& item);
    void share(const Item& project, const Item& file, const std::string& comment); // file.atVersion pins
    Item branch(const Item& file, const std::string& comment);
    void pin(const Item& file, int version);
    void unpin(const Item& file);
    // Applying a label again moves it: it then stands at the current version
    // (Version(label) and a Get at the label give the newest one), while the
    // history keeps every entry.
    void label(const Item& item, const std::string& label, const std::string& comment);
    // Whether the item's own Label marks an older version than its current one.
    bool labelOnOlderVersion(const Item& item, const std::string& label) const;
    // Newest first. Flags: VSSFLAG_RECURSYES adds the items below a project,
    // VSSFLAG_HISTIGNOREFILES leaves out the files' own entries.
    std::vector<Version> history(const Item& item, std::int32_t flags) const;

    // Checks the whole store: its structure and every version's content
    // against its hash. One line per problem, naming the file and version it
    // is about; none when the store is sound.
    std::vector<std::string> verify() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Keyword expansion of a file's text ($Archive: $, $Author: $, ...).
struct KeywordContext {
    std::string archive;   // the file's spec
    std::string author;
    std::string date;      // "dd.mm.yy hh:mm" style, local time
    std::string modtime;
    std::string revision;
    std::string justDate;
    std::string history;
};
std::string expandKeywords(const std::string& text, const KeywordContext& context);
// Replaces every expanded keyword with its empty form, so two expansions compare equal.
std::string collapseKeywords(const std::string& text);
// File masks "*", "?", "[set]" without regard to case.
bool matchesMask(const std::string& name, const std::string& mask);

// Three-way merge of text; conflicts in SourceSafe's markers.
struct MergeResult {
    bool conflicts = false;
    std::string text;
};
MergeResult mergeText(const std::string& base, const std::string& sourceSafe, const std::string& local);
// Whether a text still holds a conflict block of the merge: its three marker
// lines, in order, each at the start of a line.
bool holdsConflictMarkers(const std::string& text);

// Text as text comparisons see it: every line ends in a bare LF, so line-end
// style and a missing final line end make no difference. Storage holds the
// text when it had to change.
std::string_view comparableText(std::string_view text, std::string& storage);
// Whether two contents of a file differ: text by comparableText, binary byte
// for byte. IsDifferent, Check In's unchanged test and Diff share this rule.
bool contentsDiffer(const Bytes& a, const Bytes& b, bool binary);

// A name SourceSafe accepts for an item: not empty, at most MaxItemNameBytes
// bytes, no "/", "\", control characters, not "." or "..".
constexpr std::size_t MaxItemNameBytes = 255;
bool isValidItemName(const std::string& name);

} // namespace vss
