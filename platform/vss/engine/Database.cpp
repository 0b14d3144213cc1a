// The operations of the engine's store, each one transaction (the design
// and its invariants: Store.h). Also the only code that knows versions,
// check-outs, working folders and users.
#include "Store.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace vss {

namespace {

// Lengths are compared with std::string::size(), so these limits count bytes, not characters. A
// password of 31 bytes is accepted and one of 32 is refused, in logOn() as well as in addUser()
// and setPassword().
constexpr std::size_t MaxPasswordLength = 31;
constexpr std::size_t MaxLabelLength = 31;
constexpr std::size_t MaxUserNameLength = 31;
constexpr char LogOnFailed[] = "Invalid SourceSafe user name or password";

// Each mask is itself one of the option values of its group. The flags are masked first and the
// result is compared as a whole with one option, because options of a group can share bits and a
// plain bit test could take one for another.
constexpr std::int32_t DeleteMask = VSSFLAG_DELYES;
constexpr std::int32_t BinaryMask = VSSFLAG_BINTEXT;
constexpr std::int32_t UpdateMask = VSSFLAG_UPDUNCH;

// Working folders are kept for a project (its item) or a file (its link).
enum WorkfoldKind { ProjectFolder = 0, FileFolder = 1 };

// Gives the text after the last slash: "/w/a/b.txt" becomes "b.txt", and a path without a slash is
// returned whole. addFile() uses it to name the new file after the local one.
std::string fileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Whole seconds since the epoch, kept as the time of versions and check-outs. Two entries can
// share a second, so the order of history is taken from the ids of the rows and not from this. The
// marks handed on with local copies come from clockNow() instead.
std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The result is one string that holds the algorithm, its cost settings, a random salt and the
// hash, so hashing one password twice gives two different strings. Comparing strings therefore
// tells nothing; logOn() has to go through crypto_pwhash_str_verify(). The work is slow by design,
// which is why addUser() and setPassword() do it before they open their transaction.
std::string hashPassword(const std::string& password)
{
    char hash[crypto_pwhash_STRBYTES];
    // libsodium fails here when it cannot get the memory that the chosen limit asks for, hence the
    // wording of the error.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw VSSError(VSS_E_FAIL, "Out of memory while storing the password");
    // The buffer is filled up with zero bytes, so the conversion to a string ends at the first of
    // them.
    return hash;
}

// Can be called repeatedly and from several threads. If the first attempt throws, call_once does
// not count it as done and the next caller tries again.
void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // sodium_init() returns 1 when the library was initialized before, which is no failure, so
        // the test is for negative values.
        if (sodium_init() < 0)
            throw VSSError(VSS_E_FAIL, "The password library could not be initialized");
    });
}

// Guards the names given to insertFile(), newProject() and rename() before anything is written.
void checkName(const std::string& name)
{
    // The length is tested first so that the message quotes the start of an overlong name and not
    // the whole of it.
    if (name.size() > MaxItemNameBytes)
        throw VSSError(VSS_E_BAD_NAME, "The name \"" + name.substr(0, 32) + "...\" is longer than " +
                                           std::to_string(MaxItemNameBytes) + " bytes");
    if (!isValidItemName(name))
        throw VSSError(VSS_E_BAD_NAME, "\"" + name + "\" is not a valid SourceSafe name");
}

// The gate for operations that act in the name of a user. It first asks for a successful logOn(),
// then leaves the check of the store to requireStore(). Look-ups such as find(), children() and
// history() do not pass through it.
void Database::Impl::requireUser() const
{
    if (!loggedOn)
        throw VSSError(VSS_E_NOT_OPEN, "The SourceSafe database has not been opened");
    requireStore();
}

// The aggregate yields one row even for an item without versions, so the result of step() needs no
// test and COALESCE turns the missing maximum into 0. addVersion() relies on that to give the
// first version the number 1.
int Database::Impl::latestNumber(std::int64_t itemId) const
{
    auto q = db->cached("SELECT COALESCE(MAX(number), 0) FROM versions WHERE item = ?");
    q.bind(1, itemId);
    q.step();
    return q.integer(0);
}

// Decides which version an Item stands for: one chosen explicitly comes before the pin of its
// link, and the pin before the newest. With atVersion 3, a pin at 5 and 9 versions the answer is
// 3; with atVersion 0 it is 5; without a pin it is 9.
int Database::Impl::versionOf(const Item& item) const
{
    if (item.atVersion > 0)
        return item.atVersion;
    if (item.pinnedVersion > 0)
        return item.pinnedVersion;
    return latestNumber(item.id);
}

// Whether the content of version Number is an executable file (versions
// from before the bit was kept are not).
bool Database::Impl::executableAt(std::int64_t itemId, int number) const
{
    // A store without the column has no bit to read, and the query below would not even prepare.
    if (!hasExecutableColumn)
        return false;
    // A version row may carry no content, and then the content of the version is that of the
    // nearest earlier row that has some. With blobs at versions 1 and 2 and none at 3, asking for
    // 3 reads the bit of version 2.
    auto q = db->cached("SELECT executable FROM versions WHERE item = ? AND number <= ? AND blob IS NOT NULL "
                         "ORDER BY number DESC LIMIT 1");
    q.bind(1, itemId).bind(2, number);
    return q.step() && q.integer(0) != 0;
}

