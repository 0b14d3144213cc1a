#pragma once
// Logging on to a SourceSafe database the way SS.EXE and ssadmin do: the
// database from SSDIR (or the installation's own SrcSafe.ini), the user from
// SSUSER (else the login name), the password from SSPWD; when that fails,
// "Password:" is asked on standard input, even when questions are turned off.
#include <memory>
#include <optional>
#include <string>

#include "vss/vssengine.h"

namespace ss {

// The SrcSafe.ini to use: SSDIR (a folder or the ini itself), else the one
// beside the program's folder (vss/SrcSafe.ini for vss/win32/SS.EXE); empty
// when there is none.
std::string locateIni();

// The process owner's login name.
std::string loginName();

// Prints Prompt and reads one line from standard input, not echoed on a
// terminal; none at end of input.
std::optional<std::string> askPassword(const std::string& prompt = "Password:");

// Logs Db on as User, asking for the password once when Password fails.
// Throws when that fails too, naming the user and the database.
void logOn(vss::Database& db, const std::string& user, const std::string& password);

} // namespace ss
