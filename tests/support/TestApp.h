#pragma once
// The one Qt application of a test process (offscreen, as the test main sets
// the platform), made on first use. Tests and fixtures that need widgets,
// prompts or events call qvntest::app() before they make any. Header-only, so
// a test links nothing more for it than the Qt Widgets its code already uses.
#include <QApplication>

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

} // namespace qvntest