// ModTime: the local file's modification time for a new content (0: none).
// Executable: the owner-execute bit of the content's file.
int Database::Impl::addVersion(std::int64_t itemId, const std::string& action, const std::string& comment,
                               const std::optional<std::string>& blob, const std::string& label,
                               const std::string& labelComment, std::int64_t modTime, bool executable)
{
    // The number is read here and used in the insert below. Both must lie in the caller's
    // transaction, or another connection could take the same number in between.
    const int number = latestNumber(itemId) + 1;
    auto q = db->cached("INSERT INTO versions(item, number, user, time, action, comment, label, label_comment, "
                         "modtime, executable, blob) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(1, itemId).bind(2, number).bind(3, user).bind(4, now()).bind(5, action).bind(6, comment);
    q.bind(7, label).bind(8, labelComment).bind(9, modTime).bind(10, executable ? 1 : 0);
    // NULL marks an entry without content, as in the history of a project. The queries that look
    // for content filter on it, so it must not be confused with an empty file, which has a blob of
    // its own.
    if (blob)
        q.bind(11, *blob);
    else
        q.bindNull(11);
    q.run();
    return number;
}

// An entry of a project's history that adds a link to it (Added, Shared,
// Recovered, moved in) or removes one (Deleted, moved away): versions.link
// holds the link's id, negated for a removal, so the project's content at
// any entry can be told.
void Database::Impl::addLinkEntry(std::int64_t projectId, std::int64_t link, bool adds, const std::string& action,
                                  const std::string& comment)
{
    // The row is written first and then completed through lastInsertRowId(), so no other insert
    // may come between the two statements.
    addVersion(projectId, action, comment, std::nullopt);
    // When the store does not keep link entries, the history holds just the text of the action,
    // and childrenAsOf() falls back to the present state of the links.
    if (linkEntries)
        db->cached("UPDATE versions SET link = ? WHERE id = ?")
            .bind(1, adds ? link : -link).bind(2, db->lastInsertRowId()).run();
}

// The entry id at which version Number of an item was made.
std::int64_t Database::Impl::entryOf(std::int64_t itemId, int number) const
{
    // Version numbers count within one item, while the ids of the rows run through the whole
    // store. An id is therefore a moment that can be compared across items, which is what
    // Item::asOf needs. The result is 0 if the item has no such version.
    auto q = db->cached("SELECT id FROM versions WHERE item = ? AND number = ?");
    q.bind(1, itemId).bind(2, number);
    return q.step() ? q.int64(0) : 0;
}

// The items of Project as they were at entry Project.asOf, each at its
// version of then: files added later are left out, files deleted later
// are in. Links the store has no entries for (made before it kept them)
// count when they are live and their item existed then.
std::vector<Item> Database::Impl::childrenAsOf(const Item& project) const
{
    // Works in two stages: gather each link that could have been in the project then, and
    // afterwards decide for each one from the entries of the project's history.
    const std::int64_t at = project.asOf;
    std::vector<LinkRow> candidates;
    // Deleted links are read too, because one deleted today may have been live at that moment.
    auto own = db->cached(std::string(LinkColumns) + "WHERE l.parent = ? ORDER BY l.name COLLATE NOCASE, l.id");
    own.bind(1, project.id);
    while (own.step())
        candidates.push_back(linkRow(own));
    if (linkEntries) {
        // Links moved away since then.
        auto gone = db->cached(std::string(LinkColumns) + "WHERE l.parent <> ? AND l.id IN "
                               "(SELECT -link FROM versions WHERE item = ? AND link < 0)");
        // A link that was moved away now has another parent, so the first query misses it. Its
        // removal entry in this project's history still names it as a negative number, which is
        // negated again to get the id.
        gone.bind(1, project.id).bind(2, project.id);
        while (gone.step())
            candidates.push_back(linkRow(gone));
    }
    std::vector<Item> items;
    for (const LinkRow& link : candidates) {
        // The present state is the answer when the history holds no entry for the link.
        bool present = !link.deleted;
        if (linkEntries) {
            // The newest entry up to then decides.
            auto last = db->cached("SELECT link FROM versions WHERE item = ? AND link IN (?, ?) AND id <= ? "
                                   "ORDER BY id DESC LIMIT 1");
            // Both signs are looked for, so additions and removals compete and the latest one
            // wins. Say link 7 was added at entry 10, deleted at 20 and recovered at 30: at 15 the
            // newest entry is 7 and the file is there, at 25 it is -7 and the file is gone.
            last.bind(1, project.id).bind(2, link.link).bind(3, -link.link).bind(4, at);
            if (last.step()) {
                present = last.int64(0) > 0;
            } else {
                // Removed first afterwards: it was there; added first: not yet.
                auto next = db->cached("SELECT link FROM versions WHERE item = ? AND link IN (?, ?) "
                                       "ORDER BY id LIMIT 1");
                // Nothing is known up to the moment asked for, so the first entry afterwards is
                // read backwards. If the only entry is -7 at 20 and the question is about 12, the
                // link must have been there to be removed.
                next.bind(1, project.id).bind(2, link.link).bind(3, -link.link);
                if (next.step())
                    present = next.int64(0) < 0;
            }
        }
        if (!present)
            continue;
        // MAX over no rows still returns a row, holding NULL, so the null test below is what
        // recognizes an item that did not exist yet.
        auto then = db->cached("SELECT MAX(number) FROM versions WHERE item = ? AND id <= ?");
        then.bind(1, link.child).bind(2, at);
        if (!then.step() || then.isNull(0))
            continue; // made after that entry
        Item item = fromLink(project, link);
        // The link's flag describes today. The item was present at the moment asked for, so it is
        // shown as live.
        item.deleted = false;
        // The item is fixed to its last version up to that entry; versionOf() then prefers this to
        // a pin or to the newest version.
        item.atVersion = then.integer(0);
        // A subproject carries the moment on, so that its own content can be listed as of the same
        // entry. For a file the version number is enough.
        item.asOf = item.isProject() ? at : 0;
        items.push_back(item);
    }
    return items;
}

// The rows come in the order of their ids, so the earliest check-out still standing is first;
// firstCheckedOut() names that holder in its message.
std::vector<Checkout> Database::Impl::checkouts(std::int64_t itemId) const
{
    auto q = db->cached("SELECT user, machine, local, project, comment, version, time, exclusive "
                         "FROM checkouts WHERE item = ? ORDER BY id");
    q.bind(1, itemId);
    std::vector<Checkout> list;
    while (q.step()) {
        Checkout c;
        c.user = q.text(0);
        c.machine = q.text(1);
        c.localPath = q.text(2);
        c.project = q.text(3);
        c.comment = q.text(4);
        c.version = q.integer(5);
        c.time = q.int64(6);
        c.exclusive = q.integer(7) != 0;
        list.push_back(c);
    }
    return list;
}

// The caller's check-out of an item as a row: its id and the version checked out.
std::optional<std::pair<std::int64_t, int>> Database::Impl::myCheckoutRow(std::int64_t itemId) const
{
    // The id and the version are returned together so that checkin() can compare the whole pair
    // before and inside its transaction and notice that the row was replaced or moved to another
    // version.
    auto q = db->cached("SELECT id, version FROM checkouts WHERE item = ? AND user = ? ORDER BY id LIMIT 1");
    q.bind(1, itemId).bind(2, user);
    if (!q.step())
        return std::nullopt;
    return std::make_pair(q.int64(0), q.integer(1));
}

// The full record of the caller's check-out, including the local path noted with it.
// myCheckoutRow() is the short form, for when the row itself is to be changed.
std::optional<Checkout> Database::Impl::myCheckout(std::int64_t itemId) const
{
    for (const auto& c : checkouts(itemId))
        if (equalsNoCase(c.user, user))
            return c;
    return std::nullopt;
}

// Looks at the entry of this item alone; inheriting from the projects above is the work of
// workingFolder(). A file is keyed by its link and not by its item, so a file shared into two
// projects can have a different place in each of them.
std::optional<std::string> Database::Impl::ownFolder(const Item& item) const
{
    auto q = db->cached("SELECT folder FROM workfolds WHERE user = ? AND kind = ? AND key = ?");
    q.bind(1, user).bind(2, item.isProject() ? ProjectFolder : FileFolder);
    q.bind(3, item.isProject() ? item.id : item.link);
    if (q.step())
        return q.text(0);
    return std::nullopt;
}

// Freed: the contents of the versions removed, for removeUnusedBlobs().
void Database::Impl::destroySubtree(std::int64_t linkId, std::int64_t itemId, int type, std::set<std::string>& freed)
{
    // The content of a project goes before the project itself, depth first, deleted links
    // included.
    if (type == static_cast<int>(ItemType::Project)) {
        auto q = db->cached("SELECT l.id, l.child, i.type FROM links l JOIN items i ON i.id = l.child "
                             "WHERE l.parent = ?");
        q.bind(1, itemId);
        // The rows are read to the end before the recursion starts, because the recursion deletes
        // from links, the very table this query walks.
        std::vector<std::tuple<std::int64_t, std::int64_t, int>> below;
        while (q.step())
            below.emplace_back(q.int64(0), q.int64(1), q.integer(2));
        for (auto [l, i, t] : below)
            destroySubtree(l, i, t, freed);
    }
    // This one place of the item goes in any case, together with the folders users had set for it
    // as a file. Whether the item goes too is decided below.
    db->cached("DELETE FROM links WHERE id = ?").bind(1, linkId).run();
    db->cached("DELETE FROM workfolds WHERE kind = ? AND key = ?").bind(1, FileFolder).bind(2, linkId).run();
    auto left = db->cached("SELECT COUNT(*) FROM links WHERE child = ?");
    left.bind(1, itemId);
    left.step();
    // An item lives as long as one link leads to it, and a link marked as deleted counts.
    // Destroying a file in one of two projects that share it therefore leaves its versions and
    // check-outs as they are.
    if (left.integer(0) == 0) {
        db->cached("DELETE FROM checkouts WHERE item = ?").bind(1, itemId).run();
        // The blobs must be noted before the version rows go, since nothing else ties them to this
        // item. They are candidates only: branch() copies rows with their blob, so another item
        // may still use the same content.
        auto blobs = db->cached("SELECT blob FROM versions WHERE item = ? AND blob IS NOT NULL");
        blobs.bind(1, itemId);
        while (blobs.step())
            freed.insert(blobs.text(0));
        db->cached("DELETE FROM versions WHERE item = ?").bind(1, itemId).run();
        forgetCopiesOf(itemId);
        // The folder of a project is keyed by its item, so it can go only once the item has no
        // link left.
        db->cached("DELETE FROM workfolds WHERE kind = ? AND key = ?").bind(1, ProjectFolder).bind(2, itemId).run();
        db->cached("DELETE FROM items WHERE id = ?").bind(1, itemId).run();
    }
}

// The first file at or below Item that someone holds checked out, and its holder.
std::optional<std::pair<Item, std::string>> Database::Impl::firstCheckedOut(const Item& item) const
{
    if (!item.isProject()) {
        const auto list = checkouts(item.id);
        if (list.empty())
            return std::nullopt;
        return std::make_pair(item, list.front().user);
    }
    // Walks the live children depth first and stops at the first hit. Check-outs of files already
    // deleted in the tree do not count.
    for (const Item& child : children(item, false))
        if (auto found = firstCheckedOut(child))
            return found;
    return std::nullopt;
}

// Deleted items do not occupy their name, so a project can hold several deleted links of one name
// beside a single live one. The callers ask inside the transaction that then inserts or changes
// the link, so the answer still holds when they write.
void Database::Impl::requireLiveNameFree(const Item& project, const std::string& name) const
{
    if (child(project, name, false))
        throw VSSError(VSS_E_EXISTS, "An item with the name " + childSpec(project.spec, name) + " already exists");
}

// A new file in Parent with its first version; inside the caller's transaction.
Item Database::Impl::insertFile(const Item& parent, const std::string& name, const Bytes& content, bool binary,
                                const std::string& comment, std::int64_t modTime, bool executable)
{
    // All the checks come before the first insert. The caller owns the transaction and commits it,
    // so an error at any later step takes the item, the link and the version back together.
    checkName(name);
    if (!parent.isProject() || parent.deleted)
        throw VSSError(VSS_E_INVALIDARG, parent.spec + " is not an existing project");
    requireLiveNameFree(parent, name);
    // The item is filled in by hand and not read back, because storedForm() and storeBlob() below
    // already need its binary mark and its path.
    Item file;
    file.id = insertItem(ItemType::File, binary);
    file.link = insertLink(parent.id, file.id, name, 0);
    file.parentId = parent.id;
    file.name = name;
    file.spec = childSpec(parent.spec, name);
    file.binary = binary;
    // What is stored is storedForm() of the content, not the bytes as given, and the version row
    // holds what storeBlob() returned for it. A new item has no versions, so this becomes version
    // 1.
    addVersion(file.id, "Created", comment, storeBlob(storedForm(file, content), file.spec), {}, {}, modTime,
               executable);
    // The file has its own history and the project gets an entry as well. The link id in that
    // entry is what lets childrenAsOf() tell from when on the file was there.
    addLinkEntry(parent.id, file.link, true, "Added " + name, comment);
    return file;
}

// The name, the parent and the pin belong to the link and not to the item. That is what allows one
// item to appear in several projects under different names or pins. A pin of 0 means none.
std::int64_t Database::Impl::insertLink(std::int64_t parent, std::int64_t child, const std::string& name, int pinned)
{
    auto q = db->cached("INSERT INTO links(parent, child, name, pinned) VALUES(?, ?, ?, ?)");
    q.bind(1, parent).bind(2, child).bind(3, name).bind(4, pinned);
    q.run();
    return db->lastInsertRowId();
}

// The new item has neither a name nor a place until insertLink() is called for it, so both belong
// in one transaction.
std::int64_t Database::Impl::insertItem(ItemType type, bool binary)
{
    auto q = db->cached("INSERT INTO items(type, binary) VALUES(?, ?)");
    q.bind(1, static_cast<int>(type)).bind(2, binary ? 1 : 0);
    q.run();
    return db->lastInsertRowId();
}

// On success the name and the state are kept in d, where the later operations find them; on
// failure nothing is changed, and a user who was logged on before stays so.
void Database::logOn(const std::string& user, const std::string& password)
{
    return guarded([&]() -> void {
        if (password.size() > MaxPasswordLength)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long");
        auto q = d->db->cached("SELECT name, hash FROM users WHERE name = ?");
        q.bind(1, user);
        const bool known = q.step();
        // An unknown name is verified against a fixed hash, so the same amount of work is done and
        // the same message comes out whether the name or the password was wrong. The known flag is
        // tested afterwards as well, so a match with that hash does not count.
        const std::string hash = known ? q.text(1) : UnknownUserHash;
        const bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
        if (!known || !match)
            throw VSSError(VSS_E_LOGON_FAILED, LogOnFailed);
        // The spelling kept is the one in the users table, not the one typed. Check-outs, versions
        // and working folders are written and looked up with it.
        d->user = q.text(0);
        d->loggedOn = true;
    });
}

bool Database::loggedOn() const { return d->loggedOn; }
const std::string& Database::userName() const { return d->user; }
const std::string& Database::iniPath() const { return d->iniPath; }
// The path of the ini file may be relative, so it is made absolute before its folder is taken.
std::string Database::folder() const { return fs::absolute(fs::path(d->iniPath)).parent_path().string(); }
std::string Database::dataFolder() const { return d->dataFolder; }
const IniFile& Database::ini() const { return d->ini; }
// Replaces the options in memory by those in the file. setIniOption() calls it after writing, so
// both agree.
void Database::reloadIni() { d->ini = IniFile::read(d->iniPath); }
// The name goes into new check-outs and selects the records of local copies that belong to this
// machine in statusOf().
void Database::setMachine(const std::string& machine) { d->machine = machine; }

// Inside a Batch the operation's own transaction was a savepoint of the
// Batch's: its steps after the commit wait for that one. Inside SharedSyncs
// they wait until the commit is synced.
void Database::Impl::afterCommit(const std::string& local, std::function<void()> step)
{
    // Must be called after the operation's own commit. Without autocommit a transaction is still
    // open, which at that point can only be an enclosing one; called earlier, the step would be
    // put aside for a batch that may not exist.
    if (sqlite3_get_autocommit(db->handle()) == 0)
        afterBatch.push_back(std::move(step));
    else if (staged)
        staged->steps.emplace_back(local, std::move(step));
    else
        step();
}

Database::SharedSyncs::SharedSyncs(Database& db) : m_db(db)
{
    guarded([&] {
        // SQLite does not change the sync level inside a transaction, and a second object of this
        // kind would note the lowered level as the one to restore.
        if (m_db.d->staged || sqlite3_get_autocommit(m_db.d->db->handle()) == 0)
            throw VSSError(VSS_E_FAIL, "The SourceSafe database already shares its syncs");
        // The level in force is remembered so that the destructor can put it back.
        auto mode = m_db.d->db->prepare("PRAGMA synchronous");
        if (mode.step())
            m_synchronous = mode.integer(0);
        // With a write-ahead log, NORMAL lets a commit return without syncing the log, which saves
        // a sync for each operation. The commits can still be lost in a power failure until they
        // are synced, so the steps that depend on them have to wait.
        m_db.d->db->exec("PRAGMA synchronous=NORMAL");
        // From here on afterCommit(), get() and the others see the object and hold their work back
        // in it.
        m_db.d->staged = std::make_unique<Impl::Staged>();
    });
}

Database::SharedSyncs::~SharedSyncs()
{
    // The staged work is flushed while its list still exists, and the old sync level comes back
    // last. The two parts have separate try blocks because a destructor must not throw, and a
    // failed flush must not leave the lower level in place. The failures are lost here, so a
    // caller who wants them calls flush() first.
    try {
        flush();
    } catch (...) {
    }
    m_db.d->staged.reset();
    try {
        m_db.d->db->exec("PRAGMA synchronous=" + std::to_string(m_synchronous));
    } catch (...) {
    }
}

std::vector<VSSBatchFailure> Database::SharedSyncs::flush()
{
    return guarded([&] { return m_db.d->flushStaged(); });
}

Database::Batch::Batch(Database& db) : m_db(db)
{
    // IMMEDIATE takes the write lock at the start, so a busy store is noticed before the first
    // operation and not halfway through the batch. The operations inside then use savepoints.
    guarded([&] { m_db.d->db->exec("BEGIN IMMEDIATE"); });
}

Database::Batch::~Batch()
{
    if (m_done)
        return;
    try {
        m_db.d->db->exec("ROLLBACK");
    } catch (...) {
    }
    // The operations were rolled back, so their waiting steps must not run: one of them might
    // remove a local file that the store does not hold.
    m_db.d->afterBatch.clear();
}

void Database::Batch::commit()
{
    // If the commit throws, m_done stays false and the destructor rolls back and drops the steps.
    guarded([&] { m_db.d->db->exec("COMMIT"); });
    m_done = true;
    // The shared list is emptied before the first step runs, so a step that throws leaves nothing
    // behind for the next batch to run.
    for (const auto& step : std::exchange(m_db.d->afterBatch, {}))
        guarded(step);
}

// ----- users and options -----

void Database::addUser(const std::string& name, const std::string& password)
{
    return guarded([&]() -> void {
        // User names follow the rules for item names, with a tighter length and no commas.
        if (!isValidItemName(name) || name.size() > MaxUserNameLength || name.find(',') != std::string::npos)
            throw VSSError(VSS_E_BAD_NAME, "\"" + name + "\" is not a valid user name");
        if (password.size() > MaxPasswordLength)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long for user " + name);
        const std::string hash = hashPassword(password);
        sqlite::Transaction tx(*d->db);
        // Asked inside the transaction that inserts, so that the name cannot be taken between the
        // question and the insert.
        auto exists = d->db->cached("SELECT 1 FROM users WHERE name = ?");
        exists.bind(1, name);
        if (exists.step())
            throw VSSError(VSS_E_EXISTS, "User " + name + " already exists");
        d->db->cached("INSERT INTO users(name, hash) VALUES(?, ?)").bind(1, name).bind(2, hash).run();
        tx.commit();
    });
}

void Database::deleteUser(const std::string& name)
{
    return guarded([&]() -> void {
        // The comparison ignores case, so "ADMIN" is refused too.
        if (equalsNoCase(name, "Admin"))
            throw VSSError(VSS_E_INVALIDARG, "The Admin user cannot be deleted");
        sqlite::Transaction tx(*d->db);
        d->db->cached("DELETE FROM users WHERE name = ?").bind(1, name).run();
        // The count belongs to the latest statement, so it has to be read before the next delete.
        // The throw leaves the transaction uncommitted.
        if (d->db->changes() == 0)
            throw VSSError(VSS_E_NOT_FOUND, "User " + name + " not found");
        // The folders mean nothing without the user. Versions and check-outs keep the name as it
        // was.
        d->db->cached("DELETE FROM workfolds WHERE user = ?").bind(1, name).run();
        tx.commit();
    });
}

void Database::setPassword(const std::string& name, const std::string& password)
{
    return guarded([&]() -> void {
        if (password.size() > MaxPasswordLength)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long for user " + name);
        const std::string hash = hashPassword(password);
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE users SET hash = ? WHERE name = ?").bind(1, hash).bind(2, name).run();
        // An update that matches no row is no error for SQLite, so an unknown name has to be
        // recognized by the count.
        if (d->db->changes() == 0)
            throw VSSError(VSS_E_NOT_FOUND, "User " + name + " not found");
        tx.commit();
    });
}

std::vector<std::string> Database::users() const
{
    return guarded([&]() -> std::vector<std::string> {
        auto q = d->db->cached("SELECT name FROM users ORDER BY name COLLATE NOCASE");
        std::vector<std::string> names;
        while (q.step())
            names.push_back(q.text(0));
        return names;
    });
}

void Database::setIniOption(const std::string& key, const std::string& value)
{
    return guarded([&]() -> void {
        // The file holds one option per line. A line break would start another option, an equals
        // sign in the key would end it early, and a leading # or ; would turn the line into a
        // comment. An equals sign in the value does no harm and is allowed.
        if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || key[0] == '#' || key[0] == ';'
            || value.find_first_of("\r\n") != std::string::npos)
            throw VSSError(VSS_E_INVALIDARG, "Invalid option " + key);
        // The data folder is settled when the database is opened, so this option is not open to
        // change here.
        if (equalsNoCase(key, "Data_Path"))
            throw VSSError(VSS_E_INVALIDARG, "Data_Path cannot be changed");
        // This one option has rules of its own for its value; checkedMergeBackupExtension()
        // applies them before the file is touched.
        const bool extension = equalsNoCase(key, "Merge_Backup_Extension");
        IniFile::setValue(d->iniPath, key, extension ? IniFile::checkedMergeBackupExtension(value) : value);
        reloadIni();
    });
}

