#pragma once
// Shared by the platform/win suites that start the test child program.
#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

namespace wintest {

inline QString childProgram()
{
    return QStringLiteral(QVN_WIN_TEST_CHILD);
}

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
