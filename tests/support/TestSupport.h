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

} // namespace qvntest
