#include "win/Process.h"
#include "ProcessTestsHelpers.h"
#include "TestApp.h"
#include "TestSupport.h"
#include "win/WindowDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QWidget>

#include <memory>
#include <unistd.h>

using namespace win;
using wintest::eventually;

namespace {

class WindowDirectory : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    static bool eventuallyWithEvents(const std::function<bool()>& condition)
    {
        return eventually([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    static void writeEntry(const QString& file, const QByteArray& json)
    {
        QFile f(windowDirectoryFolder() + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
};

TEST_F(WindowDirectory, ShownWindowsAreFoundByTitlePrefix)
{
    QWidget window;
    window.setWindowTitle("Visual SourceSafe Explorer - Main");
    publishWindow(&window);
    publishWindow(&window);
    EXPECT_EQ(findTopLevelWindow("Visual SourceSafe Explorer"), std::nullopt) << "not shown yet";

    window.show();
    const auto entry = findTopLevelWindow("Visual SourceSafe Explorer");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "Visual SourceSafe Explorer - Main");
    EXPECT_EQ(entry->pid, ::getpid());
    EXPECT_EQ(findTopLevelWindow("visual sourcesafe"), std::nullopt);
    const QString ours = QString::number(::getpid()) + "-*.window";
    EXPECT_EQ(QDir(windowDirectoryFolder()).entryList({ours}).size(), 1) << "published once";

    window.setWindowTitle("Renamed window");
    EXPECT_EQ(findTopLevelWindow("Visual SourceSafe Explorer"), std::nullopt);
    EXPECT_TRUE(findTopLevelWindow("Renamed"));

    window.close();
    EXPECT_EQ(findTopLevelWindow("Renamed"), std::nullopt);
    window.show();
    EXPECT_TRUE(findTopLevelWindow("Renamed"));
}

TEST_F(WindowDirectory, DestroyedWindowsLeaveNoEntry)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("Short-lived");
    window->show();
    publishWindow(window.get());
    EXPECT_TRUE(findTopLevelWindow("Short-lived"));
    window.reset();
    EXPECT_EQ(findTopLevelWindow("Short-lived"), std::nullopt);
}

TEST_F(WindowDirectory, RaiseRestoresAMinimisedWindow)
{
    QWidget window;
    window.setWindowTitle("Minimised one");
    publishWindow(&window);
    window.showMinimized();
    const auto entry = findTopLevelWindow("Minimised");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(window.isMinimized());
    EXPECT_TRUE(raiseWindow(*entry));
    EXPECT_TRUE(eventuallyWithEvents([&] { return !window.isMinimized(); }));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowDirectory, RaiseReachesAnotherProcess)
{
    const QString raised = QString::fromStdString((qvntest::makeDir("windows") / "raised").string());
    QFile::remove(raised);
    runProcess({wintest::peerProgram(), {"window", "Other program window", raised}, {}, {}, false}, WaitMode::NoWait);
    std::optional<WindowEntry> entry;
    ASSERT_TRUE(eventually([&] { return bool(entry = findTopLevelWindow("Other program")); }));
    EXPECT_NE(entry->pid, ::getpid());
    EXPECT_TRUE(raiseWindow(*entry));
    EXPECT_TRUE(eventually([&] { return QFile::exists(raised); }));
    // Once the program has ended its window is gone from the directory.
    EXPECT_TRUE(eventually([] { return !findTopLevelWindow("Other program"); }));
}

TEST_F(WindowDirectory, StaleAndBrokenEntriesAreIgnored)
{
    QFile pidMax("/proc/sys/kernel/pid_max");
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const QByteArray deadPid = pidMax.readAll().trimmed(); // never a live process id
    const QString staleSocket = windowDirectoryFolder() + "/stale.sock";
    QFile(staleSocket).open(QIODevice::WriteOnly);
    writeEntry("stale.window", R"({"title":"Stale window","socket":")" + staleSocket.toUtf8() + R"(","pid":)" + deadPid + "}");
    writeEntry("no-pid.window", R"({"title":"Stale window"})");
    writeEntry("garbage.window", "\x01\x02 not json");
    writeEntry("array.window", "[1,2,3]");

    EXPECT_EQ(findTopLevelWindow("Stale"), std::nullopt);
    EXPECT_EQ(findTopLevelWindow(""), std::nullopt);
    EXPECT_FALSE(QFile::exists(windowDirectoryFolder() + "/stale.window"));
    EXPECT_FALSE(QFile::exists(staleSocket));
    EXPECT_FALSE(QFile::exists(windowDirectoryFolder() + "/no-pid.window"));

    QFile::remove(windowDirectoryFolder() + "/garbage.window");
    QFile::remove(windowDirectoryFolder() + "/array.window");

    EXPECT_FALSE(raiseWindow({"Stale window", staleSocket, 1}));
    EXPECT_FALSE(raiseWindow({"Nothing", windowDirectoryFolder() + "/missing.sock", 1}));
}

} // namespace
