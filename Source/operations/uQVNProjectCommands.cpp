#include "uQVNProjectCommands.h"

#include "uQVNCommands.h"
#include "uQVNFactories.h"
#include "uQVNFilesCommands.h"

TQVNProjectCommands::~TQVNProjectCommands() = default;

void TQVNProjectCommands::AddProjectFiles(std::shared_ptr<IQVNProject> Project)
{
    const auto files = QVNCommandsFactory->CreateFilesCommands();
    files->SetProject(std::move(Project));
    files->SetSelectMode(TQVNFilesCommands::smAll);
    files->AddProjectFiles(true);
}

void TQVNProjectCommands::AddProject(std::shared_ptr<IQVNProject>)
{
    ShowNotAvailableYet(QStringLiteral("Adding a project to SourceSafe"));
}

void TQVNProjectCommands::ConnectProject(std::shared_ptr<IQVNProject>)
{
    ShowNotAvailableYet(QStringLiteral("Connecting a project to SourceSafe"));
}

void TQVNProjectCommands::Share(std::shared_ptr<IQVNProject>) { ShowNotAvailableYet(QStringLiteral("Share")); }

void TQVNProjectCommands::OpenFromSourceSafe(QString& FileName)
{
    FileName.clear();
    ShowNotAvailableYet(QStringLiteral("Opening a project from SourceSafe"));
}

void TQVNProjectCommands::Explorer(std::shared_ptr<IQVNProject>)
{
    ShowNotAvailableYet(QStringLiteral("Project Explorer"));
}
