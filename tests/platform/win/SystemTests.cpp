#include "win/Files.h"
#include "ProcessTestsHelpers.h"
#include "win/System.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include <cstdlib>
#include <memory>

using namespace win;
using wintest::childProgram;
using wintest::eventually;
using wintest::readAll;

namespace {

QString sandboxFile(const char* name)
{
    return QString::fromStdString((qvntest::makeDir("system") / name).string());
}

TEST(System, EnvironmentRoundTrip)
{
    setEnv("QVN_TEST_VARIABLE", "a b=c");
    EXPECT_EQ(getEnv("QVN_TEST_VARIABLE"), "a b=c");
    EXPECT_STREQ(std::getenv("QVN_TEST_VARIABLE"), "a b=c");
    EXPECT_EQ(getEnv("QVN_TEST_NEVER_SET"), QString());
}

TEST(System, ShiftStateWithoutApplicationAndOverridden)
{
    EXPECT_FALSE(shiftPressed());
    setShiftPressedOverride(true);
    EXPECT_TRUE(shiftPressed());
    setShiftPressedOverride(false);
    EXPECT_FALSE(shiftPressed());
    setShiftPressedOverride(std::nullopt);
    EXPECT_FALSE(shiftPressed());
}

TEST(System, UserNameIsTheProcessOwner)
{
    QProcess id;
    id.start("id", {"-un"});
    ASSERT_TRUE(id.waitForFinished());
    EXPECT_EQ(userName(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
}

// Every holder has its share: the name is held until the last holder goes.
TEST(System, NamedMutexIsHeldUntilItsLastHolderGoes)
{
    EXPECT_FALSE(NamedMutex::isHeld("Quorvane test"));
    {
        auto first = std::make_unique<NamedMutex>("Quorvane test");
        EXPECT_TRUE(first->owned());
        EXPECT_TRUE(NamedMutex::isHeld("Quorvane test"));
        NamedMutex second("Quorvane test");
        EXPECT_TRUE(second.owned());
        EXPECT_FALSE(NamedMutex::isHeld("Quorvane other"));
        first.reset();
        EXPECT_TRUE(NamedMutex::isHeld("Quorvane test")) << "the second holder keeps it";
    }
    EXPECT_FALSE(NamedMutex::isHeld("Quorvane test"));
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Quorvane test.lock"));
}

TEST(System, NamedMutexNameCannotLeaveTheRuntimeFolder)
{
    NamedMutex mutex("../escape/name");
    EXPECT_TRUE(mutex.owned());
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/.._escape_name.lock"));
}

TEST(System, NamedMutexSeenAcrossProcesses)
{
    const QString ready = sandboxFile("holding");
    const QString release = sandboxFile("release");
    QFile::remove(ready);
    QFile::remove(release);
    runProcess({wintest::peerProgram(), {"hold", "Quorvane shared", ready, release}, {}, {}, false},
               WaitMode::NoWait);
    ASSERT_TRUE(eventually([&] { return QFile::exists(ready); }));
    EXPECT_TRUE(NamedMutex::isHeld("Quorvane shared"));
    EXPECT_TRUE(NamedMutex("Quorvane shared").owned()) << "a second process (a second IDE) gets its share";
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(eventually([] { return !NamedMutex::isHeld("Quorvane shared"); }));

    // Held here, a peer that takes its share and exits leaves it held.
    NamedMutex ours("Quorvane shared");
    EXPECT_EQ(runProcess({wintest::peerProgram(), {"hold", "Quorvane shared", ready, release}, {}, {}, false},
                         WaitMode::Wait, wintest::Generous),
              0);
    EXPECT_TRUE(NamedMutex::isHeld("Quorvane shared"));
}

TEST(System, NamedMutexFallsBackToTheTempFolder)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    {
        NamedMutex mutex("Quorvane fallback");
        EXPECT_TRUE(mutex.owned());
        EXPECT_TRUE(QFile::exists(tempFolder() + "/Quorvane fallback.lock"));
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(System, ShellOpenRunsTheConfiguredOpenerWithTheTargetAsOneArgument)
{
    const QString out = sandboxFile("opened");
    qputenv("QVN_OPEN_COMMAND", QFile::encodeName("\"" + childProgram() + "\" argsto \"" + out + "\""));
    const QString target = "/tmp/a file with \"quotes\" & blanks.txt";
    EXPECT_EQ(shellOpen(target, WaitMode::Wait, wintest::Generous).exitCode, 0);
    EXPECT_EQ(QString::fromLocal8Bit(readAll(out)), target + QChar(0));

    qputenv("QVN_OPEN_COMMAND", QFile::encodeName("\"" + childProgram() + "\" exit 3"));
    EXPECT_EQ(shellOpen("mailto:someone@example.com", WaitMode::Wait, wintest::Generous).exitCode, 3);

    qputenv("QVN_OPEN_COMMAND", "qvn-no-such-opener");
    EXPECT_THROW(shellOpen("x", WaitMode::Wait, wintest::Generous), ProcessError);
    qunsetenv("QVN_OPEN_COMMAND");
}

TEST(System, LoadedLibraryPathNamesTheHoldingBinary)
{
    const QString library = loadedLibraryPath(reinterpret_cast<const void*>(&win::fileExists));
    EXPECT_TRUE(library.endsWith("/libqvnwin.so")) << library.toStdString();
    EXPECT_TRUE(QFile::exists(library));
    static const int local = 0;
    EXPECT_EQ(QFileInfo(loadedLibraryPath(&local)).canonicalFilePath(),
              QFileInfo("/proc/self/exe").canonicalFilePath());
    EXPECT_EQ(loadedLibraryPath(nullptr), QString());
}

TEST(System, DesktopDrawingAndMouseCapture)
{
    // Without an application both are harmless.
    freezeDesktopDrawing(true);
    releaseMouseCapture();

    int argc = 1;
    char name[] = "SystemTests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget first, second;
    first.show();
    second.show();
    freezeDesktopDrawing(true);
    EXPECT_FALSE(first.updatesEnabled());
    EXPECT_FALSE(second.updatesEnabled());
    freezeDesktopDrawing(false);
    EXPECT_TRUE(first.updatesEnabled());
    EXPECT_TRUE(second.updatesEnabled());

    first.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &first);
    releaseMouseCapture();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    releaseMouseCapture();

    setShiftPressedOverride(std::nullopt);
    EXPECT_FALSE(shiftPressed());
}

TEST(System, DebugOutputGoesToStandardError)
{
    testing::internal::CaptureStderr();
    debugOutput("a line for the debugger");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a line for the debugger\n");
}

} // namespace
