#pragma once
// Runs the installed SourceSafe programs (vss/win32 of the build) as
// child processes, feeding standard input and collecting both outputs.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sstest {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct Run {
    std::vector<std::string> args;
    std::map<std::string, std::string> env; // set for the child; an empty value unsets
    std::string input;                       // standard input, closed after it
};

std::filesystem::path programFolder();
// Program is a name in the installation folder or an absolute path.
Result runProgram(const std::string& program, const Run& run);

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace sstest
