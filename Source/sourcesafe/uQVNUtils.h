#pragma once
// Utilities the whole add-in uses: the exception classes, local path and file
// functions, running programs and opening documents, the product's message
// boxes, the wait cursor guard and the leak report.
#include "vcl/Exceptions.h"
#include "vcl/Prompts.h"

#include <QCursor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <source_location>
#include <stdexcept>

class QAction;
class QMenu;

using vcl::IDABORT;
using vcl::IDCANCEL;
using vcl::IDHELP;
using vcl::IDIGNORE;
using vcl::IDNO;
using vcl::IDOK;
using vcl::IDRETRY;
using vcl::IDYES;
using vcl::MB_ABORTRETRYIGNORE;
using vcl::MB_DEFBUTTON1;
using vcl::MB_DEFBUTTON2;
using vcl::MB_DEFBUTTON3;
using vcl::MB_HELP;
using vcl::MB_ICONASTERISK;
using vcl::MB_ICONERROR;
using vcl::MB_ICONEXCLAMATION;
using vcl::MB_ICONHAND;
using vcl::MB_ICONINFORMATION;
using vcl::MB_ICONQUESTION;
using vcl::MB_ICONSTOP;
using vcl::MB_ICONWARNING;
using vcl::MB_OK;
using vcl::MB_OKCANCEL;
using vcl::MB_RETRYCANCEL;
using vcl::MB_RTLREADING;
using vcl::MB_SETFOREGROUND;
using vcl::MB_YESNO;
using vcl::MB_YESNOCANCEL;

// ---------------------------------------------------------------- exceptions

// The add-in's error: its message is shown to the user as it stands.
class EQVNException : public std::runtime_error {
public:
    explicit EQVNException(const QString& message);
    QString Message() const;
};

// A command-line program failed; ExitCode is -1 when it could not be run.
class EVCSCmdLineException : public EQVNException {
public:
    EVCSCmdLineException(const QString& message, int exitCode);
    int ExitCode;
};

// The silent abort: ends the current operation without a message (the
// application's handler knows it by its base).
class EAbort : public vcl::SilentAbort {
public:
    EAbort();
    QString Message() const;
};

// Skips the file and tells the caller to reload it in the IDE.
class EAbortAndReload : public EAbort {
};

// A state that can not happen; the message names the source file and line.
class EAssertionFailed : public std::logic_error {
public:
    explicit EAssertionFailed(const QString& message, std::source_location where = std::source_location::current());
    QString Message() const;
};

// ---------------------------------------------------------------- local paths

// Letter case in names and paths is folded for the ASCII letters only, exactly
// as SourceSafe folds its names: "abc.pas" and "ABC.pas" are one name,
// "ärger.pas" and "Ärger.pas" (or "Maße.pas" and "Masse.pas") are two.
// Every comparison of names or paths that ignores case goes through these
// three, built on the component library's rule (vcl/FileMasks.h).
// The name with its ASCII letters upper-cased (the form keys are stored in).
QString QVNFoldCase(const QString& Name);
// A and B are the same name ignoring ASCII letter case.
bool QVNSameName(QStringView A, QStringView B);
// The key one local path is known by whatever its spelling: cleaned ("/./",
// "//", "x/.." and a trailing "/" resolved) and folded.
QString QVNPathKey(const QString& Path);