// Falls back to the root when nobody is logged on and when the user's row no longer exists, so the
// caller gets a usable project in both cases.
std::string Database::currentProject() const
{
    return guarded([&]() -> std::string {
        if (!d->loggedOn)
            return "$/";
        auto q = d->db->cached("SELECT current_project FROM users WHERE name = ?");
        q.bind(1, d->user);
        return q.step() ? q.text(0) : std::string("$/");
    });
}

void Database::setCurrentProject(const std::string& spec)
{
    return guarded([&]() -> void {
        d->requireUser();
        // Deleted projects are not accepted, and a path that leads nowhere throws here. What is
        // stored below is the resolved path of the item and not the text as typed, so a relative
        // one does not end up in the table.
        const Item project = item(spec, false);
        if (!project.isProject())
            throw VSSError(VSS_E_INVALIDARG, project.spec + " is not a project");
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE users SET current_project = ? WHERE name = ?").bind(1, project.spec).bind(2, d->user).run();
        tx.commit();
    });
}

// ----- look-ups -----

std::optional<Item> Database::find(const std::string& spec, bool includeDeleted) const
{
    // walk() returns the items from the root down to the one asked for, so the last is the answer.
    // Nothing found is a normal result here; item() turns it into an error.
    return guarded([&]() -> std::optional<Item> {
        auto path = d->walk(spec, includeDeleted);
        if (!path)
            return std::nullopt;
        return path->back();
    });
}

