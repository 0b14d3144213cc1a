#pragma once
// One log-on to a SourceSafe database: silently with what is stored (or with
// SSUSER/SSPWD), else through the log-on dialog, else offline. Also makes sure
// the automation library can be created, repairing its registration.
#include <QString>
#include <memory>

class IVSSDatabase;

class TQVNLogin {
public:
    virtual ~TQVNLogin();

    // The stored user and password, then SSUSER/SSPWD. No message is shown;
    // on failure Database is null and false is returned.
    bool LogOnSilently(const QString& IniPath, QString& Password, std::shared_ptr<IVSSDatabase>& Database);
    // Silently, else through the dialog, else an offline database: Database
    // is never null afterwards.
    void LogOn(const QString& IniPath, QString& Password, std::shared_ptr<IVSSDatabase>& Database);

    // Creates a database object once, repairing the registration when that
    // fails; a second failure is shown and ends in the silent abort.
    void EnsureLibrary();
    // Registers SSAPI.DLL of SourceSafe's program folder again, else offers
    // to register a file the user picks.
    void RepairLibrary();

    // Loads the library, calls its DllRegisterServer and unloads it. False
    // when it can not be loaded, has no such export or reports a failure.
    static bool RegisterLibrary(const QString& FileName);

private:
    // Open on a new database object; null on any failure.
    static std::shared_ptr<IVSSDatabase> TryOpen(const QString& IniPath, const QString& User, const QString& Password);
};
