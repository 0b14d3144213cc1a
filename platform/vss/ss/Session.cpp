#include "Session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ss {

std::string locateIni()
{
    if (const char* dir = std::getenv("SSDIR"); dir && *dir)
        return vss::Database::findIni(dir);
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return vss::Database::findIni(program.parent_path().parent_path().string());
}

std::string loginName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return entry->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

namespace {

// Keeps a typed password off the terminal for the life of the object.
class EchoOff {
public:
    EchoOff() : m_active(::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (m_active) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff()
    {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active;
};

} // namespace

std::optional<std::string> askPassword(const std::string& prompt)
{
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    std::string line;
    EchoOff echoOff;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::fputc('\n', stdout);
    return line;
}

void logOn(vss::Database& db, const std::string& user, const std::string& password)
{
    try {
        db.logOn(user, password);
        return;
    } catch (const VSSError& e) {
        if (e.Code() != VSS_E_LOGON_FAILED && e.Code() != VSS_E_PASSWORD_TOO_LONG)
            throw;
        std::optional<std::string> typed = askPassword();
        try {
            if (!typed)
                throw;
            db.logOn(user, *typed);
        } catch (const VSSError& failed) {
            if (failed.Code() != VSS_E_LOGON_FAILED && failed.Code() != VSS_E_PASSWORD_TOO_LONG)
                throw;
            throw std::runtime_error(failed.Message() + " (user " + user + ", database " + db.folder() + ")");
        }
    }
}

} // namespace ss