Item Database::item(const std::string& spec, bool includeDeleted) const
{
    return guarded([&]() -> Item {
        if (auto found = find(spec, includeDeleted))
            return *found;
        // The message shows the absolute path, so a relative one can be seen as it was understood.
        throw VSSError(VSS_E_NOT_FOUND, d->absoluteSpec(spec) + " is not an existing filename or project");
    });
}

Item Database::refresh(const Item& item) const
{
    return guarded([&] { return d->refresh(item); });
}
std::optional<Item> Database::parent(const Item& item) const
{
    return guarded([&] { return d->parentOf(d->refresh(item)); });
}

std::vector<Item> Database::children(const Item& project, bool includeDeleted) const
{
    return guarded([&]() -> std::vector<Item> {
        // The caller's Item may be out of date, so it is read anew first. A file simply has no
        // children and is no error.
        const Item fresh = d->refresh(project);
        if (!fresh.isProject())
            return {};
        return d->children(fresh, includeDeleted);
    });
}

// Lists the places of a file, in the order in which the links were made. Projects are not shared,
// so a project is its own single place.
std::vector<Item> Database::links(const Item& file) const
{
    return guarded([&]() -> std::vector<Item> {
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            return {fresh};
        auto q = d->db->cached("SELECT id, parent FROM links WHERE child = ? AND deleted = 0 ORDER BY id");
        q.bind(1, fresh.id);
        // The rows are collected before the loop runs other queries for each of them.
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        while (q.step())
            rows.emplace_back(q.int64(0), q.int64(1));
        std::vector<Item> result;
        for (auto [link, parentId] : rows) {
            // A link can be live while its project, or one above, is gone from view; such a place
            // is left out.
            auto project = d->projectById(parentId);
            if (!project || project->deleted)
                continue;
            auto row = d->db->cached(std::string(Impl::LinkColumns) + "WHERE l.id = ?");
            row.bind(1, link);
            if (row.step())
                result.push_back(d->fromRow(*project, row));
        }
        return result;
    });
}

int Database::versionNumber(const Item& item) const
{
    return guarded([&] { return d->versionOf(d->refresh(item)); });
}

Item Database::atVersion(const Item& item, int number) const
{
    return guarded([&]() -> Item {
        Item fresh = d->refresh(item);
        // Numbers run from 1 to the newest, and anything outside is refused instead of being moved
        // to the nearest one.
        if (number < 1 || number > d->latestNumber(fresh.id))
            throw VSSError(VSS_E_NOT_FOUND, "Version " + std::to_string(number) + " of " + fresh.spec + " not found");
        // The chosen number comes before a pin in versionOf(). For a project the entry of that
        // version is noted too, so its content can be listed as it was at that time.
        fresh.atVersion = number;
        fresh.asOf = fresh.isProject() ? d->entryOf(fresh.id, number) : 0;
        return fresh;
    });
}

// Turns a label into the moment it was applied and then picks the version current at that moment.
// Say the label is on the item at entry 40 and on a project above at 55, and versions 1 to 4 were
// made at entries 10, 30, 40 and 60: the project's label is the later one, and version 3 results.
Item Database::atLabel(const Item& item, const std::string& label) const
{
    return guarded([&]() -> Item {
        Item fresh = d->refresh(item);
        // The item's own label or one of a project above, whichever was applied last:
        // a label moved to a newer version stands there.
        std::int64_t newest = 0;
        const auto newestLabel = [&](std::int64_t itemId) {
            auto q = d->db->cached("SELECT id FROM versions WHERE item = ? AND label = ? ORDER BY id DESC LIMIT 1");
            q.bind(1, itemId).bind(2, label);
            if (q.step())
                newest = std::max(newest, q.int64(0));
        };
        newestLabel(fresh.id);
        // The projects above are looked up with deleted ones included, so a label can still be
        // found for an item in a deleted project.
        if (!fresh.isRoot())
            if (auto path = d->walk(parentSpecOf(fresh.spec), true))
                for (const Item& project : *path)
                    newestLabel(project.id);
        // A label stands for the item's version current when it was applied.
        auto at = d->db->cached("SELECT MAX(number) FROM versions WHERE item = ? AND id <= ?");
        at.bind(1, fresh.id).bind(2, newest);
        // Fails in two cases: the label is nowhere on the path, or the item was made after the
        // label was applied and has no version up to it.
        if (newest == 0 || !at.step() || at.isNull(0))
            throw VSSError(VSS_E_NOT_FOUND, "Version not found: label " + label);
        fresh.atVersion = at.integer(0);
        // The moment is that of the label and not of the project's own latest entry, since files
        // below may have changed in between.
        fresh.asOf = fresh.isProject() ? newest : 0;
        return fresh;
    });
}

// ----- items and content -----

Item Database::addFileContent(const Item& project, const std::string& name, const Bytes& content, bool binary,
                              const std::string& comment)
{
    // The content comes from memory, so there is no modification time to keep, no executable bit
    // and no local copy to record.
    return guarded([&]() -> Item {
        d->requireUser();
        const Item parent = d->refresh(project);
        sqlite::Transaction tx(*d->db);
        const Item file = d->insertFile(parent, name, content, binary, comment, 0, false);
        tx.commit();
        return file;
    });
}

Item Database::addFile(const Item& project, const std::string& localPath, const std::string& comment,
                       std::int32_t flags)
{
    return guarded([&]() -> Item {
        d->requireUser();
        // Steps held back for this path have to be settled before the file is read, or the
        // operation would work on a file that is still about to change.
        d->settleStaged(localPath);
        requireStorableFile(localPath);
        // The clock is read before the content, so a write that happens during the read falls
        // after this mark and not before it.
        const std::int64_t since = clockNow();
        const Bytes content = readFile(localPath);
        bool binary = isBinaryContent(content);
        // The flags overrule what the content suggests; with neither value given, the detection
        // stands.
        if ((flags & BinaryMask) == VSSFLAG_BINBINARY)
            binary = true;
        else if ((flags & BinaryMask) == VSSFLAG_BINTEXT)
            binary = false;
        const Item parent = d->refresh(project);
        const bool keep = flags & VSSFLAG_KEEPYES;
        sqlite::Transaction tx(*d->db);
        const Item file = d->insertFile(parent, fileNameOf(localPath), content, binary, comment,
                                        modificationTime(localPath), isExecutable(localPath));
        // Keeping the new file checked out means writing the row a check-out would have made:
        // version 1, just created above, and exclusive.
        if (keep)
            d->db->cached("INSERT INTO checkouts(item, user, machine, local, project, version, time, comment, exclusive) "
                           "VALUES(?, ?, ?, ?, ?, 1, ?, ?, 1)")
                .bind(1, file.id).bind(2, d->user).bind(3, d->machine).bind(4, localPath)
                .bind(5, parentSpecOf(file.spec)).bind(6, now()).bind(7, comment).run();
        // Keeping wins over deleting when both are asked for, since a checked-out file needs its
        // local copy.
        const bool remove = !keep && (flags & DeleteMask) == VSSFLAG_DELYES;
        if (remove)
            d->forgetLocal(localPath);
        else
            d->recordLocal(localPath, file, 1, content, since);
        // The local file is still untouched here. If the commit fails, the user keeps the one copy
        // there is.
        tx.commit();
        // Read-only only once the store holds it.
        const bool readOnly = !(flags & VSSFLAG_USERRONO);
        // The values are captured by copy because the step may run long after this call has
        // returned, when a batch commits or the syncs are flushed. A file kept checked out gets
        // neither step and stays writable.
        d->afterCommit(localPath, [path = localPath, keep, remove, readOnly] {
            if (remove)
                ::unlink(path.c_str());
            else if (!keep)
                setReadOnly(path, readOnly);
        });
        return file;
    });
}

Item Database::newProject(const Item& parent, const std::string& name, const std::string& comment)
{
    return guarded([&]() -> Item {
        d->requireUser();
        checkName(name);
        const Item above = d->refresh(parent);
        if (!above.isProject() || above.deleted)
            throw VSSError(VSS_E_INVALIDARG, above.spec + " is not an existing project");
        sqlite::Transaction tx(*d->db);
        // Asked inside the transaction, directly before the item and the link are inserted.
        d->requireLiveNameFree(above, name);
        Item project;
        project.type = ItemType::Project;
        project.id = d->insertItem(ItemType::Project, false);
        project.link = d->insertLink(above.id, project.id, name, 0);
        project.parentId = above.id;
        project.name = name;
        project.spec = childSpec(above.spec, name);
        // The project's own history starts with version 1, which has no content; the project above
        // records the addition with the link.
        d->addVersion(project.id, "Created", comment, std::nullopt);
        d->addLinkEntry(above.id, project.link, true, "Added " + name, comment);
        tx.commit();
        return project;
    });
}

