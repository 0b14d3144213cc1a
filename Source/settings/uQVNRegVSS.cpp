// TRegVSS: SourceSafe's database list, current database, program folder and
// the files found through its srcsafe.ini files.
#include "uQVNRegistry.h"

#include "win/Files.h"
#include "vcl/Prompts.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>


namespace {

const QString IniFileName = QStringLiteral("SrcSafe.ini");
const QString ServerLibraryName = QStringLiteral("SSSCC.DLL");
const QString SSExeName = QStringLiteral("SS.EXE");
const QString AdminExeName = QStringLiteral("Win32/ssadmin.exe");
const QString IncludeDirective = QStringLiteral("#INCLUDE");
const QString KeywordMasksKey = QStringLiteral("KEYWORD_MASKS");
const QString MergeBackupExtensionKey = QStringLiteral("Merge_Backup_Extension");

// srcsafe.ini files are small; a bigger file is not one and reads as empty.
constexpr qint64 MaxIniSize = 4 * 1024 * 1024;

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.read(MaxIniSize + 1);
    if (data.size() > MaxIniSize)
        return {};
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// The ini named by an "#INCLUDE" line; a relative name is taken from the including file's folder.
std::optional<QString> includedIni(const QString& line, const QString& includingIni)
{
    if (!line.startsWith(IncludeDirective, Qt::CaseInsensitive))
        return std::nullopt;
    const QString name = line.mid(IncludeDirective.size()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name.startsWith(QLatin1Char('/')) ? name : QVNJoinPath(QVNFolderOf(includingIni), name);
}

// The value of the first "Key = Value" line defining Key, reading an
// "#INCLUDE"d file where its line stands, as SourceSafe reads its ini.
std::optional<QString> iniValue(const QString& path, const QString& key, QSet<QString>& visited)
{
    const QString identity = QVNPathKey(QFileInfo(path).absoluteFilePath());
    if (visited.contains(identity))
        return std::nullopt;
    visited.insert(identity);
    for (const QString& line : readLines(path)) {
        if (const auto included = includedIni(line, path)) {
            if (auto value = iniValue(*included, key, visited))
                return value;
            continue;
        }
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.startsWith(QLatin1Char(';')) && !line.startsWith(QLatin1Char('[')) &&
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

QString adminExeBeside(const QString& iniPath)
{
    return QVNJoinPath(QVNFolderOf(iniPath), AdminExeName);
}

} // namespace

const QString TRegVSS::PermissionMessage = QStringLiteral(
    "You do not have enough permissions to write to the registry\rPlease read the Readme.txt file for additional info!");

TRegVSS::TRegVSS()
    : TReg(win::RootKey::LocalMachine, QVNConsts()->VSSRegistryKey)
{
}

TQVNRegistry TRegVSS::Databases() const
{
    TQVNRegistry databases(QVNConsts()->VSSDatabasesKey);
    databases.SetRoot(QVNConsts()->GetVSSVersion() == 5 ? win::RootKey::LocalMachine : win::RootKey::CurrentUser);
    return databases;
}

template <class Write>
void TRegVSS::WriteVSS(TWriteFailure OnFailure, Write&& write)
{
    try {
        write();
    } catch (...) {
        if (OnFailure == TWriteFailure::Raise)
            throw;
        ShowMessageBox(PermissionMessage, vcl::MB_OK | vcl::MB_ICONERROR);
    }
}

QStringList TRegVSS::GetDatabaseNames() const
{
    return Databases().GetValueNames();
}

int TRegVSS::DatabaseCount() const
{
    return static_cast<int>(GetDatabaseNames().size());
}

QString TRegVSS::GetDatabaseIniPath(const QString& Name) const
{
    const QString folder = Databases().ReadString(Name);
    return folder.isEmpty() ? IniFileName : QVNJoinPath(folder, IniFileName);
}

QString TRegVSS::GetDatabaseName(const QString& IniPath) const
{
    for (const QString& name : GetDatabaseNames())
        if (QVNPathKey(GetDatabaseIniPath(name)) == QVNPathKey(IniPath))
            return name;
    return QString();
}

void TRegVSS::AddDatabase(const QString& Name, const QString& IniPath)
{
    WriteVSS(TWriteFailure::ShowMessage, [&] { Databases().WriteString(Name, QVNFolderOf(IniPath)); });
}

QString TRegVSS::GetCurrentDatabaseName() const
{
    const QStringList names = GetDatabaseNames();
    if (names.isEmpty())
        return QString();
    QString folder = Registry().ReadString(QVNConsts()->APICurrentDatabaseValue);
    if (folder.isEmpty())
        folder = Registry().ReadString(QVNConsts()->CurrentDatabaseValue);
    if (!folder.isEmpty()) {
        const QString current = GetDatabaseName(QVNJoinPath(folder, IniFileName));
        if (!current.isEmpty())
            return current;
    }
    return names.first();
}

void TRegVSS::SetCurrentDatabase(const QString& IniPath, TWriteFailure OnFailure)
{
    WriteVSS(OnFailure, [&] { Registry().WriteString(QVNConsts()->APICurrentDatabaseValue, QVNFolderOf(IniPath)); });
}

QString TRegVSS::GetProgramFolder()
{
    const QString server = Registry().ReadString(QVNConsts()->SCCServerPathValue);
    if (!server.isEmpty() && win::fileExists(server))
        return QVNFolderOf(server);
    // The class registration of the database object names SSAPI.DLL.
    TQVNRegistry registration(QString::fromStdString(CoVSSDatabase::RegistrationKey()));
    registration.SetRoot(win::RootKey::ClassesRoot);
    const QString library = registration.ReadString(QString());
    if (library.isEmpty())
        return QString();
    const QString folder = QVNFolderOf(library);
    SetProgramFolder(folder);
    return folder;
}

void TRegVSS::SetProgramFolder(const QString& Folder)
{
    WriteVSS(TWriteFailure::ShowMessage,
             [&] { Registry().WriteString(QVNConsts()->SCCServerPathValue, QVNJoinPath(Folder, ServerLibraryName)); });
}

QString TRegVSS::GetSSExe()
{
    return QVNJoinPath(GetProgramFolder(), SSExeName);
}

QString TRegVSS::GetAdminExe(const QString& IniPath) const
{
    const QString beside = adminExeBeside(IniPath);
    if (win::fileExists(beside))
        return beside;
    for (const QString& line : readLines(IniPath)) {
        const auto included = includedIni(line, IniPath);
        if (included && win::fileExists(adminExeBeside(*included)))
            return adminExeBeside(*included);
    }
    return QString();
}

QString TRegVSS::GetMergeBackupExtension(const QString& IniPath) const
{
    QSet<QString> visited;
    const QString value = iniValue(IniPath, MergeBackupExtensionKey, visited).value_or(QString());
    if (value.isEmpty() || value.startsWith(QLatin1Char('.')))
        return value;
    return QLatin1Char('.') + value;
}

bool TRegVSS::KeywordMasksContain(const QString& IniPath, const QString& Mask) const
{
    const QString mask = QVNFoldCase(Mask);
    QStringList pending{IniPath};
    QSet<QString> visited; // an "#INCLUDE" loop reads each file once
    while (!pending.isEmpty()) {
        const QString path = pending.takeLast();
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        const QString identity = QVNPathKey(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
        if (visited.contains(identity))
            continue;
        visited.insert(identity);
        for (const QString& line : readLines(path)) {
            if (line.startsWith(KeywordMasksKey, Qt::CaseInsensitive) && QVNFoldCase(line).contains(mask))
                return true;
            if (const auto included = includedIni(line, path))
                pending.append(*included);
        }
    }
    return false;
}
