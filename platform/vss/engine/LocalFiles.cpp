// The only code that keeps the record of local copies (localcopies) and
// decides what a working-folder file gets: what a fetch does to an existing
// copy, merges into a copy from its known base, conflict backups, the text a
// check-in leaves, project Gets, and the rule that no link below a working
// folder is followed for writing. The operations in Database.cpp only order
// these writes around their commits (attributes and removals come after).
#include "Store.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vss {

namespace {

constexpr std::int32_t ReplaceMask = VSSFLAG_REPASK | VSSFLAG_REPREPLACE | VSSFLAG_REPSKIP | VSSFLAG_REPMERGE;
constexpr std::int32_t TimeMask = VSSFLAG_TIMEUPD; // TIMENOW, TIMEMOD or TIMEUPD

// Folders that are symbolic links, which nothing is written through.
std::string linkedFolderMessage(const std::vector<std::string>& folders)
{
    if (folders.size() == 1)
        return "The folder " + folders.front() + " is a symbolic link; nothing below it was written";
    std::string names;
    for (const std::string& folder : folders)
        names += "\n  " + folder;
    return std::to_string(folders.size()) + " folders are symbolic links; nothing below them was written:" + names;
}

// A folder given as a link is used as the folder it leads to, resolved once.
std::string resolvedFolder(const std::string& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return folder;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec))
        throw VSSError(VSS_E_FILE, "The folder " + folder + " is not a folder");
    return real.string();
}

} // namespace

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool isInside(const fs::path& child, const fs::path& folder)
{
    auto c = child.lexically_normal().string();
    auto f = folder.lexically_normal().string();
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    while (c.size() > 1 && c.back() == '/')
        c.pop_back();
    return c == f || (c.size() > f.size() && c.compare(0, f.size(), f) == 0 && c[f.size()] == '/');
}

