#pragma once
// One QApplication for the widget tests of this folder (offscreen platform).
#include <QApplication>

inline QApplication& vclTestApp()
{
    static int argc = 1;
    static char name[] = "vcltest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
