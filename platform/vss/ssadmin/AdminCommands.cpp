#include "AdminCommands.h"

#include "AdminWindow.h"
#include "ss/CommandLine.h"
#include "ss/Session.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ssadmin {

namespace {

class AdminError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const char kUsage[] =
    "Usage: ssadmin create FOLDER\n"
    "       ssadmin -s\"FOLDER\" [adduser NAME [PASSWORD] | deluser NAME | password NAME [PASSWORD]\n"
    "                           | set KEY VALUE | users | verify]\n"
    "A PASSWORD left out is asked for (or read from standard input).\n";

void createDatabase(const std::string& folder)
{
    std::error_code ec;
    if (!vss::Database::findIni(folder).empty())
        throw AdminError("A SourceSafe database already exists in " + folder);
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec))
        throw AdminError("Cannot create a database in " + folder + ": the folder is not empty");
    std::string ini;
    try {
        ini = vss::Database::create(folder);
    } catch (const std::exception& e) {
        throw AdminError("Cannot create a database in " + folder + ": " + e.what());
    }
    // Installations keep the administrator beside the database as Win32/ssadmin.exe:
    // a copy, so the database still works when this program moves or goes.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path target = fs::path(ini).parent_path() / "Win32" / "ssadmin.exe";
    fs::create_directories(target.parent_path());
    fs::copy_file(self, target, fs::copy_options::overwrite_existing);
    std::printf("Created SourceSafe database %s\n", ini.c_str());
}

// Option keys are plain names, and neither keys nor values may start a new
// line: an ini line must never be smuggled in (#INCLUDE, Data_Path).
void checkOption(const std::string& key, const std::string& value)
{
    if (key.empty() || key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789_") != std::string::npos)
        throw AdminError("Invalid option name: " + key);
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20)
            throw AdminError("Invalid value for " + key);
    if (ss::equalsIgnoreCase(key, "Multiple_Checkouts") && !ss::equalsIgnoreCase(value, "Yes") &&
        !ss::equalsIgnoreCase(value, "No"))
        throw AdminError("Multiple_Checkouts must be Yes or No");
}

// A new password from the command line, else asked for (read from standard
// input when that is no terminal), so it need not show in the process list.
std::string newPassword(const std::vector<std::string>& args, const std::string& user)
{
    if (args.size() > 2)
        return args[2];
    std::optional<std::string> typed = ss::askPassword("Password for " + user + ":");
    if (!typed)
        throw AdminError("No password given for " + user);
    return *typed;
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-?" || arg == "/?"; }

void needArgs(const std::vector<std::string>& args, size_t least, size_t most)
{
    if (args.size() < least + 1 || args.size() > most + 1)
        throw AdminError(std::string("Wrong number of arguments for ") + args[0] + "\n" + kUsage);
}

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::string(platform) == "offscreen" || std::string(platform) == "minimal"))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void printSummary(vss::Database& db)
{
    std::printf("Database: %s\n", db.iniPath().c_str());
    std::printf("Data folder: %s\n", db.dataFolder().c_str());
    std::string users;
    for (const std::string& user : db.users())
        users += (users.empty() ? "" : ", ") + user;
    std::printf("Users: %s\n", users.c_str());
    std::printf("Multiple_Checkouts: %s\n", db.ini().multipleCheckouts() ? "Yes" : "No");
    std::string masks;
    for (const std::string& mask : db.ini().keywordMasks())
        masks += (masks.empty() ? "" : ",") + mask;
    std::printf("KEYWORD_MASKS: %s\n", masks.c_str());
    std::printf("Merge_Backup_Extension: %s\n", db.ini().mergeBackupExtension().c_str());
}

