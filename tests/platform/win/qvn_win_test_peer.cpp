// Another process using the platform/win services, for the tests that need
// one: its arguments are one command.
//   hold NAME READY RELEASE  take the named mutex NAME, create READY, and keep
//                            the mutex until RELEASE exists
//   window TITLE FILE        publish a minimised window; create FILE once it
//                            is asked to come forward
// Either gives up with exit code 122 after 20 s.
#include "win/System.h"
#include "win/WindowDirectory.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

void touch(const char* path)
{
    QFile(QString::fromLocal8Bit(path)).open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono;
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
        win::NamedMutex mutex(QString::fromLocal8Bit(argv[2]));
        if (!mutex.owned())
            return 1;
        touch(argv[3]);
        const auto end = steady_clock::now() + seconds(20);
        while (!QFile::exists(QString::fromLocal8Bit(argv[4]))) {
            if (steady_clock::now() > end)
                return 122;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "window") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
        win::publishWindow(&window);
        window.showMinimized();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!window.isMinimized()) {
                touch(argv[3]);
                app.quit();
            }
        });
        poll.start(5);
        QTimer::singleShot(20000, [&] { app.exit(122); });
        return app.exec();
    }
    return 121;
}
