#include "ProjectFiles.h"

#include "LineBreaks.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace host {

namespace {

// Where the uses clause's list starts (after "uses") and where its ";" is,
// skipping comments and strings; -1 when there is none.
struct UsesClause {
    qsizetype listStart = -1;
    qsizetype end = -1;
};

// Skips a comment or string at pos; returns the position after it, or pos.
qsizetype skipNonCode(const QString& s, qsizetype pos)
{
    if (s[pos] == QLatin1Char('{')) {
        const qsizetype close = s.indexOf(QLatin1Char('}'), pos);
        return close < 0 ? s.size() : close + 1;
    }
    if (s.mid(pos, 2) == QLatin1String("(*")) {
        const qsizetype close = s.indexOf(QLatin1String("*)"), pos + 2);
        return close < 0 ? s.size() : close + 2;
    }
    if (s.mid(pos, 2) == QLatin1String("//")) {
        const qsizetype close = s.indexOf(QLatin1Char('\n'), pos);
        return close < 0 ? s.size() : close;
    }
    if (s[pos] == QLatin1Char('\'')) {
        const qsizetype close = s.indexOf(QLatin1Char('\''), pos + 1);
        return close < 0 ? s.size() : close + 1;
    }
    return pos;
}

UsesClause findUses(const QString& s)
{
    UsesClause clause;
    static const QRegularExpression usesWord(QStringLiteral("\\buses\\b"), QRegularExpression::CaseInsensitiveOption);
    qsizetype pos = 0;
    while (pos < s.size()) {
        const qsizetype skipped = skipNonCode(s, pos);
        if (skipped != pos) {
            pos = skipped;
            continue;
        }
        if (clause.listStart < 0) {
            const QRegularExpressionMatch m = usesWord.match(s, pos, QRegularExpression::NormalMatch,
                                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                clause.listStart = m.capturedEnd();
                pos = clause.listStart;
                continue;
            }
            if (s.mid(pos, 5).compare(QLatin1String("begin"), Qt::CaseInsensitive) == 0)
                return {};
        } else if (s[pos] == QLatin1Char(';')) {
            clause.end = pos;
            return clause;
        }
        ++pos;
    }
    return {};
}

struct Entry {
    qsizetype start; // of the entry's text (after the comma and blanks)
    qsizetype end;   // the comma or ";" after it
    ProjectUnit unit;
    bool hasPath;
};

QList<Entry> usesEntries(const QString& s, const UsesClause& clause)
{
    QList<Entry> entries;
    static const QRegularExpression entryPattern(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_.]*)\\s*(?:in\\s*'([^']*)')?\\s*(?:\\{\\s*([^}]*?)\\s*\\})?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype start = clause.listStart;
    qsizetype pos = start;
    while (pos <= clause.end) {
        if (pos < clause.end) {
            const qsizetype skipped = skipNonCode(s, pos);
            if (skipped != pos) {
                pos = skipped;
                continue;
            }
        }
        if (pos == clause.end || s[pos] == QLatin1Char(',')) {
            // Blanks and comments before the unit's name are not part of it.
            qsizetype lead = start;
            while (lead < pos) {
                if (s[lead].isSpace()) {
                    ++lead;
                    continue;
                }
                const qsizetype skipped = skipNonCode(s, lead);
                if (skipped == lead || s[lead] == QLatin1Char('\''))
                    break;
                lead = skipped;
            }
            const QRegularExpressionMatch m = entryPattern.match(s.mid(lead, pos - lead));
            Entry entry{lead, pos, {}, false};
            if (m.hasMatch()) {
                entry.unit = {m.captured(1), m.captured(2), m.captured(3)};
                entry.hasPath = m.capturedLength(2) > 0;
            }
            entries.append(entry);
            start = pos + 1;
        }
        ++pos;
    }
    return entries;
}

QString unitText(const ProjectUnit& unit)
{
    QString text = unit.name + QStringLiteral(" in '") + unit.path + QLatin1Char('\'');
    if (!unit.formName.isEmpty())
        text += QStringLiteral(" {") + unit.formName + QLatin1Char('}');
    return text;
}

} // namespace

