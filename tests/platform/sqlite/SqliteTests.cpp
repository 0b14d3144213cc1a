// The SQLite wrapper: its statement cache (reuse, nested use, recovery after
// a failed step, what happens to cached statements when the connection goes)
// and the options each store opens its connections with.
#include "sqlite/Sqlite.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Prepared statements of the connection, and how many of them are mid-run.
struct StatementCount {
    int total = 0;
    int busy = 0;
};

StatementCount statementsOf(sqlite::Database& db)
{
    StatementCount count;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s)) {
        ++count.total;
        if (sqlite3_stmt_busy(s))
            ++count.busy;
    }
    return count;
}

class SqliteCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        path = (qvntest::makeDir("sqlite-" + test) / "t.db").string();
        db = std::make_unique<sqlite::Database>(path);
        db->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
        db->exec("INSERT INTO t VALUES(1, 'one'), (2, 'two'), (3, 'three')");
    }

    // The connection is really closed once SQLite has removed its WAL file.
    bool walLeft() const { return fs::exists(path + "-wal"); }

    std::string path;
    std::unique_ptr<sqlite::Database> db;
};

TEST_F(SqliteCache, ReusesOneStatementHandedOutResetAndUnbound)
{
    const std::string byId = "SELECT v FROM t WHERE id = ?";
    {
        auto q = db->cached(byId);
        q.bind(1, 2);
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.text(0), "two");
    }
    // The rows are still there to read in turn, and the previous binding is gone.
    {
        auto all = db->cached("SELECT id FROM t ORDER BY id");
        ASSERT_TRUE(all.step());
        EXPECT_EQ(all.integer(0), 1);
    }
    {
        auto all = db->cached("SELECT id FROM t ORDER BY id");
        ASSERT_TRUE(all.step());
        EXPECT_EQ(all.integer(0), 1) << "handed out again without a reset";
    }
    auto q = db->cached(byId);
    EXPECT_FALSE(q.step()) << "the binding of the earlier use is still in place";
    const StatementCount count = statementsOf(*db);
    EXPECT_EQ(count.total, 2);
    EXPECT_EQ(count.busy, 0) << "an idle statement holds a read snapshot";
}

TEST_F(SqliteCache, NestedUseOfOneSqlGetsAStatementOfItsOwn)
{
    const std::string sql = "SELECT id, v FROM t WHERE id >= ? ORDER BY id";
    std::vector<std::string> seen;
    {
        auto outer = db->cached(sql);
        outer.bind(1, 1);
        while (outer.step()) {
            auto inner = db->cached(sql);
            inner.bind(1, outer.int64(0) + 1);
            std::string after;
            while (inner.step())
                after += inner.text(1);
            seen.push_back(outer.text(1) + ":" + after);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one:twothree", "two:three", "three:"}));
    // Both statements are kept and neither is left running.
    const StatementCount count = statementsOf(*db);
    EXPECT_EQ(count.total, 2);
    EXPECT_EQ(count.busy, 0);
}

TEST_F(SqliteCache, StatementWorksAgainAfterAFailedStep)
{
    const std::string insert = "INSERT INTO t(id, v) VALUES(?, ?)";
    try {
        db->cached(insert).bind(1, 1).bind(2, "again").run();
        FAIL() << "a duplicate key was inserted";
    } catch (const sqlite::Error& e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    db->cached(insert).bind(1, 4).bind(2, "four").run();
    auto q = db->cached("SELECT v FROM t WHERE id = ?");
    q.bind(1, 4);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "four");
    EXPECT_EQ(statementsOf(*db).total, 2);
}

TEST_F(SqliteCache, FollowsSchemaChangesOfAnotherConnection)
{
    ASSERT_TRUE(db->cached("SELECT * FROM t WHERE id = 1").step());
    sqlite::Database other(path);
    other.exec("ALTER TABLE t ADD COLUMN w TEXT DEFAULT 'new'");
    auto q = db->cached("SELECT * FROM t WHERE id = 1");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(2), "new");
}

TEST_F(SqliteCache, ClosingFinalizesIdleStatementsAndOutlivingHandlesStaySafe)
{
    db->cached("SELECT v FROM t").step();
    db.reset();
    EXPECT_FALSE(walLeft()) << "a cached statement kept the connection open";

    db = std::make_unique<sqlite::Database>(path);
    auto held = std::make_unique<sqlite::Statement>(db->cached("SELECT v FROM t ORDER BY id"));
    ASSERT_TRUE(held->step());
    db.reset();
    EXPECT_TRUE(walLeft()) << "the connection closed under a statement in use";
    held.reset();
    EXPECT_FALSE(walLeft()) << "the statement outliving its connection was not finalized";
}

TEST_F(SqliteCache, MovedConnectionsKeepTheirStatements)
{
    sqlite::Database moved(std::move(*db));
    {
        auto q = moved.cached("SELECT v FROM t WHERE id = ?");
        q.bind(1, 3);
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.text(0), "three");
    }
    EXPECT_EQ(statementsOf(moved).total, 1);

    // Assigning over a connection closes the old one with its cached statements.
    const std::string otherPath = (qvntest::makeDir("sqlite-other") / "o.db").string();
    sqlite::Database other(otherPath);
    other.exec("CREATE TABLE o(x)");
    other.cached("SELECT x FROM o").step();
    other = std::move(moved);
    EXPECT_FALSE(fs::exists(otherPath + "-wal"));
    auto q = other.cached("SELECT v FROM t WHERE id = ?");
    q.bind(1, 1);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "one");
    EXPECT_EQ(statementsOf(other).total, 1);
}

} // namespace