// Returns the content as kept in the store. A version of 0 or less means the one the item stands
// for: a chosen one, else the pin, else the newest.
Bytes Database::content(const Item& file, int version) const
{
    return guarded([&]() -> Bytes {
        const Item fresh = d->refresh(file);
        return d->versionContent(fresh, version > 0 ? version : d->versionOf(file));
    });
}

// The counterpart of content() in the form written to local files; undoCheckout() compares a local
// copy with this form and not with the stored one.
Bytes Database::expandedContent(const Item& file, int version) const
{
    return guarded([&]() -> Bytes {
        const Item fresh = d->refresh(file);
        return d->expanded(fresh, version > 0 ? version : d->versionOf(file));
    });
}

void Database::setBinary(const Item& file, bool binary)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        sqlite::Transaction tx(*d->db);
        // The mark belongs to the item, so it changes for each project that shares the file.
        // Versions already stored are left as they are.
        d->db->cached("UPDATE items SET binary = ? WHERE id = ?").bind(1, binary ? 1 : 0).bind(2, fresh.id).run();
        tx.commit();
    });
}

Item Database::rename(const Item& item, const std::string& newName)
{
    return guarded([&]() -> Item {
        d->requireUser();
        checkName(newName);
        const Item fresh = d->refresh(item);
        if (fresh.isRoot())
            throw VSSError(VSS_E_INVALIDARG, "The root project cannot be renamed");
        // The root was refused above, so there is a parent to dereference.
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        // When just the case changes, as from "Readme" to "README", the item itself would be found
        // under the new name and block its own renaming.
        if (!equalsNoCase(newName, fresh.name))
            d->requireLiveNameFree(above, newName);
        // Only this link gets the new name; other projects that share the file keep theirs.
        d->db->cached("UPDATE links SET name = ? WHERE id = ?").bind(1, newName).bind(2, fresh.link).run();
        // The entry goes into the history of the project that holds the link. No link id is noted,
        // because the set of links does not change.
        d->addVersion(above.id, "Renamed " + fresh.name + " to " + newName, "", std::nullopt);
        tx.commit();
        // The old item still carries the old path, so the path is corrected by hand before the
        // item is read anew.
        Item renamed = fresh;
        renamed.name = newName;
        renamed.spec = childSpec(above.spec, newName);
        return d->refresh(renamed);
    });
}

Item Database::move(const Item& project, const Item& newParent)
{
    return guarded([&]() -> Item {
        d->requireUser();
        const Item moved = d->refresh(project);
        const Item target = d->refresh(newParent);
        if (!moved.isProject() || moved.isRoot() || !target.isProject() || target.deleted)
            throw VSSError(VSS_E_INVALIDARG, "Only projects can be moved into projects");
        // The slash is added so that whole components are compared: "$/ab" is not below "$/a", but
        // "$/a/b" is. Without this test a project could be cut off from the root as its own
        // ancestor.
        if (target.spec == moved.spec || startsWithNoCase(target.spec, moved.spec + "/"))
            throw VSSError(VSS_E_INVALIDARG, "A project cannot be moved below itself");
        const Item oldParent = *d->parentOf(moved);
        sqlite::Transaction tx(*d->db);
        d->requireLiveNameFree(target, moved.name);
        d->db->cached("UPDATE links SET parent = ? WHERE id = ?").bind(1, target.id).bind(2, moved.link).run();
        // The move is written as a removal in the old project and an addition in the new one, with
        // the same link id. childrenAsOf() needs both to show the project in the right place for
        // any moment.
        d->addLinkEntry(oldParent.id, moved.link, false, "Moved " + moved.name + " to " + target.spec, "");
        d->addLinkEntry(target.id, moved.link, true, "Moved " + moved.name + " from " + oldParent.spec, "");
        tx.commit();
        Item there = moved;
        there.parentId = target.id;
        there.spec = childSpec(target.spec, moved.name);
        return d->refresh(there);
    });
}

// ----- file operations -----

void Database::get(const Item& item, const std::string& localPath, std::int32_t flags)
{
    // A project settles all the staged work, because many paths below it may be touched, while a
    // file settles just its own. With shared syncs a single file is staged; otherwise it is
    // fetched at once, and its record is written if getFile() returns one.
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        if (localPath.empty())
            throw VSSError(VSS_E_INVALIDARG, "No local path given for " + fresh.spec);
        if (fresh.isProject()) {
            d->settleStaged();
            d->getProject(fresh, localPath, flags);
        } else {
            d->settleStaged(localPath);
            d->requireNoFolderLink(fresh, localPath);
            d->removeLeftoversOf(localPath);
            if (d->staged)
                d->stageGet(fresh, localPath, flags);
            else if (auto record = d->getFile(fresh, localPath, flags))
                d->recordGets({std::move(*record)});
        }
    });
}