// Below the user's working folder no link is followed for writing (the
// working folder itself may be one). Local is checked folder by folder
// from there; a path outside it is the caller's own and used as given.
void Database::Impl::requireNoFolderLink(const Item& file, const std::string& local) const
{
    const auto path = walk(file.spec, true);
    if (!path)
        return;
    std::optional<std::string> root;
    for (auto it = path->rbegin(); it != path->rend() && !root; ++it)
        root = ownFolder(*it);
    if (!root)
        return;
    const fs::path base = fs::path(*root).lexically_normal();
    const fs::path folder = fs::path(local).parent_path().lexically_normal();
    if (!isInside(folder, base))
        return;
    fs::path current = base;
    for (const fs::path& part : folder.lexically_relative(base)) {
        if (part == ".")
            continue;
        current /= part;
        struct stat info {};
        if (::lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            throw VSSError(VSS_E_FILE, linkedFolderMessage({current.string()}));
    }
}

std::string Database::Impl::localKey(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

bool Database::Impl::isHere(const Checkout& checkout, const std::string& local) const
{
    return !checkout.localPath.empty() && equalsNoCase(checkout.machine, machine) &&
           localKey(checkout.localPath) == localKey(local);
}

auto Database::Impl::localCopy(const std::string& local) const -> std::optional<LocalCopy>
{
    auto q = db->cached("SELECT item, version, backup, backup_hash FROM localcopies WHERE machine = ? AND path = ?");
    q.bind(1, machine).bind(2, localKey(local));
    if (!q.step())
        return std::nullopt;
    return LocalCopy{q.int64(0), q.integer(1), q.text(2), q.text(3)};
}

// The hash of what "is it different" compares of a local text: binary
// files byte for byte, text in stored form as text comparisons see it.
std::string Database::Impl::comparedHash(const Item& file, const Bytes& local) const
{
    return file.binary ? blobHash(local) : textHash(storedForm(file, local));
}

// Local holding Content, taken from version Number of File, with the
// stamp it was written with or, without one, the stamp it has now. Since:
// the clock before Content was written or read there.
auto Database::Impl::observeLocal(const std::string& local, const Item& file, int number, const Bytes& content,
                                  std::int64_t since, std::optional<FileStamp> stamp) const
    -> std::optional<LocalRecord>
{
    if (!stamp)
        stamp = stampOf(local);
    if (!stamp)
        return std::nullopt;
    const bool keywords = usesKeywords(file);
    return LocalRecord{local, file.id, number, *stamp, since, blobHash(content),
                       textHash(storedForm(file, content)), keywords};
}

// Inside the caller's transaction (a store without the record's stamps is
// one that cannot be written). A conflict backup recorded for the file
// stays recorded.
void Database::Impl::storeLocal(const LocalRecord& record)
{
    db->cached("INSERT INTO localcopies(machine, path, item, version, size, mtime, hash, recorded, text_hash, keywords) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "ON CONFLICT(machine, path) DO UPDATE SET item = excluded.item, version = excluded.version, "
               "size = excluded.size, mtime = excluded.mtime, hash = excluded.hash, recorded = excluded.recorded, "
               "text_hash = excluded.text_hash, keywords = excluded.keywords")
        .bind(1, machine).bind(2, localKey(record.local)).bind(3, record.item).bind(4, record.version)
        .bind(5, record.stamp.size).bind(6, record.stamp.mtime).bind(7, record.hash).bind(8, record.recorded)
        .bind(9, record.textHash).bind(10, record.keywords ? 1 : 0).run();
}

// Records Local as holding Content, taken from version Number of File;
// inside the caller's transaction, after the file was written.
void Database::Impl::recordLocal(const std::string& local, const Item& file, int number, const Bytes& content,
                                 std::int64_t since, std::optional<FileStamp> stamp)
{
    if (const auto record = observeLocal(local, file, number, content, since, stamp))
        storeLocal(*record);
}

namespace {

// A recorded stamp tells the content only when any later change would have
// given the file another one: a file changed after the recording began gets
// a stamp no earlier than that clock's reading then (clockNow), so the stamp
// recorded must lie before it (by two seconds where stamps are whole
// seconds, as on coarser file systems), as git does with index entries.
bool stampTrusted(std::int64_t mtime, std::int64_t recorded)
{
    constexpr std::int64_t Second = 1'000'000'000;
    return mtime % Second == 0 ? mtime + 2 * Second <= recorded : mtime < recorded;
}

} // namespace

// What is recorded of Local on this machine.
std::optional<LocalCopyRecord> Database::Impl::recordOf(const std::string& local) const
{
    if (!hasRecordStamps)
        return std::nullopt;
    auto q = db->cached("SELECT item, size, mtime, recorded, hash, text_hash, keywords FROM localcopies "
                        "WHERE machine = ? AND path = ?");
    q.bind(1, machine).bind(2, localKey(local));
    if (!q.step())
        return std::nullopt;
    return LocalCopyRecord{q.int64(0), q.int64(1), q.int64(2), q.int64(3), q.text(4), q.text(5), q.integer(6) != 0};
}

// Record, when the local copy of File still has the stamp recorded there
// and that stamp can be trusted to tell its content.
const LocalCopyRecord* Database::Impl::trustedRecord(const Item& file, const FileStamp& stamp,
                                                     const std::optional<LocalCopyRecord>& record) const
{
    if (!record || record->item != file.id || FileStamp{record->size, record->mtime} != stamp ||
        !stampTrusted(record->mtime, record->recorded))
        return nullptr;
    return &*record;
}

// Whether Local differs from version Number of File, whose content has the
// hash Version, as contentsDiffer tells, by hashes: the same bytes are never
// a difference; otherwise a binary file differs, and a text is compared as
// text (under the keyword rules in force now). The local file is read only
// when its stamp is not the trusted one Record holds (or that record's text
// hash was made under other keyword rules), the version's text hash only when
// the bytes differ, and the version is unpacked only when it was stored
// before text hashes were kept.
bool Database::Impl::differs(const Item& file, const std::string& local, int number, const std::string& version,
                             const std::optional<LocalCopyRecord>& record) const
{
    const std::int64_t since = clockNow();
    const auto stamp = stampOf(local);
    if (!stamp)
        return true;
    const LocalCopyRecord* const trusted = trustedRecord(file, *stamp, record);
    if (trusted && (trusted->hash == version || file.binary))
        return trusted->hash != version;
    std::string localText;
    if (trusted && trusted->keywords == usesKeywords(file))
        localText = trusted->textHash;
    std::optional<Bytes> bytes;
    if (localText.empty()) {
        bytes = readFile(local);
        const std::string bytesHash = blobHash(*bytes);
        queueRefresh(file, local, {*stamp, since}, record, bytesHash);
        if (bytesHash == version || file.binary)
            return bytesHash != version;
        localText = textHash(storedForm(file, *bytes));
    }
    if (const std::string& wanted = textHashOf(version); !wanted.empty())
        return localText != wanted;
    if (!bytes)
        bytes = readFile(local);
    return !isContentOf(file, number, storedForm(file, *bytes));
}

// Local was read because Record's stamp could not be trusted. When it still
// holds the bytes recorded, under a stamp trusted from the clock before that
// stamp was read (git's racy rule again), the record is to take that stamp
// (refreshRecords), so that the next status costs one stat.
void Database::Impl::queueRefresh(const Item& file, const std::string& local, const StampSeen& seen,
                                  const std::optional<LocalCopyRecord>& record, const std::string& bytesHash) const
{
    if (record && record->item == file.id && record->hash == bytesHash && stampTrusted(seen.stamp.mtime, seen.since))
        refreshes.push_back({localKey(local), *record, seen});
}

// Gives the records queueRefresh found their files' new stamps, in one quick
// write: never inside an operation's transaction, and only where the record
// is still the one the file was compared with (another process may have
// written and recorded the file since). Only a cache: a store that is busy or
// read-only keeps the records it has.
void Database::Impl::refreshRecords()
{
    if (refreshes.empty() || !sqlite3_get_autocommit(db->handle()))
        return;
    const std::vector<RecordRefresh> pending = std::move(refreshes);
    refreshes.clear();
    writeCache([&] {
        for (const RecordRefresh& refresh : pending)
            db->cached("UPDATE localcopies SET size = ?, mtime = ?, recorded = ? WHERE machine = ? AND path = ? "
                       "AND item = ? AND size = ? AND mtime = ? AND recorded = ? AND hash = ?")
                .bind(1, refresh.seen.stamp.size).bind(2, refresh.seen.stamp.mtime).bind(3, refresh.seen.since)
                .bind(4, machine).bind(5, refresh.key).bind(6, refresh.was.item).bind(7, refresh.was.size)
                .bind(8, refresh.was.mtime).bind(9, refresh.was.recorded).bind(10, refresh.was.hash).run();
    });
}

// The version the text of Local came from: the caller's check-out's when
// Local is that check-out's copy here, else the one recorded for Local.
std::optional<int> Database::Impl::baseOf(const Item& file, const std::string& local) const
{
    if (auto mine = myCheckout(file.id); mine && isHere(*mine, local))
        return mine->version;
    if (auto copy = localCopy(local); copy && copy->item == file.id)
        return copy->version;
    return std::nullopt;
}

// Decides what fetching version Number of File into Local does with an
// existing writeable local file that differs from it.
auto Database::Impl::fetch(const Item& file, int number, const std::string& local, std::int32_t flags) const
    -> Fetched
{
    Fetched fetched;
    fetched.content = expanded(file, number);
    if (!fileExists(local))
        return fetched;
    // A read-only copy holds no change of the user's to ask about; it is
    // written again unless it holds the version already and no time stamp
    // is asked for.
    const bool writeable = isWriteable(local);
    const std::int32_t time = flags & TimeMask;
    if (!writeable && (time == VSSFLAG_TIMEMOD || time == VSSFLAG_TIMEUPD))
        return fetched;
    const Bytes current = readFile(local);
    fetched.holdsIt = current == fetched.content;
    if (!writeable)
        return fetched;
    // Nothing to ask about when the copy holds no change of the user's.
    const bool changed = contentsDiffer(current, fetched.content, file.binary);
    if (fetched.holdsIt)
        return fetched;
    switch (flags & ReplaceMask) {
    case VSSFLAG_REPREPLACE:
        return fetched;
    case VSSFLAG_REPSKIP:
        fetched.write = false;
        return fetched;
    case VSSFLAG_REPMERGE: {
        if (!changed)
            return fetched;
        if (file.binary || isBinaryContent(current) || isBinaryContent(fetched.content))
            throw VSSError(VSS_E_BINARY_MERGE, "Binary file " + local + " cannot be merged");
        const auto base = baseOf(file, local);
        if (!base)
            throw VSSError(VSS_E_WRITEABLE, "The file " + local +
                                                " is writeable and the version it came from is not known, so it "
                                                "cannot be merged");
        const MergeResult merged = mergeLocal(file, *base, number, current);
        fetched.merged = true;
        fetched.content = expandAt(file, number, bytesOf(merged.text));
        if (merged.conflicts)
            fetched.saved = current;
        return fetched;
    }
    default:
        if (!changed)
            return fetched;
        throw VSSError(VSS_E_WRITEABLE, "The file " + local + " is writeable");
    }
}

// Where a conflicting local file's own text is saved: its name with the
// merge backup extension in place of its own, never the file itself.
std::string Database::Impl::backupPathOf(const std::string& local) const
{
    const std::string extension = ini.mergeBackupExtension();
    std::string backup = local;
    const auto dot = backup.rfind('.');
    const auto slash = backup.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        if (equalsNoCase(backup.substr(dot), extension))
            throw VSSError(VSS_E_INVALIDARG, "The merge backup extension " + extension + " is the extension of " +
                                                 local + " itself; set another one (ssadmin set "
                                                 "Merge_Backup_Extension)");
        backup.erase(dot);
    }
    return backup + extension;
}

// A merge's conflicts: the user's text Saved goes to the backup, Local
// gets the merged text with the markers. A text that holds the markers
// itself is the output of an interrupted merge: it never replaces the
// backup, which holds the user's own text.
auto Database::Impl::writeConflict(const std::string& local, const Bytes& saved, const Bytes& markers) -> Backup
{
    Backup backup{backupPathOf(local), saved};
    const bool executable = isExecutable(local);
    if (fileExists(backup.path) && holdsConflictMarkers(textOf(saved)))
        backup.content = readFile(backup.path);
    else
        writeFileAtomic(backup.path, saved, false, 0, executable);
    writeFileAtomic(local, markers, false, 0, executable);
    return backup;
}

// Records the conflict backup written beside Local (after recordLocal).
void Database::Impl::recordBackup(const std::string& local, const Backup& backup)
{
    db->cached("UPDATE localcopies SET backup = ?, backup_hash = ? WHERE machine = ? AND path = ?")
        .bind(1, localKey(backup.path)).bind(2, blobHash(backup.content)).bind(3, machine).bind(4, localKey(local))
        .run();
}

// Once Local is checked in, its conflict backup has served: it is to be
// removed (after the commit) while it still holds exactly what was saved
// there; a backup changed since is left alone.
std::optional<std::string> Database::Impl::servedBackup(const std::string& local)
{
    const auto copy = localCopy(local);
    if (!copy || copy->backup.empty())
        return std::nullopt;
    db->cached("UPDATE localcopies SET backup = '', backup_hash = '' WHERE machine = ? AND path = ?")
        .bind(1, machine).bind(2, localKey(local)).run();
    if (fileExists(copy->backup) && blobHash(readFile(copy->backup)) == copy->backupHash)
        return copy->backup;
    return std::nullopt;
}

// A local file the stand-in removes has no record left.
void Database::Impl::forgetLocal(const std::string& local)
{
    db->cached("DELETE FROM localcopies WHERE machine = ? AND path = ?").bind(1, machine).bind(2, localKey(local)).run();
}

// A destroyed item has no local copies left to record.
void Database::Impl::forgetCopiesOf(std::int64_t itemId)
{
    db->cached("DELETE FROM localcopies WHERE item = ?").bind(1, itemId).run();
}

// After a check-in Local holds version Number as Get writes it, or, when it
// was unchanged (KeepsItsText), its own text with its own line ends; recorded
// either way, inside the caller's transaction.
void Database::Impl::writeCheckedIn(const std::string& local, const Item& file, int number, bool keepsItsText,
                                    bool executable)
{
    const std::int64_t since = clockNow();
    const Bytes current = readFile(local);
    const Bytes after = keepsItsText ? current : expanded(file, number);
    std::optional<FileStamp> stamp;
    if (after != current)
        stamp = writeFileAtomic(local, after, false, 0, executable);
    recordLocal(local, file, number, after, since, stamp);
}

// Writes a fetched version with the time stamp the flags ask for.
FileStamp Database::Impl::writeLocal(const std::string& local, const Bytes& content, bool readOnly,
                                     std::int32_t flags, std::int64_t itemId, int number)
{
    const auto times = contentTimes(itemId, number);
    std::int64_t time = 0;
    if ((flags & TimeMask) == VSSFLAG_TIMEMOD)
        time = times.modified;
    else if ((flags & TimeMask) == VSSFLAG_TIMEUPD)
        time = times.checkedIn;
    const bool executable = executableAt(itemId, number);
    return writes ? writes->add(local, content, readOnly, time, executable)
                  : writeFileAtomic(local, content, readOnly, time, executable);
}

// Puts what Fetch decided into Local. A merged text keeps the user's
// changes, so it stays writeable.
auto Database::Impl::writeFetched(const std::string& local, const Item& file, int number, const Fetched& fetched,
                                  bool readOnly, std::int32_t flags) -> Written
{
    if (fetched.saved)
        return {std::nullopt, writeConflict(local, *fetched.saved, fetched.content)};
    if (fetched.holdsIt && isExecutable(local) == executableAt(file.id, number)) {
        setReadOnly(local, readOnly);
        return {};
    }
    return {writeLocal(local, fetched.content, readOnly && !fetched.merged, flags, file.id, number), std::nullopt};
}

auto Database::Impl::getFile(const Item& file, const std::string& local, std::int32_t flags)
    -> std::optional<GetRecord>
{
    const int number = versionOf(file);
    const auto mine = myCheckout(file.id);
    const bool checkedOutHere = mine && isHere(*mine, local);
    const std::int64_t since = clockNow();
    const Fetched fetched = fetch(file, number, local, flags);
    if (!fetched.write)
        return std::nullopt;
    // A copy checked out here stays writeable.
    Written written = writeFetched(local, file, number, fetched, !(flags & VSSFLAG_USERRONO) && !checkedOutHere, flags);
    const auto copy = observeLocal(local, file, number, fetched.content, since, written.stamp);
    if (!copy)
        return std::nullopt;
    return GetRecord{*copy, std::move(written.backup), checkedOutHere};
}

// Records what a Get wrote, in one transaction after its files: what is
// recorded never runs ahead of them.
void Database::Impl::recordGets(std::vector<GetRecord> records, const WriteBatch* batch)
{
    if (records.empty())
        return;
    try {
        sqlite::Transaction tx(*db);
        for (GetRecord& record : records) {
            if (batch && batch->failed(record.copy.local))
                continue; // its old content stayed
            // A file written through the batch could be changed by others only once in place.
            if (const auto placed = batch ? batch->placedAt(record.copy.local) : std::nullopt)
                record.copy.recorded = *placed;
            storeLocal(record.copy);
            if (record.backup)
                recordBackup(record.copy.local, *record.backup);
            // The copy of a check-out now comes from the fetched version: the base of its check-in.
            if (record.checkedOutHere)
                db->cached("UPDATE checkouts SET version = ? WHERE item = ? AND user = ?")
                    .bind(1, record.copy.version).bind(2, record.copy.item).bind(3, user).run();
        }
        tx.commit();
    } catch (const sqlite::Error& e) {
        // A database that may only be read records nothing.
        if ((e.code() & 0xff) != SQLITE_READONLY)
            throw;
    }
}

void Database::Impl::removeLeftoversOf(const std::string& local)
{
    if (!staged)
        return removeLeftoverTemporariesOf(local);
    const fs::path path(local);
    const std::string folder = path.parent_path().string();
    auto listed = staged->leftovers.find(folder);
    if (listed == staged->leftovers.end())
        listed = staged->leftovers.emplace(folder, temporariesIn(folder)).first;
    const auto [first, last] = listed->second.equal_range(path.filename().string());
    for (auto leftover = first; leftover != last; ++leftover)
        removeUnheldTemporary(leftover->second);
    listed->second.erase(first, last);
}

void Database::Impl::stageGet(const Item& file, const std::string& local, std::int32_t flags)
{
    writes = &staged->writes;
    std::optional<GetRecord> record;
    try {
        record = getFile(file, local, flags);
    } catch (...) {
        writes = nullptr;
        throw;
    }
    writes = nullptr;
    if (record) {
        staged->paths.insert(local);
        staged->records.push_back(std::move(*record));
    }
}

void Database::Impl::settleStaged(const std::string& local)
{
    if (!staged || staged->records.empty() || (!local.empty() && !staged->paths.count(local)))
        return;
    std::vector<GetRecord> records = std::exchange(staged->records, {});
    staged->paths.clear();
    const auto fail = [&](const std::string& path, const VSSError& error) {
        staged->failures.push_back({path, error.Code(), error.Message()});
    };
    try {
        // Nothing goes in place for a store that is no longer where it was.
        guarded([&] { requireStore(); });
    } catch (const VSSError& e) {
        staged->writes.discardPending();
        for (const GetRecord& record : records)
            fail(record.copy.local, e);
        return;
    }
    for (const auto& [path, error] : staged->writes.finish())
        fail(path, error);
    try {
        guarded([&] { recordGets(records, &staged->writes); });
    } catch (const VSSError& e) {
        for (const GetRecord& record : records)
            if (!staged->writes.failed(record.copy.local))
                fail(record.copy.local, e);
    }
}

std::vector<VSSBatchFailure> Database::Impl::flushStaged()
{
    if (!staged)
        return {};
    settleStaged();
    auto steps = std::exchange(staged->steps, {});
    // Every commit so far is in the log: one sync of it makes them all durable.
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db->handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
        log->pMethods && log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK) {
        staged->failures.clear();
        throw VSSError(VSS_E_DATABASE, "The SourceSafe database could not be used: its log could not be synced");
    }
    for (const auto& [local, step] : steps) {
        try {
            guarded(step);
        } catch (const VSSError& e) {
            staged->failures.push_back({local, e.Code(), e.Message()});
        }
    }
    return std::exchange(staged->failures, {});
}

