// A damaged registry store: settings read as their defaults, writes fail with
// a clear error and the file stays as it was. Runs in a child process of its
// own, so the store is first opened on the damaged file.
#include "Registry.h"
#include "TestSupport.h"
#include "uQVNRegistry.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr char InsideMarker[] = "QVN_SETTINGS_CORRUPT_STORE";

QString userStoreFile()
{
    return QString::fromStdString(win::Registry::defaultFolder()) + "/HKEY_CURRENT_USER.db";
}

} // namespace

TEST(CorruptRegistryStore, SettingsFallBackToDefaults)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(InsideMarker, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo("/proc/self/exe").symLinkTarget(), {"--gtest_filter=CorruptRegistryStoreInside.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(CorruptRegistryStoreInside, SettingsFallBackToDefaults)
{
    if (!qEnvironmentVariableIsSet(InsideMarker))
        GTEST_SKIP() << "runs in its own process";
    QByteArray garbage("SQLite format 3\0", 16);
    garbage += QByteArray(8192, '\x5a');
    {
        QFile file(userStoreFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    EXPECT_EQ(TRegOptions().GetAsciiViewer(), "Notepad.exe");
    EXPECT_TRUE(TRegOptions().GetCheckoutExclusive());
    EXPECT_EQ(TRegVSS().GetDatabaseNames(), QStringList());
    EXPECT_TRUE(TRegAssoc().GetExtensions().isEmpty());
    EXPECT_THROW(TRegOptions().SetAsciiViewer("other"), win::RegistryError);
    QFile file(userStoreFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage) << "the damaged file is left as it was";
}
