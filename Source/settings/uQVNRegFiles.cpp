// The classes over the add-in's ini files: folder and file mappings in
// "vss.qvn", a project's extra files, pending comments and the syntax table.
#include "uQVNRegistry.h"

#include "uQVNConsts.h"
#include "uQVNUtils.h"

namespace {

const QString DefaultSection = QStringLiteral("Default");
const QString CommentsFile = QStringLiteral("Todo.ini");
const QString SyntaxFile = QStringLiteral("Syntax.ini");
const QString TypesSection = QStringLiteral("types");
const QString LineBreakEscape = QStringLiteral("_%13_");

QString mappingFileOf(const QString& Folder)
{
    return QVNJoinPath(Folder, QVNConsts()->ProjectFileName);
}

QString nameOf(const QString& FileName)
{
    QString folder, name;
    SplitFileName(FileName, folder, name);
    return name;
}

QString dataFile(const QString& Folder, const QString& Name)
{
    return QVNJoinPath(Folder.isEmpty() ? AddInFolder() : Folder, Name);
}

// A SourceSafe path's section (up to and including its last "/") and key.
QPair<QString, QString> commentEntry(const QString& Spec)
{
    const qsizetype slash = Spec.lastIndexOf(QLatin1Char('/'));
    return {Spec.left(slash + 1), Spec.mid(slash + 1)};
}

} // namespace

// -------------------------------------------------------------- TRegDirMapping

TRegDirMapping::TRegDirMapping(const QString& Folder)
    : FIni(mappingFileOf(Folder))
{
}

TRegDirMapping::~TRegDirMapping() = default;

bool TRegDirMapping::HasMapping() const { return !GetDatabase().isEmpty(); }
QString TRegDirMapping::GetDatabase() const { return FIni.ReadString(DefaultSection, QVNConsts()->MapDatabaseValue); }
QString TRegDirMapping::GetProject() const { return FIni.ReadString(DefaultSection, QVNConsts()->MapPathValue); }
void TRegDirMapping::SetDatabase(const QString& IniPath) { FIni.WriteString(DefaultSection, QVNConsts()->MapDatabaseValue, IniPath); }
void TRegDirMapping::SetProject(const QString& Project) { FIni.WriteString(DefaultSection, QVNConsts()->MapPathValue, Project); }

// ------------------------------------------------------------- TRegFileMapping

TRegFileMapping::TRegFileMapping(const QString& FileName)
    : FIni(mappingFileOf(QVNFolderOf(FileName)))
    , FName(nameOf(FileName))
    , FSection(FIni.SectionExists(FName) ? FName : QStringLiteral("default"))
{
}

TRegFileMapping::~TRegFileMapping() = default;

bool TRegFileMapping::HasMapping() const { return !GetDatabase().isEmpty(); }
QString TRegFileMapping::GetDatabase() const { return FIni.ReadString(FSection, QVNConsts()->MapDatabaseValue); }

QString TRegFileMapping::GetSpec() const
{
    const QString project = FIni.ReadString(FSection, QVNConsts()->MapPathValue);
    if (project.isEmpty())
        return QString();
    // The root project "$/" already ends with the separator.
    return project.endsWith(QLatin1Char('/')) ? project + FName : project + QLatin1Char('/') + FName;
}

// ----------------------------------------------------------------- TRegProject

namespace {
const QString& checkedProjectFile(const QString& ProjectFile)
{
    if (ProjectFile.isEmpty())
        throw EQVNException(QStringLiteral("No project file name was given"));
    return ProjectFile;
}
} // namespace

TRegProject::TRegProject(const QString& ProjectFile)
    : FIni(mappingFileOf(QVNFolderOf(checkedProjectFile(ProjectFile))))
    , FSection(nameOf(ProjectFile) + QStringLiteral("-Files"))
{
}

TRegProject::~TRegProject() = default;

QStringList TRegProject::GetExtraFiles() const { return FIni.ReadSection(FSection); }
void TRegProject::AddExtraFile(const QString& Name) { FIni.WriteString(FSection, Name, QStringLiteral("1")); }

// --------------------------------------------------------- TPersistentComments

TPersistentComments::TPersistentComments(const QString& Folder)
    : FIni(dataFile(Folder, CommentsFile))
{
}

TPersistentComments::~TPersistentComments() = default;

QString TPersistentComments::Escape(const QString& Text)
{
    // Edit controls give CRLF; a lone CR or LF is a line break as well.
    QString escaped = Text;
    escaped.replace(QLatin1String("\r\n"), LineBreakEscape);
    escaped.replace(QLatin1Char('\n'), LineBreakEscape);
    escaped.replace(QLatin1Char('\r'), LineBreakEscape);
    return escaped;
}

QString TPersistentComments::Unescape(const QString& Stored)
{
    QString text = Stored;
    return text.replace(LineBreakEscape, QLatin1String("\r\n"));
}

QString TPersistentComments::GetComment(const QString& Spec) const
{
    const auto [section, key] = commentEntry(Spec);
    return key.isEmpty() ? QString() : Unescape(FIni.ReadString(section, key));
}

void TPersistentComments::SetComment(const QString& Spec, const QString& Text)
{
    if (Text.isEmpty()) {
        RemoveComment(Spec);
        return;
    }
    const auto [section, key] = commentEntry(Spec);
    if (!key.isEmpty())
        FIni.WriteString(section, key, Escape(Text));
}

void TPersistentComments::RemoveComment(const QString& Spec)
{
    const auto [section, key] = commentEntry(Spec);
    FIni.DeleteKey(section, key);
    if (FIni.SectionExists(section) && FIni.ReadSection(section).isEmpty())
        FIni.EraseSection(section);
}

QStringList TPersistentComments::GetSpecs() const
{
    QStringList specs;
    for (const QString& section : FIni.ReadSections())
        for (const QString& key : FIni.ReadSection(section))
            specs.append(section + key);
    return specs;
}

// ---------------------------------------------------------- TRegSyntaxSettings

TRegSyntaxSettings::TRegSyntaxSettings(const QString& FileName, const QString& Folder)
    : FIni(dataFile(Folder, SyntaxFile))
{
    const QString name = nameOf(FileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        FLanguage = FIni.ReadString(TypesSection, name.mid(dot));
}

TRegSyntaxSettings::~TRegSyntaxSettings() = default;

int TRegSyntaxSettings::GetComments() const
{
    return Supported() ? FIni.ReadInteger(FLanguage, QStringLiteral("Comments"), 0) : 0;
}

bool TRegSyntaxSettings::GetEnableDirective() const
{
    return Supported() && FIni.ReadBool(FLanguage, QStringLiteral("EnableDirective"), false);
}

int TRegSyntaxSettings::GetStringDelim() const
{
    return Supported() ? FIni.ReadInteger(FLanguage, QStringLiteral("StringDelim"), 0) : 0;
}

QStringList TRegSyntaxSettings::GetKeywords() const
{
    return Supported() ? FIni.ReadSection(FLanguage + QStringLiteral("Words")) : QStringList();
}
