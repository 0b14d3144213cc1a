#pragma once
// The bindings between the IDE's projects and SourceSafe projects, one per
// project the add-in has met, found again by the project file name.
#include "QVNTypes.h"

#include <QString>
#include <memory>

class IVSSDatabase;
class IVSSItem;

class IQVNProjectManager {
public:
    virtual ~IQVNProjectManager();
};

// What the bindings ask of the project manager object behind the global.
class IQVNProjectManagerImpl {
public:
    virtual ~IQVNProjectManagerImpl();
    // Asks every binding to bind itself if it is still unbound.
    virtual void RefreshAll() = 0;
};

class TQVNProjectManagerImpl : public IQVNProjectManager {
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
