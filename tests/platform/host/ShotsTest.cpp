// End-to-end: the screenshots of `make shots` on a virtual X display, the
// IDE started as `make run` starts it. Pictures are never compared, only
// their sizes read.
#include "TestSupport.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// An X server of its own: Xvfb picks a free display itself and names it, so
// test runs side by side never race for one.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted())
            return;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(10000)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_name = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }
    QString name() const { return m_name; } // empty when the server did not start

private:
    QProcess m_server;
    QString m_name;
};

} // namespace

TEST(Shots, TheIdeWithQuorvaneLoadedAndEveryDialogAtItsOwnSize)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    const QString out = QString::fromStdString(qvntest::makeDir("shots").string());
    QProcess shots;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    shots.setProcessEnvironment(environment);
    shots.setProcessChannelMode(QProcess::MergedChannels);
    shots.start(QStringLiteral(QVN_SOURCE_DIR "/scripts/shots.d/ide"), {QStringLiteral(QVN_BUILD_DIR), out});
    ASSERT_TRUE(shots.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(shots.readAll());
    // The script fails unless the IDE came up with Quorvane's menu.
    ASSERT_EQ(shots.exitCode(), 0) << output.toStdString();

    const auto sizeOf = [&](const QString& name) { return QImageReader(QDir(out).filePath(name)).size(); };
    for (const char* name : {"main-window.png", "editor-window.png", "project-manager.png", "form-view.png", "screen.png",
                             "editor-options.png"})
        EXPECT_TRUE(sizeOf(QString::fromLatin1(name)).isValid()) << name;
    for (const char* name : {"TFrmLogin", "TFrmSelectDB", "TFrmExecuteProgress", "TFrmExecuteLog", "TFrmWait", "TFrmTip"}) {
        const QSize size = sizeOf(QStringLiteral("dialogs/%1.png").arg(QLatin1String(name)));
        EXPECT_TRUE(size.isValid()) << name;
        EXPECT_NE(size, QSize(640, 480)) << name << ": Qt's default size for a window, not the dialog's";
    }
}
