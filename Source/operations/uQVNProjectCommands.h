#pragma once
// The project-level commands: add a project to SourceSafe, connect it to an
// existing one, share, open a project straight from SourceSafe, and the
// explorer over the project's database.
#include <QString>
#include <memory>

class IQVNProject;

class TQVNProjectCommands {
public:
    virtual ~TQVNProjectCommands();

    // The add dialog of the project's files, all of them ticked.
    virtual void AddProjectFiles(std::shared_ptr<IQVNProject> Project);
    virtual void AddProject(std::shared_ptr<IQVNProject> Project);
    virtual void ConnectProject(std::shared_ptr<IQVNProject> Project);
    virtual void Share(std::shared_ptr<IQVNProject> Project);
    // FileName: the local path of the project chosen, else empty.
    virtual void OpenFromSourceSafe(QString& FileName);
    virtual void Explorer(std::shared_ptr<IQVNProject> Project);
};
