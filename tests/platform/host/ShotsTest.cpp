// End-to-end: the screenshots of `make shots` under Xvfb, the IDE started as
// `make run` starts it. Pictures are never compared, only their sizes read.
#include "TestSupport.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(Shots, TheIdeWithQuorvaneLoadedAndEveryDialogAtItsOwnSize)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    const QString out = QString::fromStdString(qvntest::makeDir("shots").string());
    QProcess shots;
    shots.setProcessChannelMode(QProcess::MergedChannels);
    shots.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                                             QStringLiteral(QVN_SOURCE_DIR "/scripts/shots.d/ide"),
                                             QStringLiteral(QVN_BUILD_DIR), out});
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
