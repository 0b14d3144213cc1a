#pragma once
// Saved log-on passwords in the desktop's Secret Service (libsecret, synchronous).
// A lookup never triggers an unlock prompt: it only searches unlocked items.
// With no store reachable, nothing is saved and lookups find nothing.
#include <QString>
#include <optional>

namespace win::credentials {

// The secret is keyed by the database (its ini path) and the user name.
std::optional<QString> lookup(const QString& database, const QString& user);
// True when saved.
bool store(const QString& database, const QString& user, const QString& password);
// True when something was removed.
bool remove(const QString& database, const QString& user);
// A store answers on the session bus.
bool available();

} // namespace win::credentials
