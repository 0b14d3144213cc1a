#pragma once
// The bindings between the IDE's projects and SourceSafe projects, one per
// project the add-in has met, found again by the project file name.
#include "QVNTypes.h"

#include <QList>
#include <QString>
#include <memory>

class IVSSDatabase;
class IVSSItem;

class IOTAProject;

class IQVNProjectManager {
public:
    virtual ~IQVNProjectManager();
    // The binding of the IDE's active project; null when there is none.
    virtual void GetActiveProject(std::shared_ptr<IQVNProject>& Project) = 0;
};

// What the IDE notifier and the bindings ask of the project manager object
// behind the global.
class IQVNProjectManagerImpl {
public:
    virtual ~IQVNProjectManagerImpl();
    // An IDE project was opened: its binding, its notifier, and the
    // synchronization on opening when it is bound and the option asks for it.
    // With CheckExisting a project that has a binding already is left alone.
    virtual void ProjectOpened(const std::shared_ptr<IOTAProject>& Project, bool CheckExisting) = 0;
    // Asks every binding to bind itself if it is still unbound.
    virtual void RefreshAll() = 0;
};

// One binding for every IDE project the add-in has met, found by the project
// file name (ignoring case), each with a notifier on its IDE project that
// hears it closed or saved under a new name.
class TQVNProjectManagerImpl : public IQVNProjectManager,
                               public IQVNProjectManagerImpl,
                               public std::enable_shared_from_this<TQVNProjectManagerImpl> {
public:
    void GetActiveProject(std::shared_ptr<IQVNProject>& Project) override;
    void ProjectOpened(const std::shared_ptr<IOTAProject>& Project, bool CheckExisting) override;
    void RefreshAll() override;

    // Null when no binding has that file name.
    std::shared_ptr<IQVNProject> FindBinding(const QString& FileName);
    // Null for an empty name; a project the IDE has open but the add-in has
    // not met yet is met now. Any other name is an assertion failure.
    std::shared_ptr<IQVNProject> FindOrAddBinding(const QString& FileName);
    // The IDE project is closing: its binding goes, after the synchronization
    // on closing when it is bound and the option asks for it.
    void ProjectClosed(const std::shared_ptr<IOTAProject>& Project);
    // The project was saved under a new name: a new binding takes the old one's place.
    void ProjectRenamed(const QString& OldName, const QString& NewName);
    bool IsSyncOnOpen();
    bool IsSyncOnClose();

private:
    int IndexOfBinding(const QString& FileName) const;

    QList<std::shared_ptr<IQVNProject>> FProjects;
};

class IQVNProjectBinding {
public:
    virtual ~IQVNProjectBinding();
    // Runs the binding steps again when the project is not bound yet.
    virtual void BindIfUnbound() = 0;
};

// One IDE project (or a SourceSafe project alone) and the SourceSafe project
// it is bound to. Bound exactly when the SourceSafe project item is known.
class TQVNProjectImpl : public IQVNProject, public IQVNProjectBinding {
public:
    // Bound through the project file's own item, else through its folder's mapping.
    explicit TQVNProjectImpl(const QString& FileName);
    // A SourceSafe project without an IDE project file.
    TQVNProjectImpl(const std::shared_ptr<IVSSItem>& VSSProject, const std::shared_ptr<IVSSDatabase>& VSSDatabase);
    ~TQVNProjectImpl() override;

    // Bindings alive right now (a non-zero count at shut-down is a leak).
    static int LiveCount();

    bool IsControlled() override;
    QString GetFileName() override;
    QString GetName() override;
    QString GetSpec() override;
    std::shared_ptr<IVSSItem> GetVSSProject() override;
    std::shared_ptr<IQVNDatabase> GetDatabase() override;
    void GetExtraFiles(QStringList& List) override;
    void AddExtraFile(const QString& FileName) override;
    void Connect(std::shared_ptr<IVSSItem> Project, std::shared_ptr<IVSSDatabase> Database) override;

    void BindIfUnbound() override;

private:
    void Bind();
    void BindTo(const std::shared_ptr<IVSSItem>& VSSProject, const std::shared_ptr<IVSSDatabase>& VSSDatabase);

    QString FName;
    QString FSpec;
    QString FFileName;
    std::shared_ptr<IQVNItem> FFileItem;
    std::shared_ptr<IQVNDatabase> FDatabase;
    std::shared_ptr<IVSSItem> FVSSProject;
};
