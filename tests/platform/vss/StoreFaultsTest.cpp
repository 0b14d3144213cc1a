// The SourceSafe engine against hostile input and damaged or restricted
// stores: SrcSafe.ini includes, damaged content, read-only databases,
// destroyed content, links in working folders, file modes and durability.
#include "VssTestSupport.h"

#include "SsProcess.h"

#include "EngineUtil.h"
#include "sqlite/Sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// Every fsync, fdatasync and syncfs of this process (SQLite's included), by
// the path of what was synced, and every rename, in order: these
// definitions take the place of the C library's.
namespace {
struct FileEvent {
    std::string kind; // "sync" (fsync, fdatasync), "syncfs" or "rename"
    std::string path; // what was synced, or the new name
};
std::mutex eventsMutex;
std::vector<FileEvent> fileEvents;

void recordEvent(const char* kind, std::string path)
{
    std::lock_guard lock(eventsMutex);
    fileEvents.push_back({kind, std::move(path)});
}

std::string pathOf(int fd)
{
    char link[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

int recordSync(long call, int fd)
{
    recordEvent(call == SYS_syncfs ? "syncfs" : "sync", pathOf(fd));
    return static_cast<int>(::syscall(call, fd));
}

std::vector<FileEvent> takeEvents()
{
    std::lock_guard lock(eventsMutex);
    return std::exchange(fileEvents, {});
}

// The paths fsync and fdatasync synced.
std::vector<std::string> takeSynced()
{
    std::vector<std::string> paths;
    for (const FileEvent& event : takeEvents())
        if (event.kind == "sync")
            paths.push_back(event.path);
    return paths;
}
} // namespace

extern "C" int fsync(int fd) { return recordSync(SYS_fsync, fd); }
extern "C" int fdatasync(int fd) { return recordSync(SYS_fdatasync, fd); }
extern "C" int syncfs(int fd) { return recordSync(SYS_syncfs, fd); }
extern "C" int rename(const char* from, const char* to)
{
    const int result = static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
    if (result == 0)
        recordEvent("rename", to);
    return result;
}
using vsstest::codeOf;
using vsstest::newDatabase;
using qvntest::readFile;
using vsstest::writeText;

namespace {

std::unique_ptr<vss::Database> logOn(const std::string& ini, const std::string& user = "Admin",
                                     const std::string& password = "")
{
    auto db = std::make_unique<vss::Database>(ini);
    db->logOn(user, password);
    return db;
}

// The message of the VSSError a call raises; empty when it succeeds.
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VSSError& e) {
        return e.Message();
    }
    return {};
}

// Runs Body in a child process with at most 1 GB of memory that is killed
// after Seconds; its exit code comes back, or -1 when it crashed or had to be killed.
int runInChild(const std::function<int()>& body, int seconds = 20)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit memory{1L << 30, 1L << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        int code = 3;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pseudo-random bytes: zstd keeps them as they are, so a flipped byte still
// decompresses and only the hash can tell.
vss::Bytes noise(std::size_t size, unsigned seed = 7)
{
    std::mt19937 random(seed);
    vss::Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// Changes the stored form of File's newest content behind the engine's back.
void damageContent(vss::Database& db, const vss::Item& file,
                   const std::function<void(vss::Bytes& data, std::int64_t& size)>& damage)
{
    sqlite::Database store(db.dataFolder() + "/srcsafe.db");
    auto q = store.prepare("SELECT b.hash, b.data, b.size FROM blobs b JOIN versions v ON v.blob = b.hash "
                           "WHERE v.item = ? ORDER BY v.number DESC LIMIT 1");
    q.bind(1, file.id);
    ASSERT_TRUE(q.step());
    const std::string hash = q.text(0);
    vss::Bytes data = q.blob(1);
    std::int64_t size = q.int64(2);
    damage(data, size);
    store.prepare("UPDATE blobs SET data = ?, size = ? WHERE hash = ?")
        .bindBlob(1, data.data(), data.size()).bind(2, size).bind(3, hash).run();
}

} // namespace

// Whatever an include names, opening the database ends soon with a clear error.
TEST(VssHostileIni, IncludesEndWithAClearErrorNeverAHangOrCrash)
{
    const std::string ini = newDatabase("hostile-ini");
    const fs::path extra = qvntest::makeDir("hostile-ini-extra");
    const std::string fifo = (extra / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string big = (extra / "big.ini").string();
    writeText(big, std::string(2 << 20, ';'));
    const std::string folder = extra.string();
    // A chain of 10,000 files, each including the next.
    const int chain = 10000;
    for (int i = 0; i < chain; ++i)
        writeText((extra / ("c" + std::to_string(i) + ".ini")).string(),
                  "#INCLUDE " + (extra / ("c" + std::to_string(i + 1) + ".ini")).string() + "\n");
    writeText((extra / ("c" + std::to_string(chain) + ".ini")).string(), "Multiple_Checkouts = Yes\n");
    // Every file includes the next one twice: 2^15 reads without a limit on their number.
    for (int i = 0; i < 15; ++i) {
        const std::string next = (extra / ("w" + std::to_string(i + 1) + ".ini")).string();
        writeText((extra / ("w" + std::to_string(i) + ".ini")).string(), "#INCLUDE " + next + "\n#INCLUDE " + next + "\n");
    }
    writeText((extra / "w15.ini").string(), "; end\n");

    struct Case {
        std::string include;
        std::string message; // a part of the error
    };
    const std::vector<Case> cases{
        {"/dev/zero", "/dev/zero is not a regular file"},
        {"/dev/urandom", "/dev/urandom is not a regular file"},
        {fifo, fifo + " is not a regular file"},
        {folder, folder + " is not a regular file"},
        {big, big + " is larger than 1024 KB"},
        {(extra / "c0.ini").string(), "nest deeper than 16 files"},
        {(extra / "w0.ini").string(), "read more than 256 files"},
    };
    for (const Case& c : cases) {
        writeText(ini, "Data_Path = data\n#INCLUDE " + c.include + "\n");
        // The child answers 0 when the error carries the expected text.
        const int code = runInChild([&] {
            const std::string message = errorOf([&] { vss::Database db(ini); });
            return message.find(c.message) != std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.include << (code < 0 ? ": crashed or hung" : ": another error");
    }
    // Within the bounds, includes still work.
    writeText(ini, "Data_Path = data\n#INCLUDE " + (extra / ("c" + std::to_string(chain - 15) + ".ini")).string() + "\n");
    EXPECT_TRUE(vss::Database(ini).ini().multipleCheckouts());
}

// A damaged content is never handed out: every read names the file and version.
TEST(VssDamagedContent, EveryReadChecksSizeAndHashBeforeHandingItOut)
{
    struct Case {
        const char* what;
        std::function<void(vss::Bytes&, std::int64_t&)> damage;
        const char* trouble;
    };
    const std::vector<Case> cases{
        {"one flipped bit", [](vss::Bytes& data, std::int64_t&) { data[data.size() / 2] ^= 0x10; },
         "does not match its checksum"},
        {"a size of 3.9 GB", [](vss::Bytes&, std::int64_t& size) { size = 3'900'000'000LL; }, "has a damaged size"},
        {"a size one too large", [](vss::Bytes&, std::int64_t& size) { ++size; }, "has a damaged size"},
        {"cut short", [](vss::Bytes& data, std::int64_t&) { data.resize(data.size() - 100); }, "cannot be read"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string ini = newDatabase("damaged-content-" + std::to_string(++n));
        auto db = logOn(ini);
        const vss::Item project = db->newProject(db->item("$/", false), "P", "");
        const vss::Item damaged = db->addFileContent(project, "r.bin", noise(20000), true, "");
        db->addFileContent(project, "sound.txt", vss::Bytes{'o', 'k'}, false, "");
        EXPECT_TRUE(db->verify().empty());
        damageContent(*db, damaged, c.damage);

        const std::string work = qvntest::makeDir("damaged-content-work-" + std::to_string(n)).string();
        const std::string expected = "The SourceSafe database is damaged: the content of $/P/r.bin version 1 " +
                                     std::string(c.trouble);
        // In a child with 1 GB of memory: a size taken on trust would fail there for want of memory.
        const int code = runInChild([&] {
            auto child = logOn(ini);
            const vss::Item file = child->item("$/P/r.bin", false);
            int failed = 0;
            for (const auto& read : std::vector<std::function<void()>>{
                     [&] { child->get(file, work + "/r.bin", 0); },
                     [&] { child->expandedContent(file); },
                 })
                failed += errorOf(read) == expected ? 0 : 1;
            // Is Different compares the content's hash kept with the version, never the content itself.
            failed += child->isDifferent(file, ini) ? 0 : 1;
            failed += fs::exists(work + "/r.bin") ? 1 : 0;
            child->get(child->item("$/P/sound.txt", false), work + "/sound.txt", 0);
            failed += readFile(work + "/sound.txt") == "ok" ? 0 : 1;
            return failed;
        });
        EXPECT_EQ(code, 0) << c.what << ": " << errorOf([&] { db->expandedContent(damaged); });
        EXPECT_EQ(db->verify(), std::vector<std::string>{"$/P/r.bin version 1: the content " + std::string(c.trouble)})
            << c.what;
    }
}

TEST(VssDamagedContent, SsadminVerifyChecksTheWholeStore)
{
    const std::string ini = newDatabase("verify");
    const std::string folder = fs::path(ini).parent_path().string();
    {
        auto db = logOn(ini);
        const vss::Item project = db->newProject(db->item("$/", false), "P", "");
        const vss::Item file = db->addFileContent(project, "r.bin", noise(5000), true, "");
        db->label(file, "Beta", "");
        db->addFileContent(project, "other.bin", noise(6000), true, "");
        const auto sound = sstest::runProgram("ssadmin", {{"-s" + folder, "verify"}, {{"SSPWD", ""}}, {}});
        EXPECT_EQ(sound.exitCode, 0) << sound.err;
        EXPECT_EQ(sound.out, "The SourceSafe database " + folder + " has no damage\n");
        damageContent(*db, file, [](vss::Bytes& data, std::int64_t&) { data[100] ^= 1; });
    }
    const auto damaged = sstest::runProgram("ssadmin", {{"-s" + folder, "verify"}, {{"SSPWD", ""}}, {}});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.out, "$/P/r.bin version 1: the content does not match its checksum\n"
                           "$/P/r.bin version 2: the content does not match its checksum\n");
    EXPECT_EQ(damaged.err, "The SourceSafe database " + folder + " is damaged: 2 problems\n");
}

// A file over the limit is refused before it is read, saying what the limit is.
TEST(VssLimits, FilesOverTheLimitAreRefusedNamingTheLimit)
{
    const std::string ini = newDatabase("limits");
    auto db = logOn(ini);
    const std::string big = qvntest::makeDir("limits-work").string() + "/big.bin";
    { std::ofstream(big, std::ios::binary) << 'x'; }
    fs::resize_file(big, 900'000'001); // sparse: nothing is written
    const std::string expected = "File " + big + " is larger than 900 MB, the largest file SourceSafe stores";
    EXPECT_EQ(errorOf([&] { db->addFile(db->item("$/", false), big, "", 0); }), expected);

    const std::string small = qvntest::makeDir("limits-work").string() + "/small.bin";
    writeText(small, "s");
    const vss::Item file = db->addFile(db->item("$/", false), small, "", 0);
    db->checkout(file, "", small, VSSFLAG_GETNO);
    fs::resize_file(small, 900'000'001);
    EXPECT_EQ(errorOf([&] { db->checkin(file, "", small, 0); }),
              "File " + small + " is larger than 900 MB, the largest file SourceSafe stores");
    EXPECT_EQ(db->versionNumber(file), 1);
}

// Destroyed content leaves the store: no blob row, no copy in freed pages or the log.
TEST(VssDestroy, RemovesContentNothingElseUsesAndLeavesNoCopy)
{
    const std::string ini = newDatabase("destroy");
    auto db = logOn(ini);
    const vss::Item root = db->item("$/", false);
    const vss::Item project = db->newProject(root, "P", "");
    const vss::Item keep = db->newProject(root, "Keep", "");
    const vss::Bytes secret = noise(30000, 1);
    const vss::Bytes sharedText = noise(20000, 2);
    const vss::Bytes equalText = noise(25000, 3);
    db->addFileContent(project, "secret.bin", secret, true, "");
    const vss::Item shared = db->addFileContent(project, "shared.bin", sharedText, true, "");
    db->share(keep, shared, "");
    db->addFileContent(project, "equal.bin", equalText, true, "");
    db->addFileContent(keep, "equal-copy.bin", equalText, true, "");
    db->setDeleted(db->item("$/P", false), true);
    db->destroy(db->item("$/P", true));

    EXPECT_FALSE(db->find("$/P", true));
    EXPECT_EQ(db->expandedContent(db->item("$/Keep/shared.bin", false)), sharedText);
    EXPECT_EQ(db->expandedContent(db->item("$/Keep/equal-copy.bin", false)), equalText);
    EXPECT_TRUE(db->verify().empty());
    std::string stored;
    for (const char* suffix : {"", "-wal"})
        stored += readFile(db->dataFolder() + "/srcsafe.db" + suffix);
    for (const std::size_t at : {std::size_t{0}, std::size_t{15000}, secret.size() - 64}) {
        const std::string part(secret.begin() + static_cast<std::ptrdiff_t>(at),
                               secret.begin() + static_cast<std::ptrdiff_t>(at + 64));
        EXPECT_EQ(stored.find(part), std::string::npos) << "destroyed bytes at " << at << " are still stored";
    }
    sqlite::Database store(db->dataFolder() + "/srcsafe.db", sqlite::Database::Mode::ReadOnly);
    auto blobs = store.prepare("SELECT COUNT(*) FROM blobs");
    ASSERT_TRUE(blobs.step());
    EXPECT_EQ(blobs.integer(0), 2);
}

// A check-in reported as done has its log synced; a fetched file is synced
// before it replaces the old one, and its folder after.
TEST(VssDurability, WhatIsReportedDoneIsSynced)
{
    const std::string ini = newDatabase("durable");
    auto db = logOn(ini);
    const vss::Item project = db->newProject(db->item("$/", false), "P", "");
    const std::string work = fs::canonical(qvntest::makeDir("durable-work")).string();
    const std::string local = work + "/f.txt";
    writeText(local, "one\n");
    const vss::Item file = db->addFile(project, local, "", 0);
    for (const char* name : {"g.txt", "h.txt"})
        db->addFileContent(project, name, vss::Bytes{'x'}, false, "");
    db->checkout(file, "", local, 0);
    writeText(local, "two\n");
    const auto count = [](const std::vector<std::string>& synced, const std::function<bool(const std::string&)>& is) {
        return std::count_if(synced.begin(), synced.end(), is);
    };

    takeSynced();
    db->checkin(file, "", local, 0);
    const std::string log = fs::canonical(db->dataFolder()).string() + "/srcsafe.db-wal";
    EXPECT_GE(count(takeSynced(), [&](const std::string& p) { return p == log; }), 1) << "the commit was not synced";

    const std::string fetched = fs::canonical(qvntest::makeDir("durable-get")).string();
    db->get(file, fetched + "/f.txt", 0);
    auto synced = takeSynced();
    EXPECT_EQ(count(synced, [&](const std::string& p) { return p.rfind(fetched + "/f.txt.qvn", 0) == 0; }), 1);
    EXPECT_EQ(count(synced, [&](const std::string& p) { return p == fetched; }), 1);

    // A project Get syncs its files together: each file's data before it is
    // renamed into place (its own sync, or one of the file system made after
    // a file of the Get was written), the folder after the last rename.
    const std::string tree = fs::canonical(qvntest::makeDir("durable-tree")).string();
    db->get(project, tree, VSSFLAG_RECURSYES);
    const auto events = takeEvents();
    const auto inTree = [&](const std::string& path) { return path.rfind(tree + "/", 0) == 0; };
    auto lastRename = events.end();
    for (const char* name : {"f.txt", "g.txt", "h.txt"}) {
        const std::string target = tree + "/" + name;
        const auto renamed = std::find_if(events.begin(), events.end(), [&](const FileEvent& e) {
            return e.kind == "rename" && e.path == target;
        });
        ASSERT_NE(renamed, events.end()) << name;
        EXPECT_TRUE(std::any_of(events.begin(), renamed, [&](const FileEvent& e) {
            return (e.kind == "sync" && e.path.rfind(target + ".qvn", 0) == 0) || (e.kind == "syncfs" && inTree(e.path));
        })) << name << " was renamed into place before its data was synced";
        if (lastRename == events.end() || renamed > lastRename)
            lastRename = renamed;
    }
    EXPECT_TRUE(std::any_of(lastRename, events.end(), [&](const FileEvent& e) {
        return (e.kind == "sync" && e.path == tree) || (e.kind == "syncfs" && (e.path == tree || inTree(e.path)));
    })) << "the folder was not synced after the renames";
    EXPECT_EQ(readFile(tree + "/f.txt"), "two\n");
}

// a.txt, b.txt and c.txt added to Project from Work, checked out and changed
// there; b.txt holds a merge's conflict markers, so its check-in fails.
std::vector<vss::Item> checkedOutChanged(vss::Database& db, const vss::Item& project, const std::string& work)
{
    std::vector<vss::Item> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeText(work + "/" + name, "one\n");
        files.push_back(db.addFile(project, work + "/" + name, "", 0));
        db.checkout(files.back(), "", work + "/" + name, 0);
        writeText(work + "/" + name, std::string("two ") + name + "\n");
    }
    writeText(work + "/b.txt", "<<<<<<< SourceSafe version\nS\n=======\nL\n>>>>>>> Local version\n");
    return files;
}

// Check-ins (and an Add) in a Batch: each succeeds or fails alone, none is seen by
// another user, synced or made read-only before the Batch commits, all are
// then; a Batch that goes without committing takes them back.
TEST(VssDurability, ABatchCommitsItsCheckInsTogether)
{
    const std::string ini = newDatabase("batch");
    auto alice = logOn(ini, "Alice", "secret");
    auto bob = logOn(ini, "Bob", "secret");
    const vss::Item project = alice->newProject(alice->item("$/", false), "P", "");
    const std::string work = fs::canonical(qvntest::makeDir("batch-work")).string();
    const std::vector<vss::Item> files = checkedOutChanged(*alice, project, work);
    const std::string log = fs::canonical(alice->dataFolder()).string() + "/srcsafe.db-wal";
    const auto logSyncs = [&] {
        const auto synced = takeSynced();
        return std::count(synced.begin(), synced.end(), log);
    };
    const auto bobSeesCheckedOut = [&](const vss::Item& file) { return bob->checkoutState(file) != VSSFILE_NOTCHECKEDOUT; };

    takeSynced();
    {
        vss::Database::Batch batch(*alice);
        alice->checkin(files[0], "", work + "/a.txt", 0);
        EXPECT_EQ(codeOf([&] { alice->checkin(files[1], "", work + "/b.txt", 0); }), VSS_E_CONFLICT_MARKERS);
        alice->checkin(files[2], "", work + "/c.txt", 0);
        // Bob's connection waits for no lock to read, and sees the state before the Batch.
        EXPECT_TRUE(bobSeesCheckedOut(files[0]) && bobSeesCheckedOut(files[2]));
        EXPECT_TRUE(vsstest::writeable(work + "/a.txt"));
        EXPECT_EQ(logSyncs(), 0) << "nothing is durable before the commit";
    } // not committed
    for (const vss::Item& file : files) {
        EXPECT_TRUE(bobSeesCheckedOut(file)) << file.spec;
        EXPECT_EQ(alice->versionNumber(file), 1) << file.spec;
    }
    EXPECT_TRUE(vsstest::writeable(work + "/a.txt"));

    vss::Database::Batch batch(*alice);
    alice->checkin(files[0], "", work + "/a.txt", 0);
    EXPECT_EQ(codeOf([&] { alice->checkin(files[1], "", work + "/b.txt", 0); }), VSS_E_CONFLICT_MARKERS);
    alice->checkin(files[2], "", work + "/c.txt", 0);
    writeText(work + "/d.txt", "new\n");
    alice->addFile(project, work + "/d.txt", "", 0);
    EXPECT_TRUE(vsstest::writeable(work + "/d.txt")) << "an added copy is read-only only once the store holds it";
    takeSynced();
    batch.commit();
    EXPECT_FALSE(vsstest::writeable(work + "/d.txt"));
    EXPECT_GE(logSyncs(), 1) << "the commit was not synced";
    EXPECT_FALSE(bobSeesCheckedOut(files[0]));
    EXPECT_TRUE(bobSeesCheckedOut(files[1])) << "the failed check-in left its check-out";
    EXPECT_FALSE(bobSeesCheckedOut(files[2]));
    const vss::Bytes checkedIn = bob->content(files[2]);
    EXPECT_EQ(std::string(checkedIn.begin(), checkedIn.end()), "two c.txt\n");
    EXPECT_FALSE(vsstest::writeable(work + "/a.txt"));
    EXPECT_TRUE(vsstest::writeable(work + "/b.txt"));
}

// Operations under SharedSyncs: each commits alone and holds no lock past
// its return, so another user sees it and writes in between; nothing syncs
// the log, renames a fetched file into place or sets a copy read-only before
// the flush, which syncs the log once. An operation on a file whose Get waits
// puts it in place first, and a fetched file that cannot go in place is that
// file's failure alone.
TEST(VssDurability, SharedSyncsMakeTheirOperationsDurableAtTheFlush)
{
    const std::string ini = newDatabase("shared");
    auto alice = logOn(ini, "Alice", "secret");
    auto bob = logOn(ini, "Bob", "secret");
    const vss::Item project = alice->newProject(alice->item("$/", false), "P", "");
    const std::string work = fs::canonical(qvntest::makeDir("shared-work")).string();
    const std::string fetched = fs::canonical(qvntest::makeDir("shared-get")).string();
    const std::vector<vss::Item> files = checkedOutChanged(*alice, project, work);
    const std::string log = fs::canonical(alice->dataFolder()).string() + "/srcsafe.db-wal";
    const auto logSynced = [&](const std::vector<FileEvent>& events) {
        return std::any_of(events.begin(), events.end(), [&](const FileEvent& e) { return e.kind == "sync" && e.path == log; });
    };
    const auto renamedTo = [](const std::vector<FileEvent>& events, const std::string& path) {
        return std::find_if(events.begin(), events.end(), [&](const FileEvent& e) { return e.kind == "rename" && e.path == path; });
    };

    takeEvents();
    vss::Database::SharedSyncs syncs(*alice);
    alice->checkin(files[0], "", work + "/a.txt", 0);
    EXPECT_EQ(codeOf([&] { alice->checkin(files[1], "", work + "/b.txt", 0); }), VSS_E_CONFLICT_MARKERS);
    EXPECT_EQ(bob->checkoutState(files[0]), VSSFILE_NOTCHECKEDOUT) << "another user sees each commit at once";
    bob->checkout(files[0], "", "", VSSFLAG_GETNO); // and writes between them
    bob->undoCheckout(files[0], "", VSSFLAG_GETNO); // (Bob's commits sync the log, Alice's with it)
    takeEvents();
    alice->checkin(files[2], "", work + "/c.txt", VSSFLAG_KEEPYES);
    alice->get(files[0], fetched + "/a.txt", 0);
    EXPECT_TRUE(vsstest::writeable(work + "/a.txt"));
    auto events = takeEvents();
    EXPECT_FALSE(logSynced(events)) << "nothing is synced before the flush";
    EXPECT_EQ(renamedTo(events, fetched + "/a.txt"), events.end());
    EXPECT_FALSE(fs::exists(fetched + "/a.txt"));

    // Asked about, a fetched file is in place and recorded first.
    EXPECT_FALSE(alice->isDifferent(files[0], fetched + "/a.txt"));
    EXPECT_EQ(readFile(fetched + "/a.txt"), "two a.txt\n");
    alice->get(files[2], fetched + "/c.txt", 0);
    alice->get(files[1], fetched + "/b.txt", 0);
    // A folder now stands where c.txt goes: c.txt alone cannot be finished.
    fs::create_directories(fetched + "/c.txt/in-the-way");
    takeEvents();
    const auto failures = syncs.flush();
    const std::vector<FileEvent> flushed = takeEvents();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].local, fetched + "/c.txt");
    EXPECT_EQ(failures[0].code, VSS_E_FILE);
    EXPECT_NE(failures[0].message.find(fetched + "/c.txt"), std::string::npos) << failures[0].message;
    const auto renamed = renamedTo(flushed, fetched + "/b.txt");
    ASSERT_NE(renamed, flushed.end());
    EXPECT_TRUE(std::any_of(flushed.begin(), renamed, [&](const FileEvent& e) { return e.kind == "syncfs"; }))
        << "b.txt was renamed into place before its data was synced";
    EXPECT_TRUE(std::any_of(renamed, flushed.end(), [&](const FileEvent& e) { return e.kind == "syncfs"; }))
        << "the folder was not synced after the rename";
    EXPECT_TRUE(logSynced(flushed)) << "the flush did not sync the log";
    EXPECT_EQ(readFile(fetched + "/b.txt"), "one\n");
    EXPECT_FALSE(alice->isDifferent(files[1], fetched + "/b.txt"));
    EXPECT_FALSE(vsstest::writeable(work + "/a.txt"));
    EXPECT_TRUE(vsstest::writeable(work + "/b.txt")) << "the failed check-in left its copy";
    EXPECT_TRUE(fs::is_directory(fetched + "/c.txt"));
    EXPECT_EQ(syncs.flush().size(), 0u);
}

// A store gone from its folder before the flush: no fetched file goes in
// place for it, and each is its own failure naming the store.
TEST(VssDurability, SharedSyncsPutNothingInPlaceForAStoreThatIsGone)
{
    const std::string ini = newDatabase("shared-gone");
    auto alice = logOn(ini, "Alice", "secret");
    const vss::Item project = alice->newProject(alice->item("$/", false), "P", "");
    for (const char* name : {"a.txt", "b.txt"})
        alice->addFileContent(project, name, vss::Bytes{'x', '\n'}, false, "");
    const std::string fetched = fs::canonical(qvntest::makeDir("shared-gone-get")).string();
    const fs::path folder = fs::path(ini).parent_path();
    std::vector<VSSBatchFailure> failures;
    {
        vss::Database::SharedSyncs syncs(*alice);
        for (const char* name : {"a.txt", "b.txt"})
            alice->get(alice->item(std::string("$/P/") + name, false), fetched + "/" + name, 0);
        fs::rename(folder, folder.string() + "-moved");
        failures = syncs.flush();
    }
    ASSERT_EQ(failures.size(), 2u);
    for (const VSSBatchFailure& failure : failures) {
        EXPECT_EQ(failure.code, VSS_E_DATABASE);
        EXPECT_NE(failure.message.find("is missing"), std::string::npos) << failure.message;
    }
    EXPECT_EQ(failures[0].local, fetched + "/a.txt");
    EXPECT_TRUE(fs::is_empty(fetched)) << "nothing, not even a temporary, is left";
}

// The owner-execute bit is kept with each version and comes back on the local copy.
// SQLite marks a WAL index in use with a shared lock on its "dead man
// switch" byte; a process that finds it free takes the index for its own and
// may rebuild it under the others. An open database keeps that lock held
// while it answers, as another process sees it.
TEST(VssStoreLocks, AnOpenDatabaseKeepsTheWalIndexMarkedInUse)
{
    const std::string ini = newDatabase("locks");
    auto db = logOn(ini);
    db->newProject(db->item("$/", false), "P", "");
    db->item("$/P", false);
    const std::string index = fs::canonical(db->dataFolder()).string() + "/srcsafe.db-shm";
    constexpr off_t DeadManSwitch = 128;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(index.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = DeadManSwitch;
        lock.l_len = 1;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no process holds " << index << " in use";
}

TEST(VssFileModes, ExecuteBitIsKeptAtAddAndCheckInAndRestored)
{
    const std::string ini = newDatabase("modes");
    auto db = logOn(ini);
    const vss::Item project = db->newProject(db->item("$/", false), "P", "");
    const std::string work = qvntest::makeDir("modes-work").string();
    const std::string script = work + "/run.sh";
    writeText(script, "#!/bin/sh\necho one\n");
    fs::permissions(script, fs::perms(0755));
    const vss::Item file = db->addFile(project, script, "", 0);
    const auto modeOf = [](const std::string& path) { return static_cast<int>(fs::status(path).permissions()); };
    EXPECT_EQ(modeOf(script), 0555) << "Add leaves the copy read-only and executable";

    const std::string other = qvntest::makeDir("modes-other").string() + "/run.sh";
    db->get(file, other, 0);
    EXPECT_EQ(modeOf(other), 0555);
    fs::permissions(other, fs::perms(0644)); // the same text, writeable, without the bit
    db->get(file, other, 0);
    EXPECT_EQ(modeOf(other), 0555);
    db->checkout(file, "", script, VSSFLAG_REPREPLACE);
    EXPECT_EQ(modeOf(script), 0755);

    // Taking the bit away is a change of its own, kept as a new version.
    fs::permissions(script, fs::perms(0644));
    EXPECT_EQ(db->checkin(file, "", script, VSSFLAG_UPDUNCH), vss::CheckinResult::CheckedIn);
    EXPECT_EQ(db->versionNumber(file), 2);
    db->get(file, other, VSSFLAG_REPREPLACE);
    EXPECT_EQ(modeOf(other), 0444);
    db->get(db->atVersion(file, 1), other, VSSFLAG_REPREPLACE);
    EXPECT_EQ(modeOf(other), 0555);

    db->checkout(file, "", script, VSSFLAG_REPREPLACE);
    EXPECT_EQ(modeOf(script), 0644);
    fs::permissions(script, fs::perms(0700));
    EXPECT_EQ(db->checkin(file, "", script, VSSFLAG_USERRONO | VSSFLAG_UPDUNCH), vss::CheckinResult::CheckedIn);
    EXPECT_EQ(modeOf(script), 0700) << "the checked-in copy keeps its mode";

    // Labels and branches carry the bit of the content they stand for.
    db->label(db->item("$/P/run.sh", false), "Executable", "");
    db->get(db->atLabel(db->item("$/P/run.sh", false), "Executable"), other, VSSFLAG_REPREPLACE);
    EXPECT_EQ(modeOf(other), 0555);
    const vss::Item branched = db->branch(db->item("$/P/run.sh", false), "");
    db->get(branched, other, VSSFLAG_REPREPLACE);
    EXPECT_EQ(modeOf(other), 0555);
}

// Versions stored before the bit was kept read as not executable.
TEST(VssFileModes, VersionsOfOlderStoresAreNotExecutable)
{
    const std::string ini = newDatabase("modes-old");
    {
        auto db = logOn(ini);
        const std::string script = qvntest::makeDir("modes-old-work").string() + "/run.sh";
        writeText(script, "#!/bin/sh\n");
        fs::permissions(script, fs::perms(0755));
        db->addFile(db->item("$/", false), script, "", 0);
        sqlite::Database(db->dataFolder() + "/srcsafe.db").exec("ALTER TABLE versions DROP COLUMN executable");
    }
    auto db = logOn(ini);
    const std::string fetched = qvntest::makeDir("modes-old-get").string() + "/run.sh";
    db->get(db->item("$/run.sh", false), fetched, 0);
    EXPECT_EQ(static_cast<int>(fs::status(fetched).permissions()), 0444);
}

namespace {

// What a reader of a database it may not change can do: log on, list, Get;
// a change says the database is read-only. Answers a bit per failed step.
int readOnlyReader(const std::string& ini, const std::string& target)
{
    int failed = 0;
    const auto step = [&](int bit, const std::function<bool()>& check) {
        try {
            if (!check())
                failed |= bit;
        } catch (...) {
            failed |= bit;
        }
    };
    std::unique_ptr<vss::Database> db;
    step(1, [&] { return (db = logOn(ini, "Alice", "secret")) != nullptr; });
    if (!db)
        return failed;
    step(2, [&] { return db->children(db->item("$/P", false), false).size() == 2; });
    step(4, [&] {
        db->get(db->item("$/P", false), target, VSSFLAG_RECURSYES);
        return readFile(target + "/a.txt") == "alpha\n" && readFile(target + "/Sub/b.txt") == "beta\n";
    });
    step(8, [&] {
        return errorOf([&] { db->newProject(db->item("$/", false), "New", ""); }) ==
                   "The SourceSafe database is read-only: nothing can be changed" &&
               errorOf([&] { db->checkout(db->item("$/P/a.txt", false), "", target + "/a.txt", VSSFLAG_GETNO); }) ==
                   "The SourceSafe database is read-only: nothing can be changed";
    });
    step(16, [&] { return db->checkoutState(db->item("$/P/a.txt", false)) == VSSFILE_NOTCHECKEDOUT; });
    return failed;
}

std::string readOnlyFixture(const std::string& name)
{
    const std::string ini = newDatabase(name);
    auto db = logOn(ini);
    const vss::Item project = db->newProject(db->item("$/", false), "P", "");
    db->addFileContent(project, "a.txt", vss::Bytes{'a', 'l', 'p', 'h', 'a', '\n'}, false, "");
    db->addFileContent(db->newProject(project, "Sub", ""), "b.txt", vss::Bytes{'b', 'e', 't', 'a', '\n'}, false, "");
    return ini; // the connection closes: no log files are left beside the store
}

} // namespace

// A database folder the user may only read: reading works, writing says so.
TEST(VssReadOnlyStore, AFolderTheUserMayOnlyReadCanBeRead)
{
    const std::string ini = readOnlyFixture("read-only-folder");
    const fs::path folder = fs::path(ini).parent_path();
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
    fs::permissions(folder, fs::perms(0555));
    const fs::path target = qvntest::makeDir("read-only-folder-get");
    fs::permissions(target, fs::perms(0777));
    const int failed = runInChild([&] {
        if (::geteuid() == 0) {
            // Root may write anywhere: read as nobody, who must reach the sandbox.
            for (fs::path p = folder; p != qvntest::sandboxRoot().parent_path(); p = p.parent_path())
                fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 64;
        }
        return readOnlyReader(ini, target.string());
    });
    EXPECT_EQ(failed, 0) << "failed steps (bits): log on 1, list 2, Get 4, read-only errors 8, state 16";
}

// On a read-only mount the store is read immutable.
TEST(VssReadOnlyStore, AStoreOnAReadOnlyMountCanBeRead)
{
    const std::string ini = readOnlyFixture("read-only-mount");
    const std::string folder = fs::path(ini).parent_path().string();
    const std::string target = qvntest::makeDir("read-only-mount-get").string();
    constexpr int NoMount = 77;
    const int failed = runInChild([&] {
        // A mount namespace of its own, so the read-only mount is this child's alone.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return NoMount;
        return readOnlyReader(ini, target);
    });
    if (failed == NoMount)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(failed, 0) << "failed steps (bits): log on 1, list 2, Get 4, read-only errors 8, state 16";
}

// One rule for links: the working folder itself may be one; below it no link
// is followed for writing. A file link is replaced by the file, a folder link
// stops what lies below it, and what a link leads to never changes.
TEST(VssLinks, NothingIsWrittenThroughALinkBelowTheWorkingFolder)
{
    const std::string ini = newDatabase("links");
    auto db = logOn(ini, "Alice", "secret");
    const vss::Item project = db->newProject(db->item("$/", false), "P", "");
    db->addFileContent(project, "a.txt", vss::Bytes{'a', '\n'}, false, "");
    db->addFileContent(db->newProject(project, "Sub", ""), "b.txt", vss::Bytes{'b', '\n'}, false, "");
    db->addFileContent(db->newProject(project, "Sub2", ""), "c.txt", vss::Bytes{'c', '\n'}, false, "");
    const fs::path real = qvntest::makeDir("links-real");
    const fs::path outside = qvntest::makeDir("links-outside");
    const fs::path work = qvntest::makeDir("links-top") / "work";
    fs::create_directory_symlink(real, work);
    db->setWorkingFolder(project, work.string());
    fs::create_directories(outside / "sub");
    fs::create_directory_symlink(outside / "sub", real / "Sub");
    const auto modeOf = [](const fs::path& path) { return static_cast<int>(fs::status(path).permissions()); };

    // A project Get goes through the working folder's own link, not through the one below it.
    const std::string linkedSub = fs::canonical(real).string() + "/Sub";
    EXPECT_EQ(errorOf([&] { db->get(project, work.string(), VSSFLAG_RECURSYES); }),
              "The folder " + linkedSub + " is a symbolic link; nothing below it was written");
    EXPECT_EQ(readFile((real / "a.txt").string()), "a\n");
    EXPECT_EQ(readFile((real / "Sub2" / "c.txt").string()), "c\n");
    EXPECT_TRUE(fs::is_empty(outside / "sub"));

    // Per file, as SS.EXE names them below the working folder.
    const vss::Item b = db->item("$/P/Sub/b.txt", false);
    const std::string throughLink = (work / "Sub" / "b.txt").string();
    const std::string named = "The folder " + (work / "Sub").string() + " is a symbolic link; nothing below it was written";
    EXPECT_EQ(errorOf([&] { db->get(b, throughLink, 0); }), named);
    EXPECT_EQ(errorOf([&] { db->checkout(b, "", throughLink, 0); }), named);
    EXPECT_EQ(db->checkoutState(b), VSSFILE_NOTCHECKEDOUT);
    EXPECT_TRUE(fs::is_empty(outside / "sub"));

    // A file link is replaced by the file; its target keeps its text and attribute.
    const vss::Item a = db->item("$/P/a.txt", false);
    const fs::path local = work / "a.txt";
    const fs::path target = outside / "target.txt";
    writeText(target.string(), "a\n");
    fs::remove(local);
    fs::create_symlink(target, local);
    db->get(a, local.string(), 0);
    EXPECT_FALSE(fs::is_symlink(local));
    EXPECT_EQ(modeOf(local), 0444);
    EXPECT_EQ(modeOf(target), 0644);

    // Check In reads through a file link and leaves what it leads to as it was.
    db->checkout(a, "", local.string(), VSSFLAG_GETNO);
    const fs::path edited = outside / "edited.txt";
    writeText(edited.string(), "edited\n");
    fs::remove(local);
    fs::create_symlink(edited, local);
    EXPECT_EQ(db->checkin(a, "", local.string(), 0), vss::CheckinResult::CheckedIn);
    EXPECT_EQ(db->content(a), (vss::Bytes{'e', 'd', 'i', 't', 'e', 'd', '\n'}));
    EXPECT_FALSE(fs::is_symlink(local));
    EXPECT_EQ(readFile(local.string()), "edited\n");
    EXPECT_EQ(modeOf(local), 0444);
    EXPECT_EQ(readFile(edited.string()), "edited\n");
    EXPECT_EQ(modeOf(edited), 0644);

    // So does Add.
    const fs::path added = work / "new.txt";
    const fs::path addedTarget = outside / "new.txt";
    writeText(addedTarget.string(), "new\n");
    fs::create_symlink(addedTarget, added);
    db->addFile(project, added.string(), "", 0);
    EXPECT_FALSE(fs::is_symlink(added));
    EXPECT_EQ(modeOf(addedTarget), 0644);
}

// SS.EXE keeps the same rule for folders it has to make: none is made through
// a link below the working folder, while a missing one elsewhere is made.
TEST(VssLinks, SsMakesNoFolderThroughALink)
{
    const std::string ini = newDatabase("links-ss");
    const fs::path work = qvntest::makeDir("links-ss-work");
    const fs::path outside = qvntest::makeDir("links-ss-outside");
    {
        auto db = logOn(ini, "Alice", "secret");
        const vss::Item project = db->newProject(db->item("$/", false), "P", "");
        const vss::Item sub = db->newProject(project, "Sub", "");
        db->addFileContent(db->newProject(sub, "Deep", ""), "d.txt", vss::Bytes{'d', '\n'}, false, "");
        db->addFileContent(db->newProject(project, "New", ""), "n.txt", vss::Bytes{'n', '\n'}, false, "");
        db->setWorkingFolder(project, work.string());
    }
    fs::create_directory_symlink(outside, work / "Sub");
    const auto ss = [&](const std::string& spec) {
        return sstest::runProgram("ss", {{"Checkout", spec, "-I-"},
                                         {{"SSDIR", fs::path(ini).parent_path().string()}, {"SSUSER", "Alice"}, {"SSPWD", "secret"}},
                                         {}});
    };
    const auto refused = ss("$/P/Sub/Deep/d.txt");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("The folder " + (work / "Sub").string() + " is a symbolic link"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(outside)) << "a folder was made through the link";

    const auto made = ss("$/P/New/n.txt");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(readFile((work / "New" / "n.txt").string()), "n\n");
}