void Database::checkout(const Item& file, const std::string& comment, const std::string& localPath,
                        std::int32_t flags)
{
    return guarded([&]() -> void {
        d->requireUser();
        d->settleStaged(localPath);
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be checked out: " + fresh.spec);
        if (fresh.deleted)
            throw VSSError(VSS_E_NOT_FOUND, fresh.spec + " has been deleted");
        // A pin holds this link at one version, so a change checked in through it would not be
        // visible here.
        if (fresh.pinnedVersion > 0)
            throw VSSError(VSS_E_PINNED, "File " + fresh.spec + " is pinned and cannot be checked out");
        // A shared check-out needs both sides: the database must allow several, and the caller
        // must ask for it. In all other cases the check-out is exclusive.
        const bool exclusive = !d->ini.multipleCheckouts() || !(flags & VSSFLAG_CHKEXCLUSIVENO);
        const bool fetch = !(flags & VSSFLAG_GETNO) && !localPath.empty();
        if (fetch)
            d->requireNoFolderLink(fresh, localPath);

        sqlite::Transaction tx(*d->db);
        const int latest = d->latestNumber(fresh.id);
        // Checking out an older version is allowed. The row notes it, and checkin() merges if the
        // content has changed since.
        const int version = fresh.atVersion > 0 ? fresh.atVersion : latest;
        // The rows are read inside the transaction that adds a new one. The caller may hold the
        // file once, and an exclusive check-out on either side rules out the other.
        for (const auto& other : d->checkouts(fresh.id)) {
            if (equalsNoCase(other.user, d->user))
                throw VSSError(VSS_E_CHECKED_OUT, "You currently have file " + fresh.spec + " checked out");
            if (exclusive || other.exclusive)
                throw VSSError(VSS_E_CHECKED_OUT, "File " + fresh.spec + " is checked out by " + other.user);
        }
        std::optional<Impl::Fetched> fetched;
        // Taken before the content is fetched, so that later changes to the local file can be told
        // from this check-out.
        const std::int64_t since = clockNow();
        // The content is got ready here, but the local file is not written until the row below has
        // gone in. A failing insert leaves the user's file as it was.
        if (fetch)
            fetched = d->fetch(fresh, version, localPath, flags);
        d->db->cached("INSERT INTO checkouts(item, user, machine, local, project, version, time, comment, exclusive) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, fresh.id).bind(2, d->user).bind(3, d->machine).bind(4, localPath).bind(5, parentSpecOf(fresh.spec))
            .bind(6, version).bind(7, now()).bind(8, comment).bind(9, exclusive ? 1 : 0).run();
        // The copy is written before the commit: a check-out never goes without it.
        if (fetched && fetched->write) {
            // If writing fails, the exception leaves the transaction uncommitted and the check-out
            // goes with it. A backup made on the way is recorded in the same transaction.
            const Impl::Written written = d->writeFetched(localPath, fresh, version, *fetched, false, flags);
            d->recordLocal(localPath, fresh, version, fetched->content, since, written.stamp);
            if (written.backup)
                d->recordBackup(localPath, *written.backup);
        } else if (fetched && fileExists(localPath)) {
            // The existing file is left with its content, but its holder must now be able to edit
            // it.
            setReadOnly(localPath, false);
        }
        tx.commit();
    });
}

CheckinResult Database::checkin(const Item& file, const std::string& comment, const std::string& localPath,
                                std::int32_t flags, bool allowConflictMarkers)
{
    return guarded([&]() -> CheckinResult {
        d->requireUser();
        d->settleStaged(localPath);
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be checked in: " + fresh.spec);
        if (fresh.deleted)
            throw VSSError(VSS_E_NOT_FOUND, fresh.spec + " has been deleted");
        // Read before the file work and compared again inside the transaction, so the slow reading
        // of the local file does not hold up other writers.
        const auto seen = d->myCheckoutRow(fresh.id);
        const std::string notCheckedOut = "File " + fresh.spec + " is not checked out";
        if (!seen)
            throw VSSError(VSS_E_NOT_CHECKED_OUT, notCheckedOut);
        // Without a path, the one noted at the check-out is used.
        const std::string local = localPath.empty() ? d->myCheckout(fresh.id)->localPath : localPath;
        d->requireNoFolderLink(fresh, local);
        requireStorableFile(local);
        d->removeLeftoversOf(local);
        Bytes text = readFile(local);
        // A safeguard for text files that still hold the marks of an earlier conflict. Binary
        // content may contain the same bytes by chance and is not tested, and the caller can
        // switch the test off.
        if (!allowConflictMarkers && !fresh.binary && !isBinaryContent(text) && holdsConflictMarkers(textOf(text)))
            throw VSSError(VSS_E_CONFLICT_MARKERS, "The file " + local +
                                                       " still holds merge conflict markers; resolve them before "
                                                       "checking it in");
        const bool executable = isExecutable(local);
        const bool keep = flags & VSSFLAG_KEEPYES;
        const bool readOnly = !keep && !(flags & VSSFLAG_USERRONO);
        CheckinResult result = CheckinResult::CheckedIn;

        sqlite::Transaction tx(*d->db);
        // Another process may have checked this check-out in since it was read: exactly one check-in wins.
        if (d->myCheckoutRow(fresh.id) != seen)
            throw VSSError(VSS_E_NOT_CHECKED_OUT, notCheckedOut);
        const auto [checkoutId, base] = *seen;
        const int latest = d->latestNumber(fresh.id);
        // A newer version alone is no reason to merge, as labels make versions too. With a
        // check-out of version 3 and a label as version 4 with the same blob, the text is checked
        // in directly.
        if (base < latest && d->blobAt(fresh.id, base) != d->blobAt(fresh.id, latest)) {
            if (fresh.binary || isBinaryContent(text))
                throw VSSError(VSS_E_BINARY_MERGE, "File " + fresh.spec +
                                                       " is binary and changed since it was checked out; it cannot be merged");
            const MergeResult merged = d->mergeLocal(fresh, base, latest, text);
            if (merged.conflicts) {
                // The check-out is moved to the newest version even though nothing is checked in.
                // The conflicts are now in the local file, so once they are resolved the next
                // check-in starts from that version and does not merge the same changes again.
                d->db->cached("UPDATE checkouts SET version = ? WHERE id = ?").bind(1, latest).bind(2, checkoutId).run();
                const Bytes markers = d->expandAt(fresh, latest, bytesOf(merged.text));
                const std::int64_t since = clockNow();
                // The user's own text is given to writeConflict() along with the marked one, and
                // the backup it reports is recorded beside the copy. This branch commits, because
                // the new base version has to match the file just written.
                const Impl::Backup backup = d->writeConflict(local, text, markers);
                d->recordLocal(local, fresh, latest, markers, since);
                d->recordBackup(local, backup);
                tx.commit();
                return CheckinResult::Conflicts;
            }
            text = bytesOf(merged.text);
            result = CheckinResult::Merged;
        }
        const Bytes stored = d->storedForm(fresh, text);
        // Noted now, because result may become Unchanged below even though a merge took place.
        const bool merged = result == CheckinResult::Merged;
        int number = latest;
        // No version is made when the newest already has this content and the same executable bit.
        // Another update option in the flags forces one all the same.
        if (d->isContentOf(fresh, latest, stored) && d->executableAt(fresh.id, latest) == executable &&
            (flags & UpdateMask) == VSSFLAG_UPDUNCH) {
            result = CheckinResult::Unchanged;
        } else {
            number = d->addVersion(fresh.id, "Checked in " + parentSpecOf(fresh.spec), comment,
                                   d->storeBlob(stored, local), {}, {}, modificationTime(local), executable);
        }
        // The base moves to the version just made. If it stayed behind, the next check-in would
        // see a newer version with other content and merge the user's text with itself.
        if (keep)
            d->db->cached("UPDATE checkouts SET version = ?, comment = ? WHERE id = ?")
                .bind(1, number).bind(2, comment).bind(3, checkoutId).run();
        else
            d->db->cached("DELETE FROM checkouts WHERE id = ?").bind(1, checkoutId).run();
        // The local copy gets its text before the commit, so it never lags what
        // the store says it holds, and its attribute after: a read-only copy
        // is always one the store holds.
        const bool remove = !keep && (flags & DeleteMask) == VSSFLAG_DELYES;
        // An unchanged file already has the right text. After a merge this is not so, even if the
        // result equals the newest version, because the local file still holds the text from
        // before the merge.
        if (!remove)
            d->writeCheckedIn(local, fresh, number, result == CheckinResult::Unchanged && !merged, executable);
        // Asked for before forgetLocal() can drop what is known about the path. The backup itself
        // is removed after the commit, when the merged text is in the store.
        const auto served = d->servedBackup(local);
        if (remove)
            d->forgetLocal(local);
        tx.commit();
        // Removing files cannot be rolled back, so it waits for the commit, or for that of the
        // batch around it.
        d->afterCommit(local, [local, remove, readOnly, served] {
            if (remove)
                ::unlink(local.c_str());
            else
                setReadOnly(local, readOnly);
            if (served)
                ::unlink(served->c_str());
        });
        return result;
    });
}

void Database::undoCheckout(const Item& file, const std::string& localPath, std::int32_t flags)
{
    return guarded([&]() -> void {
        d->requireUser();
        d->settleStaged(localPath);
        const Item fresh = d->refresh(file);
        const auto mine = d->myCheckout(fresh.id);
        if (!mine)
            throw VSSError(VSS_E_NOT_CHECKED_OUT, "File " + fresh.spec + " is not checked out");
        const std::string local = localPath.empty() ? mine->localPath : localPath;
        d->requireNoFolderLink(fresh, local);
        sqlite::Transaction tx(*d->db);
        // The check-out goes before the local file is written, but in the same transaction, so a
        // failure while writing leaves the file checked out.
        d->db->cached("DELETE FROM checkouts WHERE item = ? AND user = ?").bind(1, fresh.id).bind(2, d->user).run();
        // The copy goes back to the version the item stands for now, which can be newer than the
        // one that was checked out.
        const int number = d->versionOf(fresh);
        const Bytes content = d->expanded(fresh, number);
        const bool remove = (flags & DeleteMask) == VSSFLAG_DELYES;
        // A local file that is missing is not created again.
        if (!remove && fileExists(local)) {
            const bool readOnly = !(flags & VSSFLAG_USERRONO);
            const std::int64_t since = clockNow();
            std::optional<FileStamp> stamp;
            // An equal file is not rewritten and just gets its attribute. The record below is made
            // in both cases, with a stamp only if the file was written.
            if (readFile(local) != content)
                stamp = d->writeLocal(local, content, readOnly, flags, fresh.id, number);
            else
                setReadOnly(local, readOnly);
            d->recordLocal(local, fresh, number, content, since, stamp);
        }
        // The record goes with the transaction, the file itself after the commit.
        if (remove)
            d->forgetLocal(local);
        tx.commit();
        if (remove)
            d->afterCommit(local, [local] { ::unlink(local.c_str()); });
    });
}

bool Database::isDifferent(const Item& file, const std::string& localPath) const
{
    return guarded([&]() -> bool {
        d->settleStaged(localPath);
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be compared: " + fresh.spec);
        // The version the item stands for is compared, so a pinned or older item is not measured
        // against the newest content.
        const int number = d->versionOf(fresh);
        return d->differs(fresh, localPath, number, d->blobAt(fresh.id, number), d->recordOf(localPath));
    });
}

// The form for whole lists: statusOf() has already looked up version, hash and record, so nothing
// is read from the store again unless the path is another one. The item is taken as given and not
// refreshed.
bool Database::isDifferent(const Item& file, const std::string& localPath, const FileStatus& status) const
{
    return guarded([&]() -> bool {
        d->settleStaged(localPath);
        if (file.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be compared: " + file.spec);
        // The record in the status belongs to its own path; for any other path it would describe
        // the wrong file.
        const bool known = status.localPath == localPath;
        return d->differs(file, localPath, status.version, status.hash,
                          known ? status.record : d->recordOf(localPath));
    });
}

// Collects the facts about a whole project with one query each and joins them in memory, so a long
// list does not cost several queries per file. Files that do not fit these queries are looked up
// one by one below. The results stand in the order of the files given.
std::vector<FileStatus> Database::statusOf(const Item& project, const std::vector<Item>& files) const
{
    return guarded([&]() -> std::vector<FileStatus> {
        d->settleStaged();
        d->refreshRecords();
        const Item fresh = d->refresh(project);
        std::unordered_map<std::int64_t, int> states;
        auto held = d->db->cached("SELECT c.item, c.user FROM checkouts c JOIN links l ON l.child = c.item "
                                  "WHERE l.parent = ?");
        held.bind(1, fresh.id);
        while (held.step()) {
            // A file can be held by several users. Once the caller's own check-out has been seen
            // it stays, whatever rows follow, so the order of the rows does not matter.
            int& state = states[held.int64(0)];
            if (d->loggedOn && equalsNoCase(held.text(1), d->user))
                state = VSSFILE_CHECKEDOUT_ME;
            else if (state != VSSFILE_CHECKEDOUT_ME)
                state = VSSFILE_CHECKEDOUT;
        }
        std::unordered_map<std::int64_t, std::pair<int, std::string>> latest; // number and content
        latest.reserve(files.size());
        // Finds the newest version of each file in the project, provided that this row has
        // content. A file whose newest row has none is missing from the map and takes the slower
        // way below.
        auto tips = d->db->cached("SELECT v.item, v.number, v.blob FROM links l JOIN versions v ON v.item = l.child "
                                  "WHERE l.parent = ? AND v.blob IS NOT NULL AND "
                                  "v.number = (SELECT MAX(number) FROM versions WHERE item = l.child)");
        tips.bind(1, fresh.id);
        while (tips.step())
            latest.emplace(tips.int64(0), std::pair{tips.integer(1), tips.text(2)});
        std::unordered_map<std::int64_t, std::string> ownFolders;
        auto folders = d->db->cached("SELECT w.key, w.folder FROM workfolds w JOIN links l ON l.id = w.key "
                                     "WHERE w.user = ? AND w.kind = ? AND l.parent = ?");
        folders.bind(1, d->user).bind(2, FileFolder).bind(3, fresh.id);
        while (folders.step())
            ownFolders.emplace(folders.int64(0), folders.text(1));
        const std::string folder = workingFolder(fresh);
        // A stored name is one plain component: the key of a file in the folder is the folder's and its name.
        const std::string prefix = folder.empty() ? std::string() : Impl::localKey(folder) + "/";
        std::unordered_map<std::string, LocalCopyRecord> records; // by name
        if (!folder.empty() && d->hasRecordStamps) {
            records.reserve(files.size());
            // The records of the folder's own files: its range of paths, without those of folders below.
            auto q = d->db->cached("SELECT substr(path, ?3), item, size, mtime, recorded, hash, text_hash, keywords "
                                   "FROM localcopies WHERE machine = ?1 AND path > ?2 AND path < ?4 AND "
                                   "instr(substr(path, ?3), '/') = 0");
            q.bind(1, d->machine).bind(2, prefix).bind(3, static_cast<std::int64_t>(prefix.size() + 1))
                .bind(4, prefix.substr(0, prefix.size() - 1) + "0");
            while (q.step())
                records.emplace(q.text(0), LocalCopyRecord{q.int64(1), q.int64(2), q.int64(3), q.int64(4), q.text(5),
                                                           q.text(6), q.integer(7) != 0});
        }
        std::vector<FileStatus> result(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Item& file = files[i];
            FileStatus& status = result[i];
            if (const auto state = states.find(file.id); state != states.end())
                status.checkoutState = state->second;
            const auto tip = latest.find(file.id);
            // The newest version is the right answer only for an item without a chosen version or
            // a pin. Others go through versionOf(), as anywhere else.
            if (file.atVersion == 0 && file.pinnedVersion == 0 && tip != latest.end()) {
                status.version = tip->second.first;
                status.hash = tip->second.second;
            } else {
                status.version = d->versionOf(file);
                status.hash = d->blobAt(file.id, status.version);
            }
            // The folder set for a file is the full path of its local copy, so no name is added.
            // It may lie outside the project's folder, and its record is looked up separately.
            if (const auto own = ownFolders.find(file.link); own != ownFolders.end()) {
                status.localPath = own->second;
                status.record = d->recordOf(status.localPath);
            } else if (!folder.empty()) {
                // Without any working folder the path stays empty, and the status has no record.
                status.localPath = joinPath(folder, file.name);
                if (const auto found = records.find(file.name); found != records.end())
                    status.record = std::move(found->second);
            }
        }
        return result;
    });
}

std::uint64_t Database::generation() const
{
    // Commits of any connection, and what this one changed inside its own
    // transactions or rolled back.
    return guarded([&] {
        // Two counters are needed because a connection does not see its own uncommitted work as a
        // commit. They are compared for being different, not for being larger, and any difference
        // makes one step of the generation, so callers should compare the number with one seen
        // before and read nothing into its size.
        const std::pair<std::uint64_t, std::uint64_t> now{d->commits.count(*d->db), d->lookups.changes()};
        if (now != d->generationSeen) {
            d->generationSeen = now;
            ++d->generation;
        }
        return d->generation;
    });
}

int Database::checkoutState(const Item& file) const
{
    return guarded([&]() -> int {
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            return VSSFILE_NOTCHECKEDOUT;
        // The caller's own check-out takes precedence over those of others. When nobody is logged
        // on, the result is never that the file is checked out by the caller.
        const auto list = d->checkouts(fresh.id);
        for (const auto& c : list)
            if (d->loggedOn && equalsNoCase(c.user, d->user))
                return VSSFILE_CHECKEDOUT_ME;
        return list.empty() ? VSSFILE_NOTCHECKEDOUT : VSSFILE_CHECKEDOUT;
    });
}

std::vector<Checkout> Database::checkouts(const Item& file) const
{
    return guarded([&]() -> std::vector<Checkout> {
        const Item fresh = d->refresh(file);
        // Projects cannot be checked out, so they give an empty list and no error.
        return fresh.isProject() ? std::vector<Checkout>{} : d->checkouts(fresh.id);
    });
}

// ----- working folders -----

std::string Database::workingFolder(const Item& item) const
{
    return guarded([&]() -> std::string {
        const Item fresh = d->refresh(item);
        // A folder set for the item itself comes before anything inherited.
        if (auto own = d->ownFolder(fresh))
            return *own;
        auto path = d->walk(fresh.spec, true);
        if (!path)
            return {};
        std::string below;
        // Climbs from the parent to the root and collects the names passed on the way. For
        // "$/a/b/f.c" with "/w" set on "$/a", the first round makes "f.c" and finds no folder at
        // b, the second makes "b/f.c" and returns "/w/b/f.c". For the root the loop does not run
        // and the result is empty.
        for (auto it = path->rbegin() + 1; it != path->rend(); ++it) {
            below = below.empty() ? (it - 1)->name : (it - 1)->name + "/" + below;
            if (auto folder = d->ownFolder(*it))
                return joinPath(*folder, below);
        }
        return {};
    });
}

void Database::setWorkingFolder(const Item& item, const std::string& folder)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        std::string value = folder;
        // Slashes at the end are dropped, so "/w/a//" is stored as "/w/a", but a lone "/" stays as
        // the root of the file system.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        const int kind = fresh.isProject() ? ProjectFolder : FileFolder;
        const std::int64_t key = fresh.isProject() ? fresh.id : fresh.link;
        sqlite::Transaction tx(*d->db);
        // An empty folder removes the entry, and the item inherits from the projects above again.
        if (value.empty())
            d->db->cached("DELETE FROM workfolds WHERE user = ? AND kind = ? AND key = ?")
                .bind(1, d->user).bind(2, kind).bind(3, key).run();
        else
            d->db->cached("INSERT OR REPLACE INTO workfolds(user, kind, key, folder) VALUES(?, ?, ?, ?)")
                .bind(1, d->user).bind(2, kind).bind(3, key).bind(4, value).run();
        tx.commit();
    });
}

