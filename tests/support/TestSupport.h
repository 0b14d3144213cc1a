#pragma once
// Helpers shared by the test suites.
#include <QString>

#include <filesystem>
#include <string>

namespace qvntest {

// The fresh temporary folder this test process runs in. HOME, the XDG folders,
// TMPDIR and QVN_REGISTRY_DIR all point below it.
const std::filesystem::path& sandboxRoot();

// The add-in's settings key below HKEY_CURRENT_USER, spelled here on its own so
// a test notices when the add-in's spelling changes.
inline constexpr char ProductKey[] = "Software\\Brindlecote\\Quorvane\\2.0";

// A new folder below the sandbox (created when missing).
std::filesystem::path makeDir(const std::string& name);

// A file's bytes (empty when it cannot be read), and writing them anew.
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// A file's text read as UTF-8 (empty when it cannot be read).
QString readText(const std::filesystem::path& file);

} // namespace qvntest
