#pragma once
// Logging on to a SourceSafe database the way SS.EXE and ssadmin do: the
// database from SSDIR (or the installation's own SrcSafe.ini), the user from
// SSUSER (else the login name), the password from SSPWD; when that fails,
// "Password:" is asked on standard input, even when questions are turned off.
#include <memory>
#include <optional>
#include <string>

#include "vssengine.h"

namespace ss {

// The SrcSafe.ini to use: SSDIR (a folder or the ini itself), else the one
// beside the program's folder (vss/SrcSafe.ini for vss/win32/SS.EXE); empty
// when there is none.
std::string locateIni();

// The process owner's login name.
std::string loginName();

// Prints "Password:" and reads one line from standard input; none at end of input.
std::optional<std::string> askPassword();

// Logs Db on as User, asking for the password once when Password fails.
// Throws VSSError when that fails too.
void logOn(vss::Database& db, const std::string& user, const std::string& password);

} // namespace ss
