#pragma once
// Running tests against a real Secret Service: the outer test re-runs one test
// of its own program inside a fresh session bus whose gnome-keyring holds an
// unlocked default collection, with a fresh HOME, data, runtime and registry folder.
// Inner tests live in suites whose names end in "InsideKeyring"; ctest does not
// list them on their own.
#include <QString>

namespace qvntest {

// Runs "--gtest_filter=TEST" of this program inside its own keyring session and
// expects it to pass.
void runUnderKeyring(const QString& test);

// True in the copy of the program that runs inside the keyring session.
bool insideKeyring();

} // namespace qvntest

#define QVN_INSIDE_KEYRING_ONLY()                                                                            \
    if (!qvntest::insideKeyring())                                                                           \
    GTEST_SKIP() << "runs inside its own keyring session"
