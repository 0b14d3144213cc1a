#pragma once
// Shared by the platform/win suites that start the test child program.
#include "win/Process.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

namespace wintest {

// Plain, starts at once: see qvn_win_test_child.cpp for its commands.
inline QString childProgram()
{
    return QStringLiteral(QVN_WIN_TEST_CHILD);
}

// Uses the platform/win services itself: see qvn_win_test_peer.cpp.
inline QString peerProgram()
{
    return QStringLiteral(QVN_WIN_TEST_PEER);
}

// Time-outs for children expected to end (never reached, even on a busy
// machine) and for children expected to outlast them.
inline constexpr win::ProcessTimeouts Generous{20000, 20000};
inline constexpr win::ProcessTimeouts Short{300, 200};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls until the condition holds; false if it never does within a generous bound.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace wintest