// Full durability is the caller's choice; the registry store keeps the default.
TEST(SqliteDurability, FullSyncsEveryCommitAndNormalStaysTheDefault)
{
    const std::string folder = qvntest::makeDir("sqlite-durability").string();
    const auto synchronous = [](sqlite::Database& db) {
        auto q = db.prepare("PRAGMA synchronous");
        return q.step() ? q.integer(0) : -1;
    };
    sqlite::Database normal(folder + "/normal.db");
    sqlite::Database full(folder + "/full.db", sqlite::Database::Mode::ReadWriteCreate, 1000,
                          sqlite::Database::Durability::Full);
    EXPECT_EQ(synchronous(normal), 1);
    EXPECT_EQ(synchronous(full), 2);
}

// Read-only and immutable opening are the caller's choice too: both read, a
// write fails as read-only, and an immutable reader leaves no log files
// behind, whatever characters (URI ones included) the file's name holds.
TEST(SqliteModes, ReadOnlyAndImmutableReadButNeverWrite)
{
    using Mode = sqlite::Database::Mode;
    const fs::path folder = qvntest::makeDir("sqlite-modes");
    for (const std::string name : {"plain.db", "odd?name#with%20uri.db"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        {
            sqlite::Database db(path);
            db.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('kept')");
        }
        ASSERT_FALSE(fs::exists(path + "-wal"));
        EXPECT_THROW(sqlite::Database(path + ".missing", Mode::ReadWrite), sqlite::Error);
        EXPECT_FALSE(fs::exists(path + ".missing"));
        // Immutable first: a read-only reader of a WAL file keeps its index.
        for (const Mode mode : {Mode::Immutable, Mode::ReadOnly}) {
            {
                sqlite::Database db(path, mode);
                auto q = db.prepare("SELECT v FROM t");
                ASSERT_TRUE(q.step());
                EXPECT_EQ(q.text(0), "kept");
                try {
                    db.exec("INSERT INTO t VALUES('lost')");
                    ADD_FAILURE() << "a write went through";
                } catch (const sqlite::Error& e) {
                    EXPECT_TRUE(e.isReadOnly()) << e.what();
                }
            }
            if (mode == Mode::Immutable) {
                EXPECT_FALSE(fs::exists(path + "-wal"));
                EXPECT_FALSE(fs::exists(path + "-shm"));
            }
        }
        sqlite::Database check(path, Mode::ReadOnly);
        auto count = check.prepare("SELECT COUNT(*) FROM t");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.integer(0), 1);
    }
}