QList<ProjectUnit> parseDelphiProject(const QString& source)
{
    QList<ProjectUnit> units;
    const UsesClause clause = findUses(source);
    if (clause.listStart < 0)
        return units;
    for (const Entry& entry : usesEntries(source, clause))
        if (entry.hasPath)
            units.append(entry.unit);
    return units;
}

QString delphiProjectName(const QString& source)
{
    static const QRegularExpression header(QStringLiteral("^\\s*(?:program|library)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return header.match(source).captured(1);
}

QString addDelphiUnit(const QString& source, const ProjectUnit& unit)
{
    const QString nl = lineBreakOf(source, QStringLiteral("\r\n"));
    const UsesClause clause = findUses(source);
    if (clause.listStart < 0) {
        // No uses clause: one goes after the program line.
        const qsizetype programEnd = source.indexOf(QLatin1Char(';'));
        if (programEnd < 0)
            return source;
        QString result = source;
        result.insert(programEnd + 1, nl + nl + QStringLiteral("uses") + nl + QStringLiteral("  ") + unitText(unit) +
                                          QLatin1Char(';'));
        return result;
    }
    const QList<Entry> entries = usesEntries(source, clause);
    for (const Entry& entry : entries)
        if (entry.unit.name.compare(unit.name, Qt::CaseInsensitive) == 0)
            return source;
    QString result = source;
    const bool empty = entries.size() == 1 && entries[0].unit.name.isEmpty();
    result.insert(clause.end, (empty ? nl : QStringLiteral(",") + nl) + QStringLiteral("  ") + unitText(unit));
    return result;
}

QString removeDelphiUnit(const QString& source, const QString& nameOrPath)
{
    const UsesClause clause = findUses(source);
    if (clause.listStart < 0)
        return source;
    const QList<Entry> entries = usesEntries(source, clause);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.unit.name.compare(nameOrPath, Qt::CaseInsensitive) != 0 &&
            (!entry.hasPath || entry.unit.path.compare(nameOrPath, Qt::CaseInsensitive) != 0))
            continue;
        QString result = source;
        if (i > 0) // drop from the comma before it, so the list stays well-formed
            result.remove(entries[i - 1].end, entry.end - entries[i - 1].end);
        else if (entries.size() > 1)
            result.remove(entry.start, entries[1].start - entry.start);
        else
            result.remove(clause.listStart - 4, clause.end + 1 - (clause.listStart - 4)); // the whole "uses ...;"
        return result;
    }
    return source;
}

