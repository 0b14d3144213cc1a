#pragma once
// The engine's store: one SQLite file ("srcsafe.db") in the database's data
// folder, used through Database::Impl, whose parts live in these files:
//
//   Schema.cpp      the only code that creates or changes the tables and
//                   opens the store file (durability, read-only, immutable)
//   Paths.cpp       the only code that turns a "$/..." path into items; its
//                   cache of links by name is LinkLookups.h
//   Blobs.cpp       the only code that reads or writes blobs: hashing,
//                   compression, verification, removal of unused ones
//   Keywords.cpp    the only code that turns a local text into its stored
//                   form and back (keywords collapsed in the store)
//   LocalFiles.cpp  the only code that knows the record of local copies
//                   (localcopies) and decides what a working-folder file
//                   gets: fetches, merges into copies, conflict backups
//   Database.cpp    the operations, each one transaction, over the above;
//                   versions, check-outs and working folders
//
// NOTES ON THE DESIGN
//
// Tables. items: projects and files (id 1 is "$/"). links: an item in a
// project under a name (one per project, several for a shared file), with its
// deleted mark and pin. versions: each item's history, numbered from 1; each
// version of a file names its blob (a label the blob of the version it
// labels) and its execute bit; a project's entry that adds or removes a link
// holds the link's id in versions.link (negated: removed).
// blobs: contents in stored form, zstd-compressed, keyed by the BLAKE2b hash
// of the uncompressed bytes, with the hash of the content as text comparisons
// see it (text_hash; NULL for one stored before it was kept, filled in when
// the content is stored again). checkouts: who holds which file at which version
// for which local path on which machine. workfolds: each user's working
// folders of projects (by item) and files (by link). users: Argon2id hashes
// and the current project. localcopies: per machine and absolute local path,
// what the stand-in last wrote there or took in from there (item, version,
// size, mtime in ns, hash of the bytes; text_hash of what "is it different"
// compares, made with keywords collapsed or not; recorded: the clock before
// the content was written or read, or for a file a project Get wrote, before
// it was renamed into place) and the conflict backup it left beside it
// (path, hash).
//
// A transaction is BEGIN IMMEDIATE: it holds the write lock from its start,
// so whatever an operation re-reads inside it cannot change under it. It
// covers an operation's rows and, for Checkout and Check In, the writing of
// the local copy's text; the files a Get writes come first and their records
// after, in one transaction per Get. Removing a local file, setting an added
// or checked-in copy read-only and removing a served backup come after the
// commit (afterCommit). Inside a Database::Batch each operation's transaction
// is a savepoint of the Batch's, and those steps wait for the Batch's commit.
// Inside SharedSyncs each operation commits on its own (no lock is held
// between calls) with the log unsynced (synchronous=NORMAL); a Get of a file
// writes its temporary file through the SharedSyncs' WriteBatch and keeps its
// record (Staged); the steps after commits wait. Whatever reads a staged
// path or the records (another Get of it, Checkout, Check In, Undo, Add,
// IsDifferent, statusOf, a project Get) settles the staged Gets first:
// their temporaries synced, renamed, the folders synced, the records
// committed. flush() settles, syncs the log (the WAL file through SQLite's
// handle: every frame before it is then on disk, whoever wrote it), and only
// then runs the waiting steps. A power cut before it keeps a prefix of the
// commits, each whole, and never a record ahead of its local file.
// Every operation of a logged-on user first checks that the store is still
// at its path (requireStore): a database folder renamed or removed under a
// session fails that operation, naming the store, instead of being written
// where nobody else looks. A Get or Check In of a file first removes the
// temporaries a killed write left beside it.
//
// Durable when: a commit is durable when it returns (synchronous=FULL in WAL
// mode), inside SharedSyncs when flush() returns. A local file is written to a synced temporary file renamed over it;
// its folder is synced before the operation returns. A project Get writes its
// temporary files first (up to 256 at a time), syncs their file system once,
// renames them, and syncs the file system again when all are in place.
//
// Is it different: the local file's stamp (size, mtime) against the record;
// when equal and the recording began after that mtime (by the coarse clock
// files are stamped with; two seconds after for whole-second stamps) the record's
// hash stands for the file, otherwise the file is read and hashed. The same
// bytes as the version's are no difference; other bytes are for a binary
// file, and a text is compared by text_hash (read only then, and remembered
// per content: it never changes once kept); a content is unpacked only when
// it has no text_hash. A file read
// and found to hold the recorded bytes gives the record its stamp, when that
// stamp is trusted from the clock before it was read (refreshRecords): at the
// next statusOf (or when the Database goes), in one transaction that neither
// syncs nor waits for the lock, never inside another transaction, and only
// where the record is still the one compared with. A busy or read-only store
// keeps its records; the write leaves generation() as it was, since an older
// record stays true (its stamp still tells its content, or no longer matches).
//
// Invariants:
//   1. Each operation is one transaction (a savepoint inside a Batch): a
//      failure or a kill at any point leaves every row either changed as
//      reported or untouched.
//   2. What an operation reported as done survives a power cut: its commit
//      and the local files it wrote, with their folders (inside SharedSyncs
//      the report is the flush's).
//   3. The store never runs ahead of a local copy: a copy holds its text
//      before the commit that records it, and a read-only copy is always a
//      version the store holds (the attribute is set after the commit).
//   4. A blob's content is never changed, and never read except by readBlob, which
//      checks its size before allocating and its hash after unpacking: a
//      damaged blob is an error naming the file and version, never content.
//   5. A blob lives while a version names it; Destroy removes those it
//      freed, with secure_delete on and the log checkpointed, so no copy of
//      destroyed content stays in the file.
//   6. Versions are only added (Destroy removes an item with all of them):
//      numbers have no gaps, an entry is never rewritten (a moved label is a
//      new entry), and each project entry that adds or removes a link says
//      so, so a project's content at any entry can be told.
//   7. The store holds keyword files in stored form (keywords collapsed);
//      merges and "is it different" compare stored forms; a text handed out
//      is expanded as at the version it is.
//   8. A project has at most one live link of a name (ASCII letters folded,
//      as COLLATE NOCASE does); a stored name is checked again before it
//      becomes part of a local path.
//   9. A merge has a known base: the caller's check-out's version for its
//      copy here, else the version localcopies records for that path and
//      item; without one the local file is left untouched.
//  10. The conflict state: the user's text is in the backup (path and hash
//      recorded), the local file holds the markers, the check-out stands at
//      the version merged against. A text holding the markers never replaces
//      a backup; the backup is removed after the next check-in that succeeds,
//      and only while it still holds what was saved.
//  11. Exactly one check-in of one check-out wins: the check-out row read
//      before the local file is read again inside the transaction.
//  12. The path cache is only a cache: another connection's commit, a change
//      of links or items through this one, or a rollback drops it.
//  13. Below a user's working folder no link is followed for writing.
//  14. A store this process may not write is still read (opened read-only,
//      or immutable where SQLite cannot keep the log's index); writing says
//      it is read-only, and a Get there records nothing.
//
// Which operation keeps which: every change keeps 1, 2 and 12; Add 3, 4, 8;
// Get 3, 7, 8, 9, 10, 13, 14; Check Out 3, 9, 10, 13; Check In 3, 6, 7, 9,
// 10, 11, 13; Undo Check Out 3, 13; Label, Pin, Share, Branch, Rename, Move,
// Delete and Recover 6 and 8; Destroy 5; `ssadmin verify` checks 4.
#include "vss/vssengine.h"
#include "EngineUtil.h"
#include "CommitCounter.h"
#include "LinkLookups.h"
#include "sqlite/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vss {

