#pragma once
// The bound Delphi-like project the status benchmarks ask about: 10,000 files
// (units, their forms and includes) in 50 nested folders, about 70 MB, and
// the same 200 files touched without a change and 200 edited in any copy.
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

constexpr int kProjectFolders = 50;
constexpr int kTouched = 200;
constexpr int kEdited = 200;

// Every file of the project, as a path relative to its root.
std::vector<std::filesystem::path> projectFiles();
std::string projectFileText(const std::filesystem::path& file);
void writeProject(const std::filesystem::path& root);
// Touches and edits the same files in any copy of the project.
void changeProject(const std::filesystem::path& root);
// A new SourceSafe database in Folder holding the project as $/App, with
// User (added unless Admin) whose working folder for it is Work, fetched
// there; returns its ini path.
std::string makeProjectDatabase(const std::filesystem::path& folder, const std::filesystem::path& work,
                                const std::string& user, const std::string& password);

} // namespace bench
