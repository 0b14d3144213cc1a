#include "Keyring.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace qvntest {

namespace {
constexpr char InsideMarker[] = "QVN_TEST_INSIDE_KEYRING";
}

bool insideKeyring() { return qEnvironmentVariableIsSet(InsideMarker); }

void runUnderKeyring(const QString& test)
{
    const std::string root = "keyring-" + test.toStdString();
    auto folder = [&](const char* name) { return QString::fromStdString(makeDir(root + name).string()); };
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
    // An empty unlock password leaves the keyring locked, so give it one.
    session.start("dbus-run-session",
                  {"--", "sh", "-c",
                   "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" \"$1\"",
                   QFileInfo("/proc/self/exe").symLinkTarget(), "--gtest_filter=" + test});
    ASSERT_TRUE(session.waitForFinished(120000)) << "the keyring session did not end";
    const QByteArray output = session.readAll();
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace qvntest
