#pragma once
// SS.EXE's commands: the table Help lists and main dispatches through.
#include <string>
#include <vector>

namespace ss {

// Exit codes: 0 success (Diff also when the files differ), 100 errors.
constexpr int kExitSuccess = 0;
constexpr int kExitError = 100;

// Runs the command line (the arguments after the program name); messages
// go to standard output, errors to standard error.
int run(const std::vector<std::string>& args);

} // namespace ss
