#pragma once
// The database selection dialog: SourceSafe's databases with the state of the
// add-in's session with each; a database found on disk can be added to the list.
#include "uQVNForm.h"

#include <QString>
#include <functional>
#include <memory>

class IQVNDatabase;
class QTreeWidgetItem;

namespace Ui {
class FrmSelectDB;
}

class TFrmSelectDB : public TQVNForm {
    Q_OBJECT
public:
    // The session of an ini path, or null when there is none.
    using TSessionOf = std::function<std::shared_ptr<IQVNDatabase>(const QString& IniPath)>;

    explicit TFrmSelectDB(TSessionOf SessionOf, QWidget* parent = nullptr);
    ~TFrmSelectDB() override;

    // After Open: the chosen database's folder + "/SrcSafe.ini", and whether
    // its session is offline.
    QString GetIniPath() const { return FIniPath; }
    bool GetOffline() const { return FOffline; }

    static QString StatusText(const std::shared_ptr<IQVNDatabase>& Session);

private:
    void btnOpenClick();
    void btnAddClick();
    void AddRow(const QString& Name, const QString& Folder, const QString& Status, bool Focused);
    void UpdateButtons();

    std::unique_ptr<Ui::FrmSelectDB> ui;
    TSessionOf FSessionOf;
    QString FIniPath;
    bool FOffline = false;
};
