// TRegUser's password through a real Secret Service: this program runs itself
// again inside its own session bus with an unlocked keyring.
#include "SettingsFixture.h"

#include "TestSupport.h"
#include "uQVNRegistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

constexpr char InsideMarker[] = "QVN_SETTINGS_INSIDE_KEYRING";

void runUnderKeyring(const QString& test)
{
    const std::string root = "keyring-" + test.toStdString();
    auto folder = [&](const char* name) { return QString::fromStdString(qvntest::makeDir(root + name).string()); };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder("/home"));
    env.insert("XDG_DATA_HOME", folder("/data"));
    env.insert("XDG_RUNTIME_DIR", folder("/run"));
    env.insert("QVN_REGISTRY_DIR", folder("/registry"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert(InsideMarker, "1");
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start("dbus-run-session",
                  {"--", "sh", "-c",
                   "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" \"$1\"",
                   QFileInfo("/proc/self/exe").symLinkTarget(), "--gtest_filter=" + test});
    ASSERT_TRUE(session.waitForFinished(120000)) << "the keyring session did not end";
    const QByteArray output = session.readAll();
    EXPECT_EQ(session.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace

TEST(UserPasswordWithKeyring, RoundTrip)
{
    runUnderKeyring("UserPasswordInsideKeyring.RoundTrip");
}

using UserPasswordInsideKeyring = SettingsTest;

TEST_F(UserPasswordInsideKeyring, RoundTrip)
{
    if (!qEnvironmentVariableIsSet(InsideMarker))
        GTEST_SKIP() << "runs inside its own keyring session";
    const QString ini = "/srv/vss/Main/SrcSafe.ini";
    TRegUser user;
    user.SetUserName(ini, "Admin");
    user.SetPassword(ini, "s3cret pass");
    EXPECT_EQ(TRegUser().GetPassword(ini), "s3cret pass");
    EXPECT_EQ(TRegUser().GetPassword("/srv/vss/Other/SrcSafe.ini"), QString());
    EXPECT_EQ(TRegUser().Registry().GetValueNames(), QStringList{ini + "-Name"}) << "nothing of it in the registry";

    // Keyed by the user as well: another user has no password until one is saved.
    user.SetUserName(ini, "Guest");
    EXPECT_EQ(TRegUser().GetPassword(ini), QString());
    user.SetUserName(ini, "Admin");
    user.SetPassword(ini, QString());
    EXPECT_EQ(TRegUser().GetPassword(ini), QString()) << "an empty password removes the saved one";
}