// Splits at the last "/"; the folder loses its trailing "/" unless it is the root "/".
void SplitFileName(const QString& FileName, QString& Folder, QString& Name);
// Splits at the last "/", the folder keeping it.
void SplitFileNameRaw(const QString& FileName, QString& Folder, QString& Name);
// The folder of a path, as SplitFileName gives it.
QString QVNFolderOf(const QString& Path);
// Folder + "/" + Name, without doubling the "/".
QString QVNJoinPath(const QString& Folder, const QString& Name);
// FileName lies inside Folder: its path relative to Folder (names compared
// ignoring case) is not absolute and has no ".." component.
bool IsInFolder(const QString& FileName, const QString& Folder);
// Makes sure Folder exists, asking the user for each missing level ("Yes to
// All" and "No to All" are remembered in CreateAll and Remembered). False
// when a level is not created.
bool ForceFolder(const QString& Folder, bool& CreateAll, bool& Remembered);
// A name in the temporary folder for a copy of FileName that does not exist yet.
QString TempFileName(const QString& FileName);
// Size in bytes; 0 when the file can not be opened.
qint64 FileSize(const QString& FileName);
bool IsWriteable(const QString& FileName);
bool IsReadOnly(const QString& FileName);
void MakeWriteable(const QString& FileName);
// The file starts with byte 0xFF (a form in binary format).
bool IsBinaryForm(const QString& FileName);
// The file version our binaries carry; empty when none.
QString GetFileVersion(const QString& FileName);
// The version of the add-in library named by the "DllName" setting.
QString GetAddInVersion();
// The add-in's data folder: the "PATH" setting, else $XDG_DATA_HOME/quorvane.
QString AddInFolder();
// The direct child of Menu whose name equals Name (ignoring case), or null.
QAction* FindMenuItem(const QString& Name, QMenu* Menu);

// ---------------------------------------------------------------- processes

enum { rwNoWait = 0, rwWait = 1, rwWaitOrTerminate = 2, rwWaitIdle = 3 };

// Runs Program with Parameters (a Windows command line, split into arguments,
// never passed to a shell). WaitMode: 0 no wait; 1 up to ProcessTimeout; 2 up
// to ProcessTimeout, then terminated with exit code 50; 3 until the program is
// idle, up to ReadyTimeout. Environment goes to the child only. Returns the
// exit code at that moment; raises "Can not run '...' - ..." when it can not start.
int RunProgram(const QString& Program, const QString& Parameters, int WaitMode, bool Hidden,
               const QMap<QString, QString>& Environment = {});
// The same with the arguments already apart: each reaches the program as it stands.
int RunProgram(const QString& Program, const QStringList& Arguments, int WaitMode, bool Hidden,
               const QMap<QString, QString>& Environment = {});
// Opens the document with the desktop's opener. WaitMode 1 waits up to
// Milliseconds for the opener, 2 until it is idle; False on time-out.
bool OpenDocument(const QString& FileName, int WaitMode, int Milliseconds);
QString GetEnv(const QString& Name);
void SetEnv(const QString& Name, const QString& Value);
bool ShiftPressed();

// ---------------------------------------------------------------- messages

// The product's message box: caption ProductName, Flags plus MB_SETFOREGROUND;
// a Help button opening "Quorx.hlp" at HelpContext when it is not 0. The
// other top-level windows are disabled while it is up. Returns the ID* pressed.
int ShowMessageBox(const QString& Text, unsigned Flags, int HelpContext = 0);
// Fills %1, %2 ... of Format with Args, then ShowMessageBox without help.
int ShowMessageFmt(const QString& Format, const QStringList& Args, unsigned Flags);
// Ends any mouse capture, then shows Text with an exclamation icon and OK.
void ShowError(const QString& Text);

// ---------------------------------------------------------------- cursor

// Sets a cursor for as long as the last reference lives, then puts the previous one back.
class TCursorRecall {
public:
    explicit TCursorRecall(const QCursor& cursor);
    ~TCursorRecall();
    TCursorRecall(const TCursorRecall&) = delete;
    TCursorRecall& operator=(const TCursorRecall&) = delete;

private:
    bool FSet = false;
};

std::shared_ptr<TCursorRecall> ShowWaitCursor();

// ---------------------------------------------------------------- leaks

// Nothing for 0; otherwise raises EAssertionFailed "%d instances of %s were not freed".
void ReportLeak(int Count, const QString& ClassName, std::source_location where = std::source_location::current());
