#pragma once
// The one Qt application of a test process (offscreen, as the test main sets
// the platform), made on first use. Tests and fixtures that need widgets,
// prompts or events call qvntest::app() before they make any. Header-only, so
// a test links nothing more for it than the Qt Widgets its code already uses.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>

namespace qvntest {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "qvntest";
    static char* argv[] = {name, nullptr};
    // Never destroyed: destroying it among the exit-time statics crashes Qt.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Runs the event loop until the queue has emptied and the thread would
// wait: what happens on idle (action updates) has happened then.
inline void waitForIdle()
{
    QEventLoop loop;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        loop.quit();
        dispatcher->wakeUp();
    });
    loop.exec();
    QObject::disconnect(idle);
}

} // namespace qvntest
