#pragma once
// Helpers shared by the test suites.
#include <filesystem>
#include <string>

namespace qvntest {

// The fresh temporary folder this test process runs in. HOME, the XDG folders,
// TMPDIR and QVN_REGISTRY_DIR all point below it.
const std::filesystem::path& sandboxRoot();

// A new folder below the sandbox (created when missing).
std::filesystem::path makeDir(const std::string& name);

// A file's bytes (empty when it cannot be read), and writing them anew.
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

} // namespace qvntest
