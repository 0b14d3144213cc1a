#include "QVNVssUtils.h"

#include "SourceSafeTypeLib_TLB.h"
#include "uQVNUtils.h"

#include <QFontMetrics>

namespace {

const QChar Slash = QLatin1Char('/');
const QString DotDot = QStringLiteral("..");

std::string toStd(const QString& text) { return text.toStdString(); }

} // namespace

QString IncludeSlash(const QString& Path)
{
    return Path.isEmpty() || Path.endsWith(Slash) ? Path : Path + Slash;
}

QString SlashesFromBackslashes(const QString& Path)
{
    QString result = Path;
    return result.replace(QLatin1Char('\\'), Slash);
}

QString NormalizeDots(const QString& Path)
{
    QString result = Path;
    for (;;) {
        // The first "/.." that is a whole name, after the first character.
        int at = 0;
        do
            at = result.indexOf(QStringLiteral("/.."), at + 1);
        while (at > 0 && at + 3 < result.size() && result.at(at + 3) != Slash);
        if (at <= 0)
            return result;
        const int previous = result.lastIndexOf(Slash, at - 1);
        if (previous < 0)
            return result;
        result.remove(previous, at + 3 - previous);
    }
}

QString ParentWithSlash(const QString& Path) { return Path.left(Path.lastIndexOf(Slash) + 1); }

QString LastName(const QString& Path) { return Path.mid(Path.lastIndexOf(Slash) + 1); }

void SplitSpec(const QString& Path, QString& Parent, QString& Name)
{
    Parent = ParentOf(Path);
    Name = LastName(Path);
}

QString ParentOf(const QString& Path) { return Path.left(qMax(Path.lastIndexOf(Slash), 0)); }

QString RemoveTrailingSlash(const QString& Path)
{
    return Path.endsWith(Slash) ? Path.chopped(1) : Path;
}

QString RelativeSpec(const QString& From, const QString& To)
{
    // The project names below "$" of each parent; views, as every row of a
    // file list asks this.
    const auto projectNames = [](QStringView spec) {
        const QStringView parent = spec.left(qMax(spec.lastIndexOf(Slash), 0));
        return parent.mid(parent.indexOf(QLatin1Char('$')) + 1).tokenize(Slash, Qt::SkipEmptyParts);
    };
    const auto from = projectNames(From);
    const auto to = projectNames(To);
    auto fromName = from.begin();
    auto toName = to.begin();
    while (fromName != from.end() && toName != to.end() && QVNSameName(*fromName, *toName)) {
        ++fromName;
        ++toName;
    }
    QString result;
    result.reserve(To.size());
    for (; fromName != from.end(); ++fromName)
        result += QStringLiteral("../");
    for (; toName != to.end(); ++toName) {
        result += *toName;
        result += Slash;
    }
    result += QStringView(To).mid(To.lastIndexOf(Slash) + 1);
    return result;
}

QString ShortenSpec(const QString& Path, const QFontMetrics& Canvas, int Width)
{
    const QString name = LastName(Path);
    QString parent = ParentWithSlash(Path);
    // parent = ellipsis + rest; the ellipsis keeps a leading root "/".
    QString ellipsis;
    QString rest = parent;
    const QString dots = QStringLiteral(".../");
    while (!parent.isEmpty() && Canvas.horizontalAdvance(parent + name) > Width) {
        if (!rest.isEmpty()) {
            if (ellipsis.isEmpty())
                ellipsis = rest.startsWith(Slash) ? Slash + dots : dots;
            const int from = rest.startsWith(Slash) ? 1 : 0;
            rest = rest.mid(rest.indexOf(Slash, from) + 1);
        } else {
            ellipsis = ellipsis == Slash + dots ? dots : QString();
        }
        parent = ellipsis + rest;
    }
    return parent + name;
}

std::shared_ptr<IVSSItem> RequireVSSItem(const std::shared_ptr<IQVNItem>& Item, const QString& Path)
{
    auto vssItem = Item->GetVSSItem();
    if (!vssItem)
        throw EQVNException(Path + QStringLiteral(" is not in SourceSafe"));
    return vssItem;
}

std::shared_ptr<IVSSItem> GetProject(const std::shared_ptr<IVSSDatabase>& Database, const QString& Spec)
{
    try {
        std::shared_ptr<IVSSItem> item = Database->VSSItem(toStd(Spec), false);
        if (item && item->Type() == VSSITEM_PROJECT)
            return item;
    } catch (const VSSError&) {
        // Looked up without raising: no such project.
    }
    return nullptr;
}

std::shared_ptr<IVSSItem> ForceProject(const std::shared_ptr<IVSSDatabase>& Database, const QString& Spec)
{
    if (Spec.isEmpty())
        throw EQVNException(QStringLiteral("Can not create empty project"));
    const QString root = QStringLiteral("$/");
    QString spec = Spec.trimmed();
    if (spec != root)
        spec = RemoveTrailingSlash(spec);
    if (std::shared_ptr<IVSSItem> project = GetProject(Database, spec))
        return project;
    if (spec == root)
        throw EQVNException(QStringLiteral("Cannot create project - The database is offline"));
    const QString parentSpec = ParentWithSlash(spec);
    const std::shared_ptr<IVSSItem> parent = ForceProject(Database, parentSpec);
    if (!parent)
        throw EQVNException(QStringLiteral("Cannot create sub project ") + parentSpec);
    return parent->NewSubproject(toStd(LastName(spec)), std::string());
}

bool QVNCheckedIn(IVSSItem& VSSItem, int VersionBefore)
{
    return VSSItem.VersionNumber() != VersionBefore || VSSItem.IsCheckedOut() != VSSFILE_CHECKEDOUT_ME;
}

void RunSourceSafe(const std::shared_ptr<IQVNDatabase>& Database, const QString& SSExe, const QString& Parameters)
{
    int exitCode = 0;
    try {
        QString folder, iniName;
        SplitFileName(Database->GetIniPath(), folder, iniName);
        const QMap<QString, QString> environment{{QStringLiteral("SSUSER"), Database->GetUserName()},
                                                 {QStringLiteral("SSPWD"), Database->GetPassword()},
                                                 {QStringLiteral("SSDIR"), folder}};
        exitCode = RunProgram(SSExe, Parameters, rwWaitOrTerminate, true, environment);
    } catch (const std::exception& e) {
        throw EVCSCmdLineException(QString::fromStdString(e.what()), -1);
    }
    if (exitCode == 50)
        throw EVCSCmdLineException(QStringLiteral("Error while running '") + SSExe + QStringLiteral("' - (wrong password)"),
                                   exitCode);
    if (exitCode == 100)
        throw EVCSCmdLineException(QStringLiteral("Errors occoured while running '") + SSExe, exitCode);
}
