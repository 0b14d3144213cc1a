#pragma once
// Shared pieces of the SourceSafe engine and automation tests: databases in
// fresh folders and small file helpers.
#include "vss/vssengine.h"

#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace vsstest {

// A new database in a fresh folder with the users Admin (no password), and
// Alice and Bob (password "secret"); returns its ini path.
inline std::string newDatabase(const std::string& name, bool multipleCheckouts = false)
{
    const std::string folder = qvntest::makeDir(name).string();
    const std::string ini = vss::Database::create(folder);
    vss::Database admin(ini);
    admin.addUser("Alice", "secret");
    admin.addUser("Bob", "secret");
    if (multipleCheckouts)
        admin.setIniOption("Multiple_Checkouts", "Yes");
    return ini;
}

inline std::unique_ptr<vss::Database> logOn(const std::string& ini, const std::string& user = "Admin",
                                            const std::string& password = "")
{
    auto db = std::make_unique<vss::Database>(ini);
    db->logOn(user, password);
    return db;
}

// The error code a SourceSafe call raises; 0 when it succeeds.
inline HRESULT codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VSSError& e) {
        return e.Code();
    }
    return 0;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (std::filesystem::exists(path))
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool writeable(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

} // namespace vsstest
