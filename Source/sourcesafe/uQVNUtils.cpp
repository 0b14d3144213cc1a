#include "uQVNUtils.h"

#include "vcl/FileMasks.h"
#include "win/Files.h"
#include "win/Process.h"
#include "win/System.h"
#include "uQVNConsts.h"
#include "uQVNRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

// ---------------------------------------------------------------- exceptions

EQVNException::EQVNException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString EQVNException::Message() const { return QString::fromStdString(what()); }

EVCSCmdLineException::EVCSCmdLineException(const QString& message, int exitCode)
    : EQVNException(message)
    , ExitCode(exitCode)
{
}

EAbort::EAbort()
    : vcl::SilentAbort("Operation aborted")
{
}

QString EAbort::Message() const { return QString::fromStdString(what()); }

// The source file's own name: the build machine's folders mean nothing to the user.
EAssertionFailed::EAssertionFailed(const QString& message, std::source_location where)
    : std::logic_error(QStringLiteral("%1 (%2, line %3)")
                           .arg(message, QFileInfo(QString::fromUtf8(where.file_name())).fileName())
                           .arg(where.line())
                           .toStdString())
{
}

QString EAssertionFailed::Message() const { return QString::fromStdString(what()); }

// ---------------------------------------------------------------- local paths

namespace {

const QChar Slash = QLatin1Char('/');

QStringList namesOf(const QString& path)
{
    return QDir::cleanPath(path).split(Slash, Qt::SkipEmptyParts);
}

} // namespace

QString QVNFoldCase(const QString& Name) { return vcl::foldAsciiCase(Name); }

bool QVNSameName(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (vcl::foldAsciiLetter(A[i]) != vcl::foldAsciiLetter(B[i]))
            return false;
    return true;
}

QString QVNPathKey(const QString& Path) { return QVNFoldCase(QDir::cleanPath(Path)); }

void SplitFileName(const QString& FileName, QString& Folder, QString& Name)
{
    const int at = FileName.lastIndexOf(Slash);
    Name = FileName.mid(at + 1);
    Folder = at == 0 ? QString(Slash) : FileName.left(qMax(at, 0));
}

void SplitFileNameRaw(const QString& FileName, QString& Folder, QString& Name)
{
    const int at = FileName.lastIndexOf(Slash);
    Folder = FileName.left(at + 1);
    Name = FileName.mid(at + 1);
}

QString QVNFolderOf(const QString& Path)
{
    QString folder, name;
    SplitFileName(Path, folder, name);
    return folder;
}

QString QVNJoinPath(const QString& Folder, const QString& Name)
{
    if (Folder.isEmpty())
        return Name;
    return Folder.endsWith(Slash) ? Folder + Name : Folder + Slash + Name;
}

bool IsInFolder(const QString& FileName, const QString& Folder)
{
    if (QDir::isAbsolutePath(FileName) != QDir::isAbsolutePath(Folder))
        return false;
    const QStringList folder = namesOf(Folder);
    const QStringList file = namesOf(FileName);
    int common = 0;
    while (common < folder.size() && common < file.size() &&
           QVNSameName(folder[common], file[common]))
        ++common;
    // Any name of Folder left over would need "..".
    return common == folder.size() && !file.mid(common).contains(QStringLiteral(".."));
}

bool ForceFolder(const QString& Folder, bool& CreateAll, bool& Remembered)
{
    if (Folder.isEmpty())
        return false;
    QString folder = Folder;
    if (folder.endsWith(Slash))
        folder.chop(1);
    if (folder.isEmpty() || win::folderExists(folder))
        return true;   // the root, or already there
    QString parent, name;
    SplitFileName(folder, parent, name);
    if (!ForceFolder(parent, CreateAll, Remembered))
        return false;
    if (!Remembered) {
        using namespace vcl;
        switch (prompts().messageDialog(QStringLiteral("Folder ") + folder + QStringLiteral(" not found, create?"),
                                        mtConfirmation, {mbYes, mbNo, mbCancel, mbNoToAll, mbYesToAll})) {
        case mrYes:
            break;
        case mrYesToAll:
            Remembered = true;
            CreateAll = true;
            break;
        case mrNoToAll:
            Remembered = true;
            CreateAll = false;
            return false;
        default:
            return false;
        }
    } else if (!CreateAll) {
        return false;
    }
    return QDir().mkdir(folder);
}