// ----- deleting, sharing, branching, pins, labels -----

void Database::setDeleted(const Item& item, bool deleted)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        if (fresh.isRoot())
            throw VSSError(VSS_E_INVALIDARG, "The root project cannot be deleted");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        if (!deleted) {
            // A live item in a deleted project could not be reached, so recovery has to go from
            // the top down.
            if (above.deleted)
                throw VSSError(VSS_E_INVALIDARG, "The project " + above.spec + " is deleted; recover it first");
            // The name may have been taken again since the item was deleted, and two live items of
            // one name are not allowed.
            auto live = d->child(above, fresh.name, false);
            if (live && live->link != fresh.link)
                throw VSSError(VSS_E_EXISTS, "An item with the name " + fresh.spec + " already exists");
            // An item that is live already gets no second entry in the history; the call then
            // changes nothing.
            if (!live || live->link != fresh.link) {
                d->db->cached("UPDATE links SET deleted = 0 WHERE id = ?").bind(1, fresh.link).run();
                d->addLinkEntry(above.id, fresh.link, true, "Recovered " + fresh.name, "");
            }
        } else {
            // The whole tree below a project is searched, because deleting it would hide files
            // that someone is still editing.
            if (auto held = d->firstCheckedOut(fresh))
                throw VSSError(VSS_E_CHECKED_OUT, fresh.spec + " cannot be deleted: " +
                                                      (held->first.spec == fresh.spec ? "it" : held->first.spec) +
                                                      " is checked out by " + held->second);
            auto row = d->db->cached("SELECT deleted FROM links WHERE id = ?");
            row.bind(1, fresh.link);
            // Deleting twice adds no second entry. The link is just marked, and the versions stay
            // for a later recovery.
            if (row.step() && row.integer(0) == 0) {
                d->db->cached("UPDATE links SET deleted = 1 WHERE id = ?").bind(1, fresh.link).run();
                d->addLinkEntry(above.id, fresh.link, false, "Deleted " + fresh.name, "");
            }
        }
        tx.commit();
    });
}

void Database::destroy(const Item& item)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        if (fresh.isRoot())
            throw VSSError(VSS_E_INVALIDARG, "The root project cannot be destroyed");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        std::set<std::string> freed;
        d->destroySubtree(fresh.link, fresh.id, static_cast<int>(fresh.type), freed);
        // Must come after the whole subtree is gone, when the version rows still left show which
        // of the noted contents are in use elsewhere.
        d->removeUnusedBlobs(std::move(freed));
        // The link no longer exists, so the entry is plain text without a link id.
        d->addVersion(above.id, "Destroyed " + fresh.name, "", std::nullopt);
        // The checkpoint below has to wait for this commit, as SQLite cannot run one inside an
        // open write transaction. It concerns no local file, hence the empty path.
        tx.commit();
        // secure_delete zeroed the freed pages in the log; copying the log into
        // the store and emptying it leaves no old copy of them. Readers still
        // busy may keep it from finishing: the next checkpoint does it then.
        d->afterCommit({}, [db = d->db.get()] { db->exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
    });
}

