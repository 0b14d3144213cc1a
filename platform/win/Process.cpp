#include "Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_foldersMutex;
QStringList g_programFolders;

bool isExecutableFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Closes a descriptor once, whichever way the scope is left.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The environment of the child: ours with the request's variables put in or replaced.
std::vector<std::string> childEnvironment(const QMap<QString, QString>& extra)
{
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        const QString name = QString::fromLocal8Bit(*entry, eq ? int(eq - *entry) : -1);
        if (!extra.contains(name))
            env.emplace_back(*entry);
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.push_back((it.key() + u'=' + it.value()).toLocal8Bit().toStdString());
    return env;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

// Hands a child we no longer wait for to a thread that collects it when it ends.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Polls the child until it ends or the deadline passes; the exit code, or
// nothing while it still runs. A child that ended is collected.
std::optional<int> waitUntil(pid_t pid, Clock::time_point deadline, const std::function<bool()>& stopEarly = {})
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return exitCodeOf(status);
        if (r < 0 && errno != EINTR)
            return 0; // not ours to read any more
        if (Clock::now() >= deadline || (stopEarly && stopEarly()))
            return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

// The scheduler state letter of a process from /proc/PID/stat ('R', 'S', 'D'...).
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name is in parentheses and may itself hold ") ".
    const int close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

// A child counts as idle when seen asleep twice in a row, so one brief sleep
// while it starts up does not end the wait (posix_spawn returns only after the
// new program has been executed).
class IdleProbe {
public:
    explicit IdleProbe(pid_t pid) : m_pid(pid) {}
    bool operator()()
    {
        m_sleeping = processState(m_pid) == 'S' ? m_sleeping + 1 : 0;
        return m_sleeping >= 2;
    }

private:
    pid_t m_pid;
    int m_sleeping = 0;
};

QString resolveProgram(const QString& program)
{
    if (program.contains(u'/'))
        return QFileInfo(program).absoluteFilePath();
    return findProgram(program);
}

} // namespace

void addProgramFolder(const QString& folder)
{
    std::lock_guard lock(g_foldersMutex);
    if (!folder.isEmpty() && !g_programFolders.contains(folder))
        g_programFolders.append(folder);
}

QString findProgram(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (name.contains(u'/'))
        return name;
    QStringList folders = QString::fromLocal8Bit(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts);
    {
        std::lock_guard lock(g_foldersMutex);
        folders += g_programFolders;
    }
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(name);
        if (isExecutableFile(candidate))
            return QDir(folder).absoluteFilePath(name);
    }
    return {};
}

int runProcess(const ProcessRequest& request, WaitMode mode, const ProcessTimeouts& timeouts)
{
    return startProcess(request, mode, timeouts).exitCode;
}

ProcessResult startProcess(const ProcessRequest& request, WaitMode mode, const ProcessTimeouts& timeouts)
{
    const QString path = resolveProgram(request.program);
    if (path.isEmpty())
        throw ProcessError(std::strerror(ENOENT));

    const std::string pathBytes = QFile::encodeName(path).toStdString();
    std::vector<std::string> argStrings{pathBytes};
    for (const QString& argument : request.arguments)
        argStrings.push_back(argument.toLocal8Bit().toStdString());
    std::vector<std::string> envStrings = childEnvironment(request.environment);

    std::vector<char*> argv, envp;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw ProcessError(std::strerror(errno));
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    const std::string folder = QFile::encodeName(request.workingFolder).toStdString();
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // The child starts with no blocked signals and default handlers, whatever
    // the calling thread has set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, pathBytes.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw ProcessError(std::strerror(rc));
    readEnd.reset();

    std::optional<int> exitCode;
    bool idle = false;
    switch (mode) {
    case WaitMode::NoWait:
        exitCode = waitUntil(pid, Clock::now());
        break;
    case WaitMode::Wait:
        exitCode = waitUntil(pid, Clock::now() + std::chrono::milliseconds(timeouts.processMs));
        break;
    case WaitMode::WaitOrTerminate:
        exitCode = waitUntil(pid, Clock::now() + std::chrono::milliseconds(timeouts.processMs));
        if (!exitCode) {
            ::kill(pid, SIGKILL);
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return {TerminatedExitCode, WaitEnd::TimedOut};
        }
        break;
    case WaitMode::WaitIdle: {
        IdleProbe probe(pid);
        exitCode = waitUntil(pid, Clock::now() + std::chrono::milliseconds(timeouts.readyMs),
                             [&] { return idle = probe(); });
        break;
    }
    }
    if (exitCode)
        return {*exitCode, mode == WaitMode::NoWait ? WaitEnd::NotWaited : WaitEnd::Exited};
    reapLater(pid);
    const WaitEnd end = mode == WaitMode::NoWait ? WaitEnd::NotWaited : idle ? WaitEnd::Idle : WaitEnd::TimedOut;
    return {StillActiveExitCode, end};
}

QStringList splitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool started = false; // an argument is open, even if still empty ("")
    bool inQuotes = false;
    const int n = int(commandLine.size());
    int i = 0;
    while (i < n) {
        const QChar c = commandLine.at(i);
        if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (started)
                arguments.append(current);
            current.clear();
            started = false;
            ++i;
            continue;
        }
        started = true;
        if (c == u'\\') {
            int slashes = 0;
            while (i < n && commandLine.at(i) == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine.at(i) == u'"') {
                // 2n backslashes + quote: n backslashes, the quote delimits;
                // 2n+1: n backslashes and a literal quote.
                current += QString(slashes / 2, u'\\');
                if (slashes % 2) {
                    current += u'"';
                    ++i;
                }
            } else {
                current += QString(slashes, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            // A run of quotes: the first toggles; inside quotes every further
            // pair "" gives one literal quote and leaves the quoted part.
            int quotes = inQuotes ? 1 : 0;
            while (i < n && commandLine.at(i) == u'"') {
                if (++quotes == 3) {
                    current += u'"';
                    quotes = 0;
                }
                ++i;
            }
            inQuotes = quotes == 1;
            continue;
        }
        current += c;
        ++i;
    }
    if (started)
        arguments.append(current);
    return arguments;
}

} // namespace win
