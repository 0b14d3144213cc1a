#pragma once
// ssadmin's command line: "create FOLDER", or "-sFOLDER COMMAND ..." on an
// existing database (adduser, deluser, password, set, users); with -s and no
// command, the administrator window, or the database's summary when there is
// no display.
#include <string>
#include <vector>

namespace ssadmin {

constexpr int kExitSuccess = 0;
constexpr int kExitError = 1;

// Args are the arguments after the program name.
int run(const std::vector<std::string>& args);

} // namespace ssadmin