void Database::share(const Item& project, const Item& file, const std::string& comment)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item target = d->refresh(project);
        const Item source = d->refresh(file);
        if (!target.isProject() || target.deleted)
            throw VSSError(VSS_E_INVALIDARG, target.spec + " is not an existing project");
        if (source.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be shared: " + source.spec);
        sqlite::Transaction tx(*d->db);
        // The name is looked up once for two purposes: to find the same file already there, and to
        // refuse another item of that name.
        auto existing = d->child(target, source.name, false);
        if (existing && existing->id == source.id && source.atVersion > 0) {
            // Sharing an older version into a project holding the file pins it.
            tx.commit();
            // pin() opens a transaction of its own and checks the version there, so the one above,
            // which has written nothing, is ended first.
            pin(*existing, source.atVersion);
            return;
        }
        if (existing)
            throw VSSError(VSS_E_EXISTS, "An item with the name " + childSpec(target.spec, source.name) + " already exists");
        // Sharing adds a second link to the same item, so the content and the history are common
        // from now on. A source at a chosen version passes it on as the pin; 0 leaves the new link
        // unpinned.
        const std::int64_t link = d->insertLink(target.id, source.id, source.name, source.atVersion);
        const std::string spec = childSpec(target.spec, source.name);
        d->addLinkEntry(target.id, link, true, "Shared " + source.spec, comment);
        if (source.atVersion > 0)
            d->addVersion(target.id, "Pinned " + spec + " at version " + std::to_string(source.atVersion), comment,
                          std::nullopt);
        tx.commit();
    });
}

Item Database::branch(const Item& file, const std::string& comment)
{
    return guarded([&]() -> Item {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be branched: " + fresh.spec);
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        // Branching gives this link an item of its own, with a copy of the history, and leaves the
        // old item to the other projects.
        const std::int64_t copy = d->insertItem(ItemType::File, fresh.binary);
        // A pinned file is branched at its pin, so later versions are not taken over. With a pin
        // at 4 of 7 versions, 1 to 4 are copied and the entry for the branch becomes 5.
        const int upTo = fresh.pinnedVersion > 0 ? fresh.pinnedVersion : d->latestNumber(fresh.id);
        // The rows are copied with their blobs as they are, so both items refer to the same stored
        // contents and nothing is stored twice.
        d->db->cached("INSERT INTO versions(item, number, user, time, action, comment, label, label_comment, "
                       "modtime, executable, blob) SELECT ?, number, user, time, action, comment, label, "
                       "label_comment, modtime, executable, blob FROM versions "
                       "WHERE item = ? AND number <= ? ORDER BY number")
            .bind(1, copy).bind(2, fresh.id).bind(3, upTo).run();
        // The link keeps its id, its name and its project, and with the id the folder a user has
        // set for the file. The pin is cleared, since it would hold back the new item.
        d->db->cached("UPDATE links SET child = ?, pinned = 0 WHERE id = ?").bind(1, copy).bind(2, fresh.link).run();
        // Repeats the content of the last copied version, so the newest version of the new item
        // has a blob of its own to compare with.
        d->addVersion(copy, "Branched", comment, d->blobAt(copy, upTo), {}, {}, 0, d->executableAt(copy, upTo));
        if (fresh.pinnedVersion > 0)
            d->addVersion(above.id, "Unpinned " + fresh.spec, comment, std::nullopt);
        d->addVersion(above.id, "Branched " + fresh.spec, comment, std::nullopt);
        tx.commit();
        return d->refresh(fresh);
    });
}

void Database::pin(const Item& file, int version)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be pinned: " + fresh.spec);
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        const int latest = d->latestNumber(fresh.id);
        // Zero or less pins at the newest version there is now; the number is stored, so later
        // check-ins do not move it.
        const int at = version > 0 ? version : latest;
        if (at > latest)
            throw VSSError(VSS_E_NOT_FOUND, "Version " + std::to_string(at) + " of " + fresh.spec + " not found");
        // The pin belongs to this link. Other projects that share the file go on with their own
        // version.
        d->db->cached("UPDATE links SET pinned = ? WHERE id = ?").bind(1, at).bind(2, fresh.link).run();
        d->addVersion(above.id, "Pinned " + fresh.spec + " at version " + std::to_string(at), "", std::nullopt);
        tx.commit();
    });
}

void Database::unpin(const Item& file)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        // Refused instead of ignored, so the history gets no entry for a change that did not
        // happen.
        if (fresh.pinnedVersion == 0)
            throw VSSError(VSS_E_INVALIDARG, "File " + fresh.spec + " is not pinned");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE links SET pinned = 0 WHERE id = ?").bind(1, fresh.link).run();
        d->addVersion(above.id, "Unpinned " + fresh.spec, "", std::nullopt);
        tx.commit();
    });
}

void Database::label(const Item& item, const std::string& label, const std::string& comment)
{
    return guarded([&]() -> void {
        d->requireUser();
        // The limit is in bytes: 31 are accepted and 32 are not.
        if (label.size() > MaxLabelLength)
            throw VSSError(VSS_E_LABEL_TOO_LONG, "The label " + label + " is not valid");
        // A label of nothing but blanks would look like none, and an empty one is how the versions
        // table marks an entry without a label. Line breaks and tabs are refused anywhere in it.
        if (trim(label).empty() || label.find_first_of("\r\n\t") != std::string::npos)
            throw VSSError(VSS_E_INVALIDARG, "The label \"" + label + "\" is not valid");
        const Item fresh = d->refresh(item);
        sqlite::Transaction tx(*d->db);
        std::optional<std::string> blob;
        bool executable = false;
        // A label is a version of its own. For a file it repeats the blob and the executable bit
        // of the version labelled, so code that reads the content of the newest row finds it
        // there. A project has no content to repeat.
        if (!fresh.isProject()) {
            blob = d->blobAt(fresh.id, d->versionOf(fresh));
            executable = d->executableAt(fresh.id, d->versionOf(fresh));
        }
        d->addVersion(fresh.id, "Labeled", comment, blob, label, comment, 0, executable);
        tx.commit();
    });
}

// Tells whether the item went on after the label. With the label at version 3 and another label at
// 4 the answer is no, as labels alone do not count; an unlabelled version 5 makes it yes. If the
// label is not on the item, the inner query gives NULL, the comparison fails and the answer is no.
bool Database::labelOnOlderVersion(const Item& item, const std::string& label) const
{
    return guarded([&]() -> bool {
        const Item fresh = d->refresh(item);
        auto q = d->db->cached("SELECT 1 FROM versions WHERE item = ? AND label = '' AND number > "
                               "(SELECT MAX(number) FROM versions WHERE item = ? AND label = ?) LIMIT 1");
        q.bind(1, fresh.id).bind(2, fresh.id).bind(3, label);
        return q.step();
    });
}

std::vector<Version> Database::history(const Item& item, std::int32_t flags) const
{
    return guarded([&]() -> std::vector<Version> {
        const Item fresh = d->refresh(item);
        // Each version is kept with the id of its row, because entries of different items are
        // mixed and their numbers cannot be compared with each other.
        std::vector<std::pair<std::int64_t, Version>> entries;
        // Rows: id, number, user, time, action, comment, label, label_comment.
        const auto collect = [&](sqlite::Statement& q, const Item& of) {
            while (q.step()) {
                Version v;
                v.number = q.integer(1);
                v.user = q.text(2);
                v.time = q.int64(3);
                v.action = q.text(4);
                v.comment = q.text(5);
                v.label = q.text(6);
                v.labelComment = q.text(7);
                v.item = of;
                // The item in each entry is fixed to that version, and a project also to that
                // moment, so a caller can go on from an entry straight to the content of then.
                v.item.atVersion = v.number;
                v.item.asOf = of.isProject() ? q.int64(0) : 0;
                entries.emplace_back(q.int64(0), v);
            }
        };
        constexpr const char* Columns =
            "SELECT id, number, user, time, action, comment, label, label_comment FROM versions ";
        const auto addOwn = [&](const Item& of) {
            auto q = d->db->cached(std::string(Columns) + "WHERE item = ?");
            q.bind(1, of.id);
            collect(q, of);
        };
        // A std::function, because the lambda has to call itself by name. It follows the live
        // children only, and leaves files out when the flags ask for that; projects are entered
        // all the same.
        const std::function<void(const Item&)> addBelow = [&](const Item& project) {
            for (const Item& below : d->children(project, false)) {
                if (!below.isProject() && (flags & VSSFLAG_HISTIGNOREFILES))
                    continue;
                addOwn(below);
                if (below.isProject())
                    addBelow(below);
            }
        };
        addOwn(fresh);
        if (fresh.isProject() && (flags & VSSFLAG_RECURSYES))
            addBelow(fresh);

        // Labels of the projects above, made while this item existed.
        if (!fresh.isRoot()) {
            // The first entry of the item itself marks when it came to be. Entries of items below
            // it are skipped in this search, and labels set on the projects above before that
            // moment do not concern it.
            std::int64_t first = 0;
            for (const auto& [id, v] : entries)
                if (v.item.id == fresh.id && (first == 0 || id < first))
                    first = id;
            // Deleted projects are accepted on the way up, so the history of a deleted item still
            // shows those labels.
            auto path = d->walk(parentSpecOf(fresh.spec), true);
            if (path) {
                for (const Item& project : *path) {
                    auto q = d->db->cached(std::string(Columns) + "WHERE item = ? AND label <> '' AND id > ?");
                    q.bind(1, project.id).bind(2, first);
                    collect(q, project);
                }
            }
        }
        // Newest first, by the id of the row. The times have a resolution of one second and may
        // come from different machines, so they would not give a reliable order.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<Version> result;
        result.reserve(entries.size());
        for (auto& entry : entries)
            result.push_back(std::move(entry.second));
        return result;
    });
}

} // namespace vss