// A writeable local file that would have to be asked about stops only
// itself, a linked folder below Folder only what lies below it: the rest
// is fetched, then one error names every such file and folder. Folder
// itself may be a link, resolved once.
void Database::Impl::getProject(const Item& project, const std::string& folder, std::int32_t flags)
{
    std::vector<std::string> kept, linked;
    std::vector<GetRecord> records;
    // The files go in place together, before they are recorded.
    WriteBatch batch;
    writes = &batch;
    try {
        getProjectFiles(project, resolvedFolder(folder), flags, kept, linked, records);
    } catch (...) {
        writes = nullptr;
        batch.finish();
        recordGets(std::move(records), &batch);
        throw;
    }
    writes = nullptr;
    const auto failures = batch.finish();
    recordGets(std::move(records), &batch);
    if (!failures.empty())
        throw failures.front().second;
    std::string names;
    for (const std::string& path : kept)
        names += "\n  " + path;
    const std::string writeable = kept.size() == 1 ? "The file " + kept.front() + " is writeable"
                                  : std::to_string(kept.size()) + " writeable files were not replaced:" + names;
    if (!linked.empty())
        throw VSSError(VSS_E_FILE, linkedFolderMessage(linked) + (kept.empty() ? "" : "\n" + writeable));
    if (!kept.empty())
        throw VSSError(VSS_E_WRITEABLE, writeable);
}

