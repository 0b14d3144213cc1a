#pragma once
// Items and a project that answer from fixed values, so the item list
// dialogs show a believable list without a SourceSafe database.
#include "QVNTypes.h"

#include <QString>
#include <memory>

struct SampleItem : IQVNItem {
    SampleItem(QString Spec, QString Local, TQVNCheckOutState State, bool Different)
        : FSpec(std::move(Spec)), FLocal(std::move(Local)), FState(State), FDifferent(Different)
    {
    }
    QString GetLocalFileName() override { return FLocal; }
    QString GetSpec() override { return FSpec; }
    QString GetName() override { return FSpec.mid(FSpec.lastIndexOf(QLatin1Char('/')) + 1); }
    std::shared_ptr<IVSSItem> GetVSSItem() override { return nullptr; }
    std::shared_ptr<IQVNDatabase> GetDatabase() override { return nullptr; }
    TQVNCheckOutState GetCheckOutState() override { return FState; }
    bool Exists() override { return FState != cosNoItem; }
    bool WasChanged() override { return false; }
    void Refresh() override {}
    void Get(const QString&, const TQVNFlags&) override {}
    void CheckOut(const QString&, const QString&, const TQVNFlags&) override {}
    void CheckIn(const QString&, const QString&, const TQVNFlags&) override {}
    void UndoCheckOut(const QString&, const TQVNFlags&) override {}
    void Add(std::shared_ptr<IVSSItem>, const QString&, const TQVNFlags&) override {}
    bool IsDifferent(const QString&) override { return FDifferent; }
    void Remove(bool) override {}
    bool IsDeleted() override { return false; }
    void Recover() override {}
    bool SaveInIDE() override { return true; }
    void ReloadInIDE() override {}
    void ViewSourceSafeCopy() override {}
    void ViewLocalFile() override {}
    void ShowDifferences() override {}
    void ShowDifferencesWith(std::shared_ptr<IQVNItem>) override {}

    QString FSpec;
    QString FLocal;
    TQVNCheckOutState FState;
    bool FDifferent;
};

struct SampleProject : IQVNProject {
    SampleProject(QString FileName, QString Spec) : FFileName(std::move(FileName)), FSpec(std::move(Spec)) {}
    bool IsControlled() override { return true; }
    QString GetFileName() override { return FFileName; }
    QString GetName() override { return QStringLiteral("Demo"); }
    QString GetSpec() override { return FSpec; }
    std::shared_ptr<IVSSItem> GetVSSProject() override { return nullptr; }
    std::shared_ptr<IQVNDatabase> GetDatabase() override { return nullptr; }
    void GetExtraFiles(QStringList&) override {}
    void AddExtraFile(const QString&) override {}
    void Connect(std::shared_ptr<IVSSItem>, std::shared_ptr<IVSSDatabase>) override {}

    QString FFileName;
    QString FSpec;
};