namespace fs = std::filesystem;

constexpr std::int64_t RootId = 1;
// The largest file stored: its compressed form must fit in one SQLite value
// (at most 1,000,000,000 bytes), and a damaged size can never ask for more.
constexpr std::int64_t MaxFileSize = 900'000'000;

// Every failure leaves the engine as a VSSError, whatever raised it below.
template <class F>
auto guarded(F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const VSSError&) {
        throw;
    } catch (const sqlite::Error& e) {
        if (e.isReadOnly())
            throw VSSError(VSS_E_DATABASE, "The SourceSafe database is read-only: nothing can be changed");
        throw VSSError(VSS_E_DATABASE, std::string(e.isBusy() ? "The SourceSafe database is busy: "
                                                              : "The SourceSafe database could not be used: ") + e.what());
    } catch (const std::exception& e) {
        throw VSSError(VSS_E_FAIL, e.what());
    }
}

// Helpers the files share, by the file defining them.
// Database.cpp
std::int64_t now();
std::string hashPassword(const std::string& password);
void initSodium();
void checkName(const std::string& name);
// Paths.cpp
std::string childSpec(const std::string& parentSpec, const std::string& name);
std::string parentSpecOf(const std::string& spec);
// Blobs.cpp
std::string blobHash(const Bytes& content);
// The hash of a content as text comparisons see it (comparableText).
std::string textHash(const Bytes& content);
void requireStorableSize(const std::string& file, std::uintmax_t size);
void requireStorableFile(const std::string& path);
// LocalFiles.cpp
std::string joinPath(const std::string& folder, const std::string& name);
bool isInside(const fs::path& child, const fs::path& folder);

inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Database::Impl {
    std::string iniPath;
    IniFile ini;
    std::string dataFolder;
    mutable LinkLookups lookups; // before db: the connection's hooks point here
    CommitCounter commits;
    // Database::generation(): counted up whenever commits or changes move.
    mutable std::pair<std::uint64_t, std::uint64_t> generationSeen;
    mutable std::uint64_t generation = 0;
    std::unique_ptr<sqlite::Database> db;
    std::string user;
    bool loggedOn = false;
    std::string machine;
    // The store records which link a project's entry adds or removes (versions.link).
    bool linkEntries = true;
    WriteBatch* writes = nullptr;       // set while a Get writes its files through a batch
    std::vector<std::function<void()>> afterBatch; // steps waiting for a Batch's commit
    struct Staged;                      // what a SharedSyncs keeps waiting
    std::unique_ptr<Staged> staged;
    bool hasExecutableColumn = true;    // false in a store too old and read-only to get it
    bool hasTextHashes = true;          // blobs.text_hash; false as hasExecutableColumn
    bool textHashIndex = true;          // blobs_text, which covers reading text hashes
    bool hasRecordStamps = true;        // localcopies.recorded, text_hash, keywords; likewise

    static constexpr const char* LinkColumns =
        "SELECT l.id, l.child, l.name, l.deleted, l.pinned, i.type, i.binary FROM links l JOIN items i ON i.id = l.child ";

    // When the content of version Number was checked in and when its file was
    // last modified (the check-in time when that is not known); labels carry
    // the content of the version before them.
    struct ContentTimes {
        std::int64_t checkedIn = 0;
        std::int64_t modified = 0;
    };

    // What localcopies holds for one local path.
    struct LocalCopy {
        std::int64_t item = 0;
        int version = 0;
        std::string backup;
        std::string backupHash;
    };

    // What a local file held when the stand-in wrote or took it in: its
    // stamp then, the hash of its bytes and the hash of what "is it
    // different" compares of a text (its stored form, keywords collapsed
    // when Keywords, as text comparisons see it). Recorded: the clock before
    // the content was written or read, to tell whether the stamp can be trusted.
    struct LocalRecord {
        std::string local;
        std::int64_t item = 0;
        int version = 0;
        FileStamp stamp;
        std::int64_t recorded = 0; // ns
        std::string hash;
        std::string textHash;
        bool keywords = false;
    };

    // A local file's stamp and the clock just before it was read.
    struct StampSeen {
        FileStamp stamp;
        std::int64_t since = 0;
    };

    // A local file read and found to hold what its record says under a new
    // stamp, for refreshRecords.
    struct RecordRefresh {
        std::string key;     // localKey of the file
        LocalCopyRecord was; // the record it was compared with
        StampSeen seen;
    };
    mutable std::vector<RecordRefresh> refreshes;
    mutable std::unordered_map<std::string, std::string> textHashes; // textHashOf's, by hash

    // What fetching a version into a local file comes to.
    struct Fetched {
        bool write = true;           // false: the local file stays as it is
        Bytes content;               // what the local file is to hold
        bool holdsIt = false;        // it holds exactly that already
        bool merged = false;         // Content is a merge with the user's changes
        std::optional<Bytes> saved;  // the merge conflicts: the user's text, saved beside
    };

    struct Backup {
        std::string path;
        Bytes content;
    };

    // What writing a fetched version left: the stamp of a file it wrote
    // (through a batch not in place yet) and the conflict backup.
    struct Written {
        std::optional<FileStamp> stamp;
        std::optional<Backup> backup;
    };

    // What a Get wrote into one local file, to be recorded after the files.
    struct GetRecord {
        LocalRecord copy;
        std::optional<Backup> backup;
        bool checkedOutHere = false; // the copy of the caller's check-out here
    };

    // What a SharedSyncs keeps waiting: Gets written through its batch and
    // not yet recorded, the steps after commits, and what failed so far.
    struct Staged {
        WriteBatch writes;
        std::vector<GetRecord> records;
        std::set<std::string> paths; // of the records
        std::vector<std::pair<std::string, std::function<void()>>> steps;
        std::vector<VSSBatchFailure> failures;
        // The leftover temporaries of each folder written in, listed once.
        std::map<std::string, std::multimap<std::string, std::string>> leftovers;
    };

    // Database.cpp: versions, check-outs, working folders, new items
    // A step on the local file Local once the commit before it is durable.
    void afterCommit(const std::string& local, std::function<void()> step);
    // Logged on, and the store still where it was opened (requireStore).
    void requireUser() const;
    int latestNumber(std::int64_t itemId) const;
    int versionOf(const Item& item) const;
    bool executableAt(std::int64_t itemId, int number) const;
    int addVersion(std::int64_t itemId, const std::string& action, const std::string& comment,
                   const std::optional<std::string>& blob, const std::string& label = {},
                   const std::string& labelComment = {}, std::int64_t modTime = 0, bool executable = false);
    void addLinkEntry(std::int64_t projectId, std::int64_t link, bool adds, const std::string& action,
                      const std::string& comment);
    std::int64_t entryOf(std::int64_t itemId, int number) const;
    std::vector<Item> childrenAsOf(const Item& project) const;
    std::vector<Checkout> checkouts(std::int64_t itemId) const;
    std::optional<std::pair<std::int64_t, int>> myCheckoutRow(std::int64_t itemId) const;
    std::optional<Checkout> myCheckout(std::int64_t itemId) const;
    std::optional<std::string> ownFolder(const Item& item) const;
    void destroySubtree(std::int64_t linkId, std::int64_t itemId, int type, std::set<std::string>& freed);
    std::optional<std::pair<Item, std::string>> firstCheckedOut(const Item& item) const;
    void requireLiveNameFree(const Item& project, const std::string& name) const;
    Item insertFile(const Item& parent, const std::string& name, const Bytes& content, bool binary,
                    const std::string& comment, std::int64_t modTime, bool executable);
    std::int64_t insertLink(std::int64_t parent, std::int64_t child, const std::string& name, int pinned);
    std::int64_t insertItem(ItemType type, bool binary);

    // Schema.cpp: tables added to stores made before them
    bool addIndex(const std::string& name, const std::string& definition);
    void addLocalCopies();
    bool addColumn(const std::string& table, const std::string& name, const std::string& definition);
    void addMissingColumns();

    // Schema.cpp: runs Body, which only brings a cache in the store up to
    // date, in a transaction that neither waits for the write lock nor syncs
    // its commit; false, with nothing changed, when the store is busy or may
    // not be written. Body's own commit leaves generation() as it was: what
    // it changes must stay true for those who read it before.
    bool writeCache(const std::function<void()>& body);

    // Schema.cpp: a database folder renamed or removed under an open session
    // would go on being written through the open store, unseen by everybody else.
    void requireStore() const;

    // Paths.cpp: items by path, through the path cache
    Item root() const;
    static LinkRow linkRow(sqlite::Statement& row);
    static Item fromLink(const Item& parent, const LinkRow& link);
    Item fromRow(const Item& parent, sqlite::Statement& row) const;
    std::optional<LinkRow> childLink(std::int64_t parentId, const std::string& name, bool includeDeleted) const;
    static std::optional<Item> childItem(const Item& parent, const std::optional<LinkRow>& link, bool includeDeleted);
    std::optional<Item> child(const Item& parent, const std::string& name, bool includeDeleted) const;
    std::optional<Item> knownChild(const Item& parent, const std::string& name, bool includeDeleted) const;
    std::vector<Item> children(const Item& parent, bool includeDeleted) const;
    std::string absoluteSpec(const std::string& spec) const;
    std::optional<std::vector<Item>> walk(const std::string& spec, bool includeDeleted) const;
    Item refresh(const Item& item) const;
    std::optional<Item> parentOf(const Item& item) const;
    std::optional<std::string> specById(std::int64_t id) const;
    std::optional<Item> projectById(std::int64_t id) const;

    // Blobs.cpp: contents, verified when read
    std::string storeBlob(const Bytes& content, const std::string& name);
    std::optional<std::string> readBlob(const std::string& hash, Bytes& content) const;
    Bytes versionContent(const Item& file, int number) const;
    std::string blobAt(std::int64_t itemId, int number) const;
    // The hash of a content as text (textHash) as the store keeps it; empty
    // for one stored before text hashes were kept. Remembered: it never changes.
    const std::string& textHashOf(const std::string& hash) const;
    void removeUnusedBlobs(std::set<std::string> freed);

    // Keywords.cpp: stored form and expanded text
    bool usesKeywords(const Item& file) const;
    Bytes storedForm(const Item& file, const Bytes& local) const;
    Bytes expanded(const Item& file, int number) const;
    Bytes expandAt(const Item& file, int number, Bytes raw) const;
    ContentTimes contentTimes(std::int64_t itemId, int number) const;
    MergeResult mergeLocal(const Item& file, int base, int other, const Bytes& local) const;
    bool isContentOf(const Item& file, int number, const Bytes& stored) const;

    // LocalFiles.cpp: local copies, their record, merges into them, conflicts, Get
    void requireNoFolderLink(const Item& file, const std::string& local) const;
    static std::string localKey(const std::string& path);
    bool isHere(const Checkout& checkout, const std::string& local) const;
    std::optional<LocalCopy> localCopy(const std::string& local) const;
    std::string comparedHash(const Item& file, const Bytes& local) const;
    std::optional<LocalRecord> observeLocal(const std::string& local, const Item& file, int number, const Bytes& content,
                                            std::int64_t since, std::optional<FileStamp> stamp = std::nullopt) const;
    void storeLocal(const LocalRecord& record);
    void recordLocal(const std::string& local, const Item& file, int number, const Bytes& content, std::int64_t since,
                     std::optional<FileStamp> stamp = std::nullopt);
    std::optional<LocalCopyRecord> recordOf(const std::string& local) const;
    const LocalCopyRecord* trustedRecord(const Item& file, const FileStamp& stamp,
                                         const std::optional<LocalCopyRecord>& record) const;
    bool differs(const Item& file, const std::string& local, int number, const std::string& version,
                 const std::optional<LocalCopyRecord>& record) const;
    void queueRefresh(const Item& file, const std::string& local, const StampSeen& seen,
                      const std::optional<LocalCopyRecord>& record, const std::string& bytesHash) const;
    void refreshRecords();
    std::optional<int> baseOf(const Item& file, const std::string& local) const;
    Fetched fetch(const Item& file, int number, const std::string& local, std::int32_t flags) const;
    std::string backupPathOf(const std::string& local) const;
    Backup writeConflict(const std::string& local, const Bytes& saved, const Bytes& markers);
    void recordBackup(const std::string& local, const Backup& backup);
    std::optional<std::string> servedBackup(const std::string& local);
    void forgetLocal(const std::string& local);
    void forgetCopiesOf(std::int64_t itemId);
    void writeCheckedIn(const std::string& local, const Item& file, int number, bool keepsItsText, bool executable);
    FileStamp writeLocal(const std::string& local, const Bytes& content, bool readOnly, std::int32_t flags,
                         std::int64_t itemId, int number);
    Written writeFetched(const std::string& local, const Item& file, int number, const Fetched& fetched,
                                       bool readOnly, std::int32_t flags);
    std::optional<GetRecord> getFile(const Item& file, const std::string& local, std::int32_t flags);
    void recordGets(std::vector<GetRecord> records, const WriteBatch* batch = nullptr);
    // Removes the temporaries a killed write left beside Local; inside a
    // SharedSyncs each folder is listed once.
    void removeLeftoversOf(const std::string& local);
    // A Get of one file inside a SharedSyncs: written through its batch, recorded at the next settle.
    void stageGet(const Item& file, const std::string& local, std::int32_t flags);
    // The Gets waiting inside a SharedSyncs put in place and recorded, before
    // anything reads Local or its record (an empty Local: any file).
    void settleStaged(const std::string& local = {});
    // settleStaged, the store's log synced, then the steps after commits.
    std::vector<VSSBatchFailure> flushStaged();
    void getProject(const Item& project, const std::string& folder, std::int32_t flags);
    void getProjectFiles(const Item& project, const std::string& folder, std::int32_t flags,
                         std::vector<std::string>& kept, std::vector<std::string>& linked,
                         std::vector<GetRecord>& records);
};

} // namespace vss
