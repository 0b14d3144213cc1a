#pragma once
// A non-visual component through which the controls of a form share one
// opened SourceSafe database; every client hears of each open, close and attach.
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class IVSSDatabase;
class TVSSDatabase;

class TVSSDatabase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive)
    Q_PROPERTY(QString Password READ GetPassword WRITE SetPassword)
    Q_PROPERTY(QString SSIniPath READ GetSSIniPath WRITE SetSSIniPath)
    Q_PROPERTY(QString UserName READ GetUserName WRITE SetUserName)
public:
    using TChangeCallback = std::function<void(QObject* Client, TVSSDatabase* Sender)>;

    explicit TVSSDatabase(QObject* Owner = nullptr);
    ~TVSSDatabase() override;

    bool GetActive() const { return static_cast<bool>(FDatabase); }
    // True opens with SSIniPath, UserName and Password and reads both names
    // back from SourceSafe; false drops the database. While the form is
    // loading the state is only remembered (see Loaded).
    void SetActive(bool Value);
    QString GetPassword() const { return FPassword; }
    void SetPassword(const QString& Value);
    QString GetSSIniPath() const { return FSSIniPath; }
    void SetSSIniPath(const QString& Value);
    QString GetUserName() const { return FUserName; }
    void SetUserName(const QString& Value);

    std::shared_ptr<IVSSDatabase> GetDatabase() const { return FDatabase; }
    // Takes over an opened database, reading back its user and ini path.
    void AttachDatabase(std::shared_ptr<IVSSDatabase> Database);

    void AddClient(QObject* Control, TChangeCallback Callback);
    void RemoveClient(QObject* Control);

    // Form loading: between these, Active is remembered and applied by
    // Loaded, whose failure raises.
    void BeginLoading();
    void Loaded();

private:
    struct TClient {
        QPointer<QObject> Control;
        TChangeCallback Callback;
    };

    void ReadBack();
    void NotifyClients();

    std::shared_ptr<IVSSDatabase> FDatabase;
    QString FPassword;
    QString FSSIniPath;
    QString FUserName;
    QList<TClient> FClients;
    bool FLoading = false;
    bool FStreamedActive = false;
};

// A data-bound control's hold on its TVSSDatabase: the control subscribes to
// the component's change notice and forgets the component when it is freed
// (free notification). OnChange runs whenever what the control sees may have
// changed: another component set, the component opened, closed or attached,
// or freed. The link leaves the component when it goes itself.
class TVSSDatabaseLink {
public:
    TVSSDatabaseLink(QObject* Control, std::function<void()> OnChange);
    ~TVSSDatabaseLink();
    TVSSDatabaseLink(const TVSSDatabaseLink&) = delete;
    TVSSDatabaseLink& operator=(const TVSSDatabaseLink&) = delete;

    TVSSDatabase* Get() const { return FComponent; }
    // Leaves the old component, joins the new one (null: none) and runs
    // OnChange; nothing when it is the same.
    void Set(TVSSDatabase* Component);
    // The component's opened database; null without a component or while it is closed.
    std::shared_ptr<IVSSDatabase> ActiveDatabase() const;

private:
    void Leave();

    QObject* FControl;
    std::function<void()> FOnChange;
    TVSSDatabase* FComponent = nullptr;
    QMetaObject::Connection FFreed;
};