QString TempFileName(const QString& FileName)
{
    const QString folder = win::tempFolder() + Slash;
    const QString name = QFileInfo(FileName).fileName();
    QString result = folder + name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    while (QFileInfo::exists(result)) {
        const int number = int(QRandomGenerator::global()->bounded(quint32(QVNConsts()->TempNameRange)));
        result = folder + base + QLatin1Char('-') + QString::number(number) + extension;
    }
    return result;
}

qint64 FileSize(const QString& FileName) { return win::fileSize(FileName); }

bool IsWriteable(const QString& FileName) { return win::isWriteable(FileName); }

bool IsReadOnly(const QString& FileName) { return win::isReadOnly(FileName); }

void MakeWriteable(const QString& FileName)
{
    if (win::fileExists(FileName))
        win::setReadOnly(FileName, false);
}

bool IsBinaryForm(const QString& FileName)
{
    QFile file(FileName);
    char first = 0;
    return file.open(QIODevice::ReadOnly) && file.getChar(&first) && static_cast<unsigned char>(first) == 0xFF;
}

QString GetFileVersion(const QString& FileName) { return win::fileVersion(FileName); }

namespace {

// A value of the add-in root settings; empty when unset or unreadable.
QString addInSetting(QString (TRegQVN::*read)() const)
{
    try {
        return (*QVNRegFactory->CreateRegQVN().*read)();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString GetAddInVersion()
{
    const QString library = addInSetting(&TRegQVN::GetDllName);
    return library.isEmpty() ? QString() : GetFileVersion(library);
}

QString AddInFolder()
{
    const QString folder = addInSetting(&TRegQVN::GetPath);
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quorvane");
}

QAction* FindMenuItem(const QString& Name, QMenu* Menu)
{
    if (!Menu)
        return nullptr;
    for (QAction* action : Menu->actions()) {
        const QString name = action->menu() && action->objectName().isEmpty() ? action->menu()->objectName()
                                                                              : action->objectName();
        if (QVNSameName(name, Name))
            return action;
    }
    return nullptr;
}

// ---------------------------------------------------------------- processes

namespace {

win::WaitMode waitModeOf(int mode)
{
    switch (mode) {
    case rwWait: return win::WaitMode::Wait;
    case rwWaitOrTerminate: return win::WaitMode::WaitOrTerminate;
    case rwWaitIdle: return win::WaitMode::WaitIdle;
    default: return win::WaitMode::NoWait;
    }
}

} // namespace

int RunProgram(const QString& Program, const QString& Parameters, int WaitMode, bool Hidden,
               const QMap<QString, QString>& Environment)
{
    return RunProgram(Program, win::splitCommandLine(Parameters), WaitMode, Hidden, Environment);
}

int RunProgram(const QString& Program, const QStringList& Arguments, int WaitMode, bool Hidden,
               const QMap<QString, QString>& Environment)
{
    win::ProcessRequest request;
    request.program = Program;
    request.arguments = Arguments;
    request.environment = Environment;
    request.hidden = Hidden;
    const win::ProcessTimeouts timeouts{QVNConsts()->ProcessTimeout, QVNConsts()->ReadyTimeout};
    try {
        return win::runProcess(request, waitModeOf(WaitMode), timeouts);
    } catch (const win::ProcessError& e) {
        throw EQVNException(QStringLiteral("Can not run '") + Program + QStringLiteral("' - ") +
                            QString::fromStdString(e.what()));
    }
}

bool OpenDocument(const QString& FileName, int WaitMode, int Milliseconds)
{
    const win::WaitMode mode = WaitMode == 1 ? win::WaitMode::Wait
                             : WaitMode == 2 ? win::WaitMode::WaitIdle
                                             : win::WaitMode::NoWait;
    win::ProcessResult opened;
    try {
        opened = win::shellOpen(FileName, mode, win::ProcessTimeouts{Milliseconds, Milliseconds});
    } catch (const win::ProcessError& e) {
        throw EQVNException(QStringLiteral("Can not open ") + FileName + QStringLiteral(" - ") +
                            QString::fromStdString(e.what()));
    }
    if (opened.end == win::WaitEnd::TimedOut)
        return false;
    // The opener finished and said it could not open the file.
    if (opened.end == win::WaitEnd::Exited && opened.exitCode != 0)
        throw EQVNException(QStringLiteral("Can not open ") + FileName +
                            QStringLiteral(" - the opener failed with exit code %1").arg(opened.exitCode));
    return true;
}

QString GetEnv(const QString& Name) { return win::getEnv(Name); }

void SetEnv(const QString& Name, const QString& Value) { win::setEnv(Name, Value); }

bool ShiftPressed() { return win::shiftPressed(); }

// ---------------------------------------------------------------- messages

namespace {

void openHelp(int helpContext)
{
    const QString helpFile = AddInFolder() + QStringLiteral("/Quorx.hlp");
    try {
        RunProgram(QStringLiteral("WinHlp32"),
                   QLatin1Char('"') + helpFile + QStringLiteral("\" ") + QString::number(helpContext), rwNoWait,
                   false);
    } catch (const EQVNException& e) {
        // Called from inside the box: tell the user here, nothing may escape into the dialog's loop.
        vcl::prompts().messageBox(e.Message(), QVNConsts()->ProductName, MB_OK | MB_ICONERROR);
    }
}

// Disables the visible top-level windows other than the active one and its
// owners for the life of the object; then enables them again and reactivates the active one.
class OtherWindowsDisabled {
public:
    OtherWindowsDisabled()
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        m_active = QApplication::activeWindow();
        // Qt disables a window's child windows with it: the active window's
        // owners stay enabled (the modal box blocks them anyway).
        QSet<QWidget*> owners;
        for (QWidget* w = m_active; w; w = w->parentWidget())
            owners.insert(w->window());
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!owners.contains(window) && window->isVisible() && window->isEnabled()) {
                window->setEnabled(false);
                m_disabled << window;
            }
    }
    ~OtherWindowsDisabled()
    {
        for (const QPointer<QWidget>& window : m_disabled)
            if (window)
                window->setEnabled(true);
        if (m_active) {
            m_active->activateWindow();
            m_active->raise();
        }
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    QPointer<QWidget> m_active;
    QList<QPointer<QWidget>> m_disabled;
};

} // namespace

int ShowMessageBox(const QString& Text, unsigned Flags, int HelpContext)
{
    unsigned flags = Flags | MB_SETFOREGROUND;
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        flags |= MB_RTLREADING;
    vcl::HelpCallback onHelp;
    if (HelpContext != 0) {
        flags |= MB_HELP;
        onHelp = openHelp;
    }
    OtherWindowsDisabled disabled;
    return vcl::prompts().messageBox(Text, QVNConsts()->ProductName, flags, HelpContext, onHelp);
}

int ShowMessageFmt(const QString& Format, const QStringList& Args, unsigned Flags)
{
    // One pass, so an argument holding "%2" stays as it is.
    QString text;
    for (int i = 0; i < Format.size(); ++i) {
        int end = i + 1;
        while (Format.at(i) == QLatin1Char('%') && end < Format.size() && Format.at(end).isDigit())
            ++end;
        const int number = end > i + 1 ? Format.mid(i + 1, end - i - 1).toInt() : 0;
        if (number >= 1 && number <= Args.size()) {
            text += Args.at(number - 1);
            i = end - 1;
        } else {
            text += Format.at(i);
        }
    }
    return ShowMessageBox(text, Flags);
}

void ShowError(const QString& Text)
{
    win::releaseMouseCapture();
    ShowMessageBox(Text, MB_ICONEXCLAMATION | MB_OK);
}

// ---------------------------------------------------------------- cursor

TCursorRecall::TCursorRecall(const QCursor& cursor)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(cursor);
        FSet = true;
    }
}

TCursorRecall::~TCursorRecall()
{
    if (FSet && QCoreApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

std::shared_ptr<TCursorRecall> ShowWaitCursor() { return std::make_shared<TCursorRecall>(QCursor(Qt::WaitCursor)); }

// ---------------------------------------------------------------- leaks

void ReportLeak(int Count, const QString& ClassName, std::source_location where)
{
    if (Count == 0)
        return;
    throw EAssertionFailed(QString::asprintf("%d instances of %s were not freed", Count, qPrintable(ClassName)),
                           where);
}
