#include "ChildTests.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace qvntest {

namespace {

constexpr char InsideMarker[] = "QVN_TEST_INSIDE_CHILD";

QString self() { return QFileInfo("/proc/self/exe").symLinkTarget(); }

} // namespace

bool insideChild() { return qEnvironmentVariableIsSet(InsideMarker); }

void expectChildPassed(QProcess& child)
{
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child test did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

std::unique_ptr<QProcess> startInChild(const QString& test, const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(InsideMarker, "1");
    auto child = std::make_unique<QProcess>();
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(self(), {"--gtest_filter=" + test});
    return child;
}

void runInChild(const QString& test, const QProcessEnvironment& extra)
{
    expectChildPassed(*startInChild(test, extra));
}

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
                   self(), "--gtest_filter=" + test});
    expectChildPassed(session);
}

} // namespace qvntest