void Database::Impl::getProjectFiles(const Item& project, const std::string& folder, std::int32_t flags,
                                     std::vector<std::string>& kept, std::vector<std::string>& linked,
                                     std::vector<GetRecord>& records)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
            throw VSSError(VSS_E_FILE, "The folder " + folder + " is not a folder");
    } else if (::mkdir(folder.c_str(), 0755) != 0) {
        throw VSSError(VSS_E_FILE, "The folder " + folder + " could not be created: " + std::strerror(errno));
    }
    const std::vector<Item> items = project.asOf > 0 ? childrenAsOf(project) : children(project, false);
    std::set<std::string> files;
    for (const Item& item : items)
        if (!item.isProject())
            files.insert(item.name);
    removeLeftoverTemporaries(folder, files);
    for (const Item& item : items) {
        // Stored names were checked when they were made; check again so a
        // damaged store can never write outside the target folder.
        checkName(item.name);
        const std::string target = joinPath(folder, item.name);
        if (item.isProject()) {
            if (!(flags & VSSFLAG_RECURSYES))
                continue;
            if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                linked.push_back(target);
            else
                getProjectFiles(item, target, flags, kept, linked, records);
            continue;
        }
        if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            ::unlink(target.c_str()); // replace the link itself, never its target
        try {
            if (auto record = getFile(item, target, flags))
                records.push_back(std::move(*record));
        } catch (const VSSError& e) {
            if (e.Code() != VSS_E_WRITEABLE)
                throw;
            kept.push_back(target);
        }
    }
}

void Database::makeLocalFolder(const Item& file, const std::string& localPath) const
{
    return guarded([&]() -> void {
        d->requireNoFolderLink(d->refresh(file), localPath);
        const fs::path folder = fs::path(localPath).parent_path();
        std::error_code ec;
        if (!folder.empty() && !fs::create_directories(folder, ec) && ec)
            throw VSSError(VSS_E_FILE, "The folder " + folder.string() + " could not be created: " + ec.message());
    });
}

} // namespace vss
