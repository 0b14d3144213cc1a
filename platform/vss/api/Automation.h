#pragma once
// SSAPI.DLL's automation objects over the engine.
#include "vss/ssauto.h"
#include "vss/vssengine.h"

#include <memory>

namespace vssapi {

// One opened database shared by the objects made from it. Version is the
// version the library answers as (5 or 6).
struct Session {
    int version = 6;
    std::unique_ptr<vss::Database> database;
    std::weak_ptr<vss::Database::SharedSyncs> batch; // the open batch's

    vss::Database& engine() const; // throws when not opened
};
using SessionPtr = std::shared_ptr<Session>;

std::shared_ptr<IVSSDatabase> makeDatabase(int version);
std::shared_ptr<IVSSItem> makeItem(const SessionPtr& session, const vss::Item& item);

} // namespace vssapi
