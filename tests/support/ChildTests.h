#pragma once
// Tests whose inner half must run in a fresh process of its own: the outer test
// re-runs one test of its own program and expects it to pass.
// - runInChild: a plain child process (the inner half sees a first open of
//   everything the process holds), given variables of its own if need be.
// - startInChild: the same, left running for the caller to wait for
//   (expectChildPassed) or to kill.
// - runUnderKeyring: a fresh session bus whose gnome-keyring holds an unlocked
//   default collection, with a fresh HOME, data, runtime and registry folder.
// Inner halves live in suites whose names end in "Inside" or "InsideKeyring";
// ctest does not list them on their own.
#include <QProcessEnvironment>
#include <QString>
#include <memory>

class QProcess;

namespace qvntest {

void runInChild(const QString& test, const QProcessEnvironment& extra = {});
std::unique_ptr<QProcess> startInChild(const QString& test, const QProcessEnvironment& extra = {});
void expectChildPassed(QProcess& child);
void runUnderKeyring(const QString& test);

// True in the copy of the program that runs as the inner half.
bool insideChild();

} // namespace qvntest

#define QVN_INSIDE_CHILD_ONLY()                                                                              \
    if (!qvntest::insideChild())                                                                             \
    GTEST_SKIP() << "runs in a child process of its own"