// The window asks for the Admin password itself: started from the IDE, the
// program has no console to ask on.
int openWindow(vss::Database& db, const std::string& password)
{
    int argc = 1;
    char name[] = "ssadmin";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const bool loggedOn = logOnForWindow(db, password, [](const std::string& prompt) -> std::optional<std::string> {
        bool ok = false;
        const QString answer = QInputDialog::getText(nullptr, "SourceSafe Administrator",
                                                     QString::fromStdString(prompt), QLineEdit::Password, {}, &ok);
        if (!ok)
            return std::nullopt;
        return answer.toStdString();
    });
    if (!loggedOn)
        return kExitError;
    AdminWindow window(db);
    window.show();
    return app.exec() == 0 ? kExitSuccess : kExitError;
}

int administer(const std::string& folder, const std::vector<std::string>& args)
{
    const std::string ini = folder.empty() ? ss::locateIni() : vss::Database::findIni(folder);
    if (ini.empty())
        throw AdminError(folder.empty() ? std::string("No SourceSafe database found; use -s\"FOLDER\"")
                                        : "No SourceSafe database (SrcSafe.ini) in " + folder);
    vss::Database db(ini);
    const char* envPassword = std::getenv("SSPWD");
    const std::string password = envPassword ? envPassword : "";
    if (args.empty() && displayAvailable())
        return openWindow(db, password);
    ss::logOn(db, "Admin", password);

    if (args.empty()) {
        printSummary(db);
        return kExitSuccess;
    }
    const std::string& command = args[0];
    if (ss::equalsIgnoreCase(command, "adduser")) {
        needArgs(args, 1, 2);
        db.addUser(args[1], newPassword(args, args[1]));
        std::printf("User %s added\n", args[1].c_str());
    } else if (ss::equalsIgnoreCase(command, "deluser")) {
        needArgs(args, 1, 1);
        db.deleteUser(args[1]);
        std::printf("User %s deleted\n", args[1].c_str());
    } else if (ss::equalsIgnoreCase(command, "password")) {
        needArgs(args, 1, 2);
        db.setPassword(args[1], newPassword(args, args[1]));
        std::printf("Password of %s changed\n", args[1].c_str());
    } else if (ss::equalsIgnoreCase(command, "set")) {
        needArgs(args, 2, 2);
        checkOption(args[1], args[2]);
        db.setIniOption(args[1], args[2]);
        std::printf("%s = %s\n", args[1].c_str(), args[2].c_str());
    } else if (ss::equalsIgnoreCase(command, "verify")) {
        needArgs(args, 0, 0);
        const std::vector<std::string> problems = db.verify();
        for (const std::string& problem : problems)
            std::printf("%s\n", problem.c_str());
        if (!problems.empty())
            throw AdminError("The SourceSafe database " + db.folder() + " is damaged: " +
                             std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems"));
        std::printf("The SourceSafe database %s has no damage\n", db.folder().c_str());
    } else if (ss::equalsIgnoreCase(command, "users")) {
        needArgs(args, 0, 0);
        for (const std::string& user : db.users())
            std::printf("%s\n", user.c_str());
    } else {
        throw AdminError("Unknown command: " + command + "\n" + kUsage);
    }
    return kExitSuccess;
}

} // namespace

int run(const std::vector<std::string>& args)
{
    try {
        // -s comes before the command, so a password may begin with "-s".
        std::string folder;
        size_t first = 0;
        for (; first < args.size(); ++first) {
            const std::string& arg = args[first];
            if (asksForHelp(arg)) {
                std::fputs(kUsage, stdout);
                return kExitSuccess;
            }
            if (arg.size() < 2 || arg[0] != '-' || (arg[1] != 's' && arg[1] != 'S'))
                break;
            folder = arg.substr(2);
            if (folder.empty())
                throw AdminError(std::string("-s needs the database folder: -s\"FOLDER\"\n") + kUsage);
        }
        const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
        if (!rest.empty() && ss::equalsIgnoreCase(rest[0], "create")) {
            if (rest.size() != 2)
                throw AdminError(kUsage);
            createDatabase(rest[1]);
            return kExitSuccess;
        }
        if (folder.empty() && rest.empty()) {
            std::fputs(kUsage, stderr);
            return kExitError;
        }
        return administer(folder, rest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitError;
    }
}

} // namespace ssadmin
