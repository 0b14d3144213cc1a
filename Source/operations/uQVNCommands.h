#pragma once
// The general commands: options, help, the about box and SourceSafe's own
// explorer program.
#include <QString>
#include <memory>

class IQVNProject;

class TQVNCommands {
public:
    virtual ~TQVNCommands();

    virtual void Options();
    virtual void HelpContents();
    virtual void ShowAbout();
    // Brings SourceSafe Explorer's window to the front when it runs, else
    // starts SSEXP.EXE, opened at the project's SourceSafe project when it
    // is bound.
    virtual void RunSourceSafeExplorer(std::shared_ptr<IQVNProject> Project);
    // Starts SourceSafe Administrator (AdminPath) on the database of IniPath.
    static void RunAdministrator(const QString& AdminPath, const QString& IniPath);
};

// The text of a command whose window is not part of the add-in yet:
// "<Caption> is not available yet".
void ShowNotAvailableYet(const QString& Caption);
