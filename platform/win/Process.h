#pragma once
// Processes: a program and a list of arguments, never a shell string.
#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace win {

enum class WaitMode {
    NoWait = 0,            // start and return; the child is reaped later
    Wait = 1,              // wait up to the process time-out
    WaitOrTerminate = 2,   // wait up to the process time-out, then kill it: exit code 50
    WaitIdle = 3,          // until the child blocks waiting (sleeping in /proc) or the ready time-out
};

constexpr int StillActiveExitCode = 259;   // a child still running, as Windows reports it
constexpr int TerminatedExitCode = 50;     // a child killed on time-out

struct ProcessTimeouts {
    int processMs = 11000;
    int readyMs = 5000;
};

struct ProcessRequest {
    QString program;                    // a path, or a name looked up in PATH and the program folder
    QStringList arguments;
    QMap<QString, QString> environment; // added to the child's environment only
    QString workingFolder;              // empty: the current folder
    bool hidden = false;
};

class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error; // what(): the system's error text
};

// How the wait for a started program ended.
enum class WaitEnd {
    NotWaited, // NoWait: it was only started
    Exited,    // it ended within the wait
    Idle,      // WaitIdle: it blocked waiting before the ready time-out
    TimedOut,  // the time-out passed (under WaitOrTerminate it was then killed)
};

struct ProcessResult {
    int exitCode = 0; // 259 while running, 50 when killed on time-out, 0 when it cannot be read
    WaitEnd end = WaitEnd::NotWaited;
};

// Starts the program with its standard input an empty pipe held open, waits as
// asked and tells how the wait ended, with the exit code at that moment.
// Throws ProcessError when the program cannot be started.
ProcessResult startProcess(const ProcessRequest& request, WaitMode mode, const ProcessTimeouts& timeouts = {});
// startProcess's exit code.
int runProcess(const ProcessRequest& request, WaitMode mode, const ProcessTimeouts& timeouts = {});

// Splits a Windows command line into arguments the way a Windows program's
// argument parser does (quotes removed, backslash rules): -s"C:\a b" -> -sC:\a b.
QStringList splitCommandLine(const QString& commandLine);

// Finds a program named without a folder in PATH and in the installation's
// program folder; a name with a folder is returned as it is. Empty when not found.
QString findProgram(const QString& name);

// Extra folders searched by findProgram after PATH (the installation's program folders).
void addProgramFolder(const QString& folder);

} // namespace win
