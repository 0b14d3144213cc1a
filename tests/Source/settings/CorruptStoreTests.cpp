// A damaged registry store: settings read as their defaults, writes fail with
// a clear error and the file stays as it was. Runs in a child process of its
// own, so the store is first opened on the damaged file.
#include "win/Registry.h"
#include "ChildTests.h"
#include "uQVNRegistry.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

namespace {

QString userStoreFile()
{
    return QString::fromStdString(win::Registry::defaultFolder()) + "/HKEY_CURRENT_USER.db";
}

} // namespace

TEST(CorruptRegistryStore, SettingsFallBackToDefaults)
{
    qvntest::runInChild("CorruptRegistryStoreInside.SettingsFallBackToDefaults");
}

TEST(CorruptRegistryStoreInside, SettingsFallBackToDefaults)
{
    QVN_INSIDE_CHILD_ONLY();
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
