#include "uFrmSelectDB.h"

#include "vcl/Application.h"
#include "QVNTypes.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "ui_uFrmSelectDB.h"

#include <QFileInfo>

namespace {

enum Column { colName = 0, colPath = 1, colStatus = 2 };

const QString IniFileName = QStringLiteral("SrcSafe.ini");
const QString OfflineStatus = QStringLiteral("offline");
const QString NotLoggedOnStatus = QStringLiteral("not logged on");

} // namespace

TFrmSelectDB::TFrmSelectDB(TSessionOf SessionOf, QWidget* parent)
    : TQVNForm(parent)
    , ui(std::make_unique<Ui::FrmSelectDB>())
    , FSessionOf(std::move(SessionOf))
{
    ui->setupUi(this);
    setProperty("vclClassName", QStringLiteral("TFrmSelectDB"));

    const auto vss = QVNRegFactory->CreateRegVSS();
    QStringList names = vss->GetDatabaseNames();
    const QString current = vss->GetCurrentDatabaseName();
    if (names.removeOne(current))
        names.prepend(current);
    for (const QString& name : names) {
        const QString iniPath = vss->GetDatabaseIniPath(name);
        AddRow(name, QVNFolderOf(iniPath), StatusText(FSessionOf(iniPath)), name == current);
    }

    connect(ui->lvDatabases, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(ui->lvDatabases, &QTreeWidget::itemDoubleClicked, this,
            [this] { vcl::guarded(this, [this] { btnOpenClick(); }); });
    connect(ui->btnOpen, &QPushButton::clicked, this, [this] { vcl::guarded(this, [this] { btnOpenClick(); }); });
    connect(ui->btnAdd, &QPushButton::clicked, this, [this] { vcl::guarded(this, [this] { btnAddClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
    UpdateButtons();
}

TFrmSelectDB::~TFrmSelectDB() = default;

QString TFrmSelectDB::StatusText(const std::shared_ptr<IQVNDatabase>& Session)
{
    if (!Session)
        return NotLoggedOnStatus;
    if (!Session->IsOnline())
        return OfflineStatus;
    return QStringLiteral("logged on (%1)").arg(Session->GetUserName());
}

void TFrmSelectDB::AddRow(const QString& Name, const QString& Folder, const QString& Status, bool Focused)
{
    auto* row = new QTreeWidgetItem(ui->lvDatabases, QStringList{Name, Folder, Status});
    if (Focused) {
        ui->lvDatabases->setCurrentItem(row);
        row->setSelected(true);
    }
}

void TFrmSelectDB::UpdateButtons()
{
    ui->btnOpen->setEnabled(!ui->lvDatabases->selectedItems().isEmpty());
}

void TFrmSelectDB::btnOpenClick()
{
    const QList<QTreeWidgetItem*> selected = ui->lvDatabases->selectedItems();
    if (selected.isEmpty())
        return;
    FIniPath = QVNJoinPath(selected.first()->text(colPath), IniFileName);
    FOffline = selected.first()->text(colStatus) == OfflineStatus;
    done(vcl::mrOk);
}

void TFrmSelectDB::btnAddClick()
{
    vcl::FileDialogOptions options;
    options.title = QStringLiteral("Find SourceSafe database");
    options.fileName = QStringLiteral("srcsafe.ini");
    options.filter = QStringLiteral("Source Safe DataBases (srcsafe.ini)|srcsafe.ini");
    const QStringList chosen = vcl::prompts().openFileDialog(options);
    // The file and its path must exist.
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isFile())
        return;
    const QString iniPath = chosen.first();
    const QString folder = QVNFolderOf(iniPath);
    QString name;
    if (!vcl::prompts().inputBox(QStringLiteral("New Database"), QStringLiteral("Please enter a name for the new database"),
                                 QFileInfo(folder).fileName(), name) ||
        name.trimmed().isEmpty())
        return;
    QVNRegFactory->CreateRegVSS()->AddDatabase(name, iniPath);
    ui->lvDatabases->clearSelection();
    AddRow(name, folder, NotLoggedOnStatus, true);
    ui->btnOpen->setFocus();
}