QString renameDelphiProject(const QString& source, const QString& newName)
{
    static const QRegularExpression header(QStringLiteral("^(\\s*(?:program|library)\\s+)([A-Za-z_][A-Za-z0-9_]*)"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = header.match(source);
    if (!m.hasMatch())
        return source;
    QString result = source;
    result.replace(m.capturedStart(2), m.capturedLength(2), newName);
    return result;
}

QString newDelphiProject(const QString& name, const QList<ProjectUnit>& units)
{
    QStringList lines{QStringLiteral("program %1;").arg(name), QString(), QStringLiteral("uses")};
    QStringList entries{QStringLiteral("  Forms")};
    for (const ProjectUnit& unit : units)
        entries.append(QStringLiteral("  ") + unitText(unit));
    lines.append(entries.join(QStringLiteral(",\r\n")) + QLatin1Char(';'));
    lines << QString() << QStringLiteral("{$R *.RES}") << QString() << QStringLiteral("begin")
          << QStringLiteral("  Application.Initialize;");
    for (const ProjectUnit& unit : units)
        if (!unit.formName.isEmpty())
            lines.append(QStringLiteral("  Application.CreateForm(T%1, %1);").arg(unit.formName));
    lines << QStringLiteral("  Application.Run;") << QStringLiteral("end.") << QString();
    return lines.join(QStringLiteral("\r\n"));
}

namespace {

const QRegularExpression& objFilesPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(<OBJFILES\\s+value=\")([^\"]*)(\")"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString objOf(const QString& source)
{
    const QFileInfo info(source);
    const QString folder = info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/');
    return folder + info.completeBaseName() + QStringLiteral(".obj");
}

} // namespace

QStringList parseBuilderProject(const QString& text)
{
    QStringList sources;
    const QRegularExpressionMatch m = objFilesPattern().match(text);
    for (const QString& obj : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QFileInfo info(obj);
        const QString folder = info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/');
        sources.append(folder + info.completeBaseName() + QStringLiteral(".cpp"));
    }
    return sources;
}

QString setBuilderProjectFiles(const QString& text, const QStringList& sources)
{
    QStringList objs;
    for (const QString& source : sources)
        objs.append(objOf(source));
    QString result = text;
    const QRegularExpressionMatch m = objFilesPattern().match(text);
    if (m.hasMatch())
        result.replace(m.capturedStart(2), m.capturedLength(2), objs.join(QLatin1Char(' ')));
    return result;
}

QString newBuilderProject(const QString& name, const QStringList& sources)
{
    const QString text = QStringLiteral(
        "<?xml version='1.0' encoding='utf-8' ?>\r\n<!-- C++Builder XML Project -->\r\n<PROJECT>\r\n"
        "  <MACROS>\r\n    <VERSION value=\"BCB.05.03\"/>\r\n    <PROJECT value=\"%1.exe\"/>\r\n"
        "    <OBJFILES value=\"\"/>\r\n  </MACROS>\r\n</PROJECT>\r\n").arg(name);
    return setBuilderProjectFiles(text, sources);
}

QStringList parseProjectGroup(const QString& text)
{
    QStringList projects;
    static const QRegularExpression rule(QStringLiteral("^[^#!\\s][^:=]*:\\s*(\\S+\\.(?:dpr|bpr|dpk|bpk))\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    auto it = rule.globalMatch(text);
    while (it.hasNext())
        projects.append(it.next().captured(1));
    return projects;
}

QString newProjectGroup(const QStringList& projects)
{
    const QString line = QStringLiteral("#") + QString(78, QLatin1Char('-'));
    QStringList targets;
    QStringList rules;
    for (const QString& project : projects) {
        const QString target = QFileInfo(project).completeBaseName() + QStringLiteral(".exe");
        targets.append(target);
        rules << QString() << target + QStringLiteral(": ") + project
              << (project.endsWith(QLatin1String(".bpr"), Qt::CaseInsensitive) ? QStringLiteral("  $(MAKE)")
                                                                                 : QStringLiteral("  $(DCC)"));
    }
    QStringList lines{line, QStringLiteral("VERSION = BWS.01"), line,
                      QStringLiteral("PROJECTS = ") + targets.join(QLatin1Char(' ')), line,
                      QStringLiteral("default: $(PROJECTS)"), line};
    lines.append(rules);
    lines.append(QString());
    return lines.join(QStringLiteral("\r\n"));
}

QString firstFreeFileName(const QString& folder, const QString& stem, const QString& extension,
                          const std::function<bool(const QString& fileName)>& taken)
{
    for (int n = 1;; ++n) {
        const QString fileName = QStringLiteral("%1/%2%3%4").arg(folder, stem).arg(n).arg(extension);
        if (!taken(fileName))
            return fileName;
    }
}

QString newPascalUnit(const QString& name)
{
    return QStringLiteral("unit %1;\n\ninterface\n\nimplementation\n\nend.\n").arg(name);
}

QString newBuilderUnit(const QString& name)
{
    return QStringLiteral("//---------------------------------------------------------------------------\n"
                          "#pragma hdrstop\n\n#include \"%1.h\"\n").arg(name);
}

QString newBuilderProgram()
{
    return QStringLiteral("#include <vcl.h>\r\n#pragma hdrstop\r\n\r\nWINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)\r\n{\r\n"
                          "    Application->Initialize();\r\n    Application->Run();\r\n    return 0;\r\n}\r\n");
}

QString renamePascalUnit(const QString& source, const QString& newName)
{
    static const QRegularExpression header(QStringLiteral("^(\\s*unit\\s+)[A-Za-z_][A-Za-z0-9_]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = header.match(source);
    if (!m.hasMatch())
        return source;
    return QString(source).replace(m.capturedEnd(1), m.capturedLength() - m.capturedLength(1), newName);
}

QString renamedModuleFile(const QString& fileName, const QString& moduleFile, const QString& newModuleFile)
{
    const QFileInfo newInfo(newModuleFile);
    const QString newBase = newInfo.absolutePath() + QLatin1Char('/') + newInfo.completeBaseName();
    return newBase + QFileInfo(fileName).fileName().mid(QFileInfo(moduleFile).completeBaseName().size());
}

} // namespace host
