#include "WindowDirectory.h"

#include "System.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

constexpr char RaiseRequest[] = "raise\n";
constexpr qint64 MaxEntrySize = 64 * 1024;
constexpr int SocketTimeoutMs = 1000;
const QString PublisherName = QStringLiteral("qvn_window_publisher");
const QString EntrySuffix = QStringLiteral(".window");

bool processEnded(qint64 pid)
{
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

std::optional<WindowEntry> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxEntrySize)
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    if (json.isEmpty())
        return std::nullopt;
    return WindowEntry{json.value("title").toString(), json.value("socket").toString(),
                       qint64(json.value("pid").toDouble())};
}

// Keeps one window's entry and answers its raise requests.
class WindowPublisher : public QObject {
public:
    explicit WindowPublisher(QWidget* window) : QObject(window), m_window(window)
    {
        static std::atomic<int> counter{0};
        setObjectName(PublisherName);
        const QString folder = windowDirectoryFolder();
        const QString id = QStringLiteral("%1-%2").arg(::getpid()).arg(++counter);
        m_entryFile = folder + u'/' + id + EntrySuffix;
        const QString socket = folder + u'/' + id + QStringLiteral(".sock");
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socket);
        if (m_server.listen(socket))
            connect(&m_server, &QLocalServer::newConnection, this, &WindowPublisher::accept);
        window->installEventFilter(this);
        if (window->isVisible())
            write();
    }

    ~WindowPublisher() override { withdraw(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowTitleChange:
            if (m_window->isVisible())
                write();
            break;
        case QEvent::Hide:
            // A minimised window is hidden by the window system but stays findable.
            if (!event->spontaneous())
                withdraw();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void write()
    {
        if (!m_server.isListening())
            return;
        QJsonObject json{{"title", m_window->windowTitle()},
                         {"socket", m_server.fullServerName()},
                         {"pid", double(::getpid())}};
        QSaveFile file(m_entryFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }

    void withdraw() { QFile::remove(m_entryFile); }

    void accept()
    {
        while (QLocalSocket* client = m_server.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                while (client->canReadLine()) {
                    if (client->readLine(64) == RaiseRequest)
                        bringForward();
                }
            });
        }
    }

    void bringForward()
    {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }

    QWidget* m_window;
    QLocalServer m_server;
    QString m_entryFile;
};

} // namespace

QString windowDirectoryFolder()
{
    const QString folder = runtimeFolder() + QStringLiteral("/quorvane-windows");
    if (QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

void publishWindow(QWidget* window)
{
    if (window && !window->findChild<QObject*>(PublisherName, Qt::FindDirectChildrenOnly))
        new WindowPublisher(window);
}

std::optional<WindowEntry> findTopLevelWindow(const QString& titlePrefix)
{
    const QDir folder(windowDirectoryFolder());
    for (const QString& name : folder.entryList({u'*' + EntrySuffix}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        const std::optional<WindowEntry> entry = readEntry(path);
        if (!entry)
            continue;
        if (processEnded(entry->pid)) {
            QFile::remove(path);
            if (entry->socketName.startsWith(folder.path() + u'/'))
                QFile::remove(entry->socketName);
            continue;
        }
        if (entry->title.startsWith(titlePrefix))
            return entry;
    }
    return std::nullopt;
}

bool raiseWindow(const WindowEntry& entry)
{
    QLocalSocket socket;
    socket.connectToServer(entry.socketName);
    if (!socket.waitForConnected(SocketTimeoutMs))
        return false;
    const qint64 size = qint64(sizeof RaiseRequest - 1);
    bool sent = socket.write(RaiseRequest, size) == size;
    while (sent && socket.bytesToWrite() > 0)
        sent = socket.waitForBytesWritten(SocketTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

} // namespace win
