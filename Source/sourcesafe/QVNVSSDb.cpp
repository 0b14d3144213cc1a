#include "QVNVSSDb.h"

#include "SourceSafeTypeLib_TLB.h"
#include "vcl/Application.h"

#include <QVariant>

TVSSDatabase::TVSSDatabase(QObject* Owner)
    : QObject(Owner)
{
    setProperty("vclClassName", QStringLiteral("TVSSDatabase"));
}

TVSSDatabase::~TVSSDatabase() = default;

void TVSSDatabase::SetActive(bool Value)
{
    if (FLoading) {
        FStreamedActive = Value;
        return;
    }
    if (Value == GetActive())
        return;
    if (Value) {
        auto database = CoVSSDatabase::Create();
        database->Open(FSSIniPath.toStdString(), FUserName.toStdString(), FPassword.toStdString());
        FDatabase = std::move(database);
        ReadBack();
    } else {
        FDatabase.reset();
    }
    NotifyClients();
}

void TVSSDatabase::SetPassword(const QString& Value)
{
    SetActive(false);
    FPassword = Value;
}

void TVSSDatabase::SetSSIniPath(const QString& Value)
{
    SetActive(false);
    FSSIniPath = Value;
}

void TVSSDatabase::SetUserName(const QString& Value)
{
    SetActive(false);
    FUserName = Value;
}

void TVSSDatabase::AttachDatabase(std::shared_ptr<IVSSDatabase> Database)
{
    FDatabase = std::move(Database);
    if (FDatabase)
        ReadBack();
    NotifyClients();
}

void TVSSDatabase::ReadBack()
{
    FUserName = QString::fromStdString(FDatabase->UserName());
    FSSIniPath = QString::fromStdString(FDatabase->SrcSafeIni());
}

void TVSSDatabase::AddClient(QObject* Control, TChangeCallback Callback)
{
    RemoveClient(Control);
    FClients.append({Control, std::move(Callback)});
}

void TVSSDatabase::RemoveClient(QObject* Control)
{
    FClients.removeIf([Control](const TClient& client) { return client.Control == Control; });
}

void TVSSDatabase::NotifyClients()
{
    // A callback may remove clients: walk a copy.
    const QList<TClient> clients = FClients;
    for (const TClient& client : clients)
        if (client.Control && client.Callback)
            client.Callback(client.Control, this);
}

void TVSSDatabase::BeginLoading()
{
    FLoading = true;
    FStreamedActive = false;
}

void TVSSDatabase::Loaded()
{
    FLoading = false;
    if (FStreamedActive)
        SetActive(true);
}

TVSSDatabaseLink::TVSSDatabaseLink(QObject* Control, std::function<void()> OnChange)
    : FControl(Control), FOnChange(std::move(OnChange))
{
}

TVSSDatabaseLink::~TVSSDatabaseLink() { Leave(); }

void TVSSDatabaseLink::Set(TVSSDatabase* Component)
{
    if (Component == FComponent)
        return;
    Leave();
    FComponent = Component;
    if (FComponent) {
        FComponent->AddClient(FControl, [this](QObject*, TVSSDatabase*) { FOnChange(); });
        // The component is gone by the time destroyed arrives: only forget it.
        FFreed = QObject::connect(FComponent, &QObject::destroyed, FControl, [this] {
            QObject::disconnect(FFreed);
            FComponent = nullptr;
            vcl::guarded(FControl, FOnChange);
        });
    }
    FOnChange();
}

std::shared_ptr<IVSSDatabase> TVSSDatabaseLink::ActiveDatabase() const
{
    return FComponent ? FComponent->GetDatabase() : nullptr;
}

void TVSSDatabaseLink::Leave()
{
    if (!FComponent)
        return;
    QObject::disconnect(FFreed);
    FComponent->RemoveClient(FControl);
    FComponent = nullptr;
}
