#include "uQVNCommands.h"

#include "QVNTypes.h"
#include "uQVNConsts.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "win/Process.h"
#include "win/WindowDirectory.h"

#include <QFileInfo>

void ShowNotAvailableYet(const QString& Caption)
{
    ShowMessageBox(Caption + QStringLiteral(" is not available yet."), MB_ICONINFORMATION);
}

TQVNCommands::~TQVNCommands() = default;

void TQVNCommands::Options() { ShowNotAvailableYet(QStringLiteral("Options")); }

void TQVNCommands::HelpContents()
{
    const QString helpFile = AddInFolder() + QStringLiteral("/Quorx.hlp");
    if (!QFileInfo::exists(helpFile) || win::findProgram(QStringLiteral("WinHlp32")).isEmpty()) {
        ShowNotAvailableYet(QStringLiteral("Help Contents"));
        return;
    }
    RunProgram(QStringLiteral("WinHlp32"), QStringList{helpFile}, rwNoWait, false);
}

void TQVNCommands::ShowAbout() { ShowNotAvailableYet(QStringLiteral("About")); }

void TQVNCommands::RunSourceSafeExplorer(std::shared_ptr<IQVNProject> Project)
{
    QStringList arguments;
    if (Project && Project->IsControlled())
        if (const auto database = Project->GetDatabase())
            arguments << QStringLiteral("-s") + QFileInfo(database->GetIniPath()).absolutePath()
                      << QStringLiteral("-p") + Project->GetSpec();
    if (const auto window = win::findTopLevelWindow(QVNConsts()->ExplorerCaption)) {
        win::raiseWindow(*window);
        return;
    }
    const QString folder = QVNRegFactory->CreateRegVSS()->GetProgramFolder();
    const QString program = folder.isEmpty() ? QVNConsts()->ExplorerExe : folder + QLatin1Char('/') + QVNConsts()->ExplorerExe;
    if (folder.isEmpty() ? win::findProgram(program).isEmpty() : !QFileInfo::exists(program))
        throw EQVNException(QStringLiteral("SourceSafe Explorer is not installed: %1 was not found.").arg(program));
    RunProgram(program, arguments, rwNoWait, false);
}

void TQVNCommands::RunAdministrator(const QString& AdminPath, const QString& IniPath)
{
    RunProgram(AdminPath, QStringList{QStringLiteral("-s") + QFileInfo(IniPath).absolutePath()}, rwNoWait, false);
}
