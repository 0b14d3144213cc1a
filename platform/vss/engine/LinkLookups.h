#pragma once
// The path cache of the engine's store, through which Paths.cpp finds links.
#include "sqlite/Sqlite.h"
#include "vss/vssengine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vss {

// One row of the link columns below.
struct LinkRow {
    std::int64_t link = 0;
    std::int64_t child = 0;
    std::string name;
    bool deleted = false;
    int pinned = 0;
    ItemType type = ItemType::File;
    bool binary = false;
};

// The links found by name under a project, kept while the store shows the
// same content: another connection's commit (PRAGMA data_version), a change
// of links or items through this one (update hook) or a rollback drops them.
// A new link only drops the look-ups of its own name, so adding many files to
// a project keeps the project's path resolved.
class LinkLookups {
public:
    using Key = std::tuple<std::int64_t, std::string, bool>; // parent, folded name, with deleted

    // Folds as COLLATE NOCASE does (ASCII only), so equal keys find the same link.
    static std::string fold(std::string name)
    {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return name;
    }

    void watch(sqlite::Database& db)
    {
        sqlite3_update_hook(db.handle(), &LinkLookups::changed, this);
        db.onRollback([this] {
            m_stale = true;
            ++m_changes;
        });
    }

    // Counts the changes made through this connection and its rollbacks.
    std::uint64_t changes() const { return m_changes; }

    // Brings the look-ups up to date before a walk.
    void sync(sqlite::Database& db)
    {
        auto version = db.cached("PRAGMA data_version");
        version.step();
        const std::int64_t now = version.int64(0);
        if (now != m_dataVersion || m_stale) {
            m_found.clear();
            m_added.clear();
            m_dataVersion = now;
            m_stale = false;
            return;
        }
        for (const std::int64_t link : m_added) {
            auto q = db.cached("SELECT parent, name FROM links WHERE id = ?");
            q.bind(1, link);
            if (q.step()) {
                const std::string name = fold(q.text(1));
                m_found.erase(Key{q.int64(0), name, false});
                m_found.erase(Key{q.int64(0), name, true});
            }
        }
        m_added.clear();
    }

    const std::optional<LinkRow>* find(const Key& key) const
    {
        const auto it = m_found.find(key);
        return it == m_found.end() ? nullptr : &it->second;
    }

    void remember(Key key, std::optional<LinkRow> row) { m_found.emplace(std::move(key), std::move(row)); }

private:
    static void changed(void* self, int operation, const char*, const char* table, sqlite3_int64 row)
    {
        auto* lookups = static_cast<LinkLookups*>(self);
        ++lookups->m_changes;
        const std::string_view name = table;
        if (name == "links" && operation == SQLITE_INSERT)
            lookups->m_added.push_back(row);
        else if (name == "links" || (name == "items" && operation != SQLITE_INSERT))
            lookups->m_stale = true;
    }

    std::map<Key, std::optional<LinkRow>> m_found;
    std::vector<std::int64_t> m_added;
    std::int64_t m_dataVersion = -1;
    bool m_stale = true;
    std::uint64_t m_changes = 0;
};

} // namespace vss
