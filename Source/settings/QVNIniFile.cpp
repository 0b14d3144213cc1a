#include "QVNIniFile.h"

#include "win/Files.h"
#include "uQVNUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <tuple>

namespace {

// Our ini files are a few kilobytes; anything far beyond is not one of them
// and is left alone rather than loaded.
constexpr qint64 MaxFileSize = 32 * 1024 * 1024;
// Longer lines are kept as they are but not read as sections or keys; writes
// refuse them, so nothing written is lost on reading.
constexpr qsizetype MaxLineLength = 1024 * 1024;

QByteArray contentOf(const QByteArray& raw)
{
    QByteArray text = raw;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

QByteArray terminatorOf(const QByteArray& raw)
{
    if (raw.endsWith("\r\n"))
        return "\r\n";
    if (raw.endsWith('\n'))
        return "\n";
    return {};
}

// A line break inside a name or value would split the line and corrupt the file.
QString singleLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

bool sameName(const QString& a, const QString& b) { return QVNSameName(a, b); }

} // namespace

TQVNIniFile::TQVNIniFile(const QString& FileName)
    : FFileName(FileName)
{
    Load();
}

void TQVNIniFile::Load()
{
    FLines.clear();
    FLineBreak = "\r\n";
    FTrailingBreak = true;
    FUnreadable = false;

    QFileInfo info(FFileName);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(FFileName);
    if (!info.isFile() || info.size() > MaxFileSize || !file.open(QIODevice::ReadOnly)) {
        FUnreadable = true;
        return;
    }
    const QByteArray data = file.read(MaxFileSize + 1);
    if (data.size() > MaxFileSize || file.error() != QFileDevice::NoError) {
        FUnreadable = true;
        return;
    }
    if (!data.contains("\r\n") && data.contains('\n'))
        FLineBreak = "\n";

    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        FLines.append(Parse(data.mid(start, end - start)));
        start = end;
    }
    FTrailingBreak = FLines.isEmpty() || !terminatorOf(FLines.last().raw).isEmpty();
}

TQVNIniFile::Line TQVNIniFile::Parse(const QByteArray& raw)
{
    Line line;
    line.raw = raw;
    const QByteArray text = contentOf(raw).trimmed();
    if (text.isEmpty() || text.size() > MaxLineLength || text.startsWith(';'))
        return line;
    QString decoded = QString::fromUtf8(text);
    if (decoded.startsWith(QChar(0xFEFF))) // a byte order mark before the first line
        decoded = decoded.mid(1).trimmed();
    if (decoded.startsWith(QLatin1Char('['))) {
        // The last "]": section names are SourceSafe paths, which may hold one.
        const qsizetype close = decoded.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Section;
            line.name = decoded.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype equals = decoded.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return line;
    line.name = decoded.left(equals).trimmed();
    if (line.name.isEmpty())
        return line;
    line.kind = Line::Entry;
    line.value = decoded.mid(equals + 1).trimmed();
    return line;
}

qsizetype TQVNIniFile::FindSection(const QString& Section) const
{
    for (qsizetype i = 0; i < FLines.size(); ++i)
        if (FLines[i].kind == Line::Section && sameName(FLines[i].name, Section))
            return i;
    return -1;
}

qsizetype TQVNIniFile::SectionEnd(qsizetype Header) const
{
    qsizetype i = Header + 1;
    while (i < FLines.size() && FLines[i].kind != Line::Section)
        ++i;
    return i;
}

qsizetype TQVNIniFile::FindKey(qsizetype Header, const QString& Key) const
{
    if (Header < 0)
        return -1;
    const qsizetype end = SectionEnd(Header);
    for (qsizetype i = Header + 1; i < end; ++i)
        if (FLines[i].kind == Line::Entry && sameName(FLines[i].name, Key))
            return i;
    return -1;
}

QString TQVNIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
    const qsizetype i = FindKey(FindSection(Section), Key);
    return i < 0 ? Default : FLines[i].value;
}

int TQVNIniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const
{
    const QString text = ReadString(Section, Key);
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = static_cast<int>(text.mid(2).toUInt(&ok, 16));
    else if (text.startsWith(QLatin1Char('$')))
        value = static_cast<int>(text.mid(1).toUInt(&ok, 16));
    else
        value = text.toInt(&ok);
    return ok ? value : Default;
}

bool TQVNIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

bool TQVNIniFile::SectionExists(const QString& Section) const
{
    return FindSection(Section) >= 0;
}

bool TQVNIniFile::ValueExists(const QString& Section, const QString& Key) const
{
    return FindKey(FindSection(Section), Key) >= 0;
}

QStringList TQVNIniFile::ReadSection(const QString& Section) const
{
    QStringList keys;
    const qsizetype header = FindSection(Section);
    if (header < 0)
        return keys;
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (FLines[i].kind == Line::Entry
            && std::none_of(keys.cbegin(), keys.cend(), [&](const QString& k) { return sameName(k, FLines[i].name); }))
            keys.append(FLines[i].name);
    return keys;
}

QStringList TQVNIniFile::ReadSections() const
{
    QStringList sections;
    for (const Line& line : FLines)
        if (line.kind == Line::Section &&
            std::none_of(sections.begin(), sections.end(), [&](const QString& s) { return sameName(s, line.name); }))
            sections.append(line.name);
    return sections;
}

void TQVNIniFile::CheckWriteable() const
{
    if (FUnreadable || win::isReadOnly(FFileName))
        throw EQVNException(QStringLiteral("Unable to write to %1").arg(FFileName));
}

bool TQVNIniFile::ReadsBack(const QByteArray& Raw, Line::Kind Kind, const QString& Name)
{
    const Line line = Parse(Raw);
    return line.kind == Kind && line.name == Name;
}

void TQVNIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
    const QString value = singleLine(Value);
    const QByteArray headerLine = '[' + Section.toUtf8() + ']';
    const QByteArray entryLine = (Key + QLatin1Char('=') + value).toUtf8();
    if (entryLine.size() > MaxLineLength || headerLine.size() > MaxLineLength)
        throw EQVNException(QStringLiteral("The value %1 is too long for %2").arg(Key, FFileName));
    // A name that would read back as another one (a file named "a=b.pas",
    // "[draft].pas", ";old.pas" or " x.pas") is refused: written as it is it
    // would be lost, or turn the entries after it into another section's.
    for (const auto& [raw, kind, name] :
         {std::tuple{headerLine, Line::Section, Section}, std::tuple{entryLine, Line::Entry, Key}})
        if (!ReadsBack(raw, kind, name))
            throw EQVNException(QStringLiteral("The name \"%1\" can not be stored in %2").arg(name, FFileName));
    Load();
    CheckWriteable();

    qsizetype header = FindSection(Section);
    const qsizetype existing = FindKey(header, Key);
    if (existing >= 0) {
        Line& line = FLines[existing];
        line.raw = (line.name + QLatin1Char('=') + value).toUtf8() + terminatorOf(line.raw);
        line.value = value;
    } else {
        if (!FTrailingBreak) {
            FLines.last().raw += FLineBreak;
            FTrailingBreak = true;
        }
        if (header < 0) {
            FLines.append(Parse(headerLine + FLineBreak));
            header = FLines.size() - 1;
        }
        // After the section's last entry, so comments and blank lines that
        // follow it stay where they were.
        qsizetype at = header + 1;
        for (qsizetype i = header + 1; i < SectionEnd(header); ++i)
            if (FLines[i].kind == Line::Entry)
                at = i + 1;
        FLines.insert(at, Parse(entryLine + FLineBreak));
    }
    Save();
}

void TQVNIniFile::WriteInteger(const QString& Section, const QString& Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TQVNIniFile::WriteBool(const QString& Section, const QString& Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TQVNIniFile::DeleteKey(const QString& Section, const QString& Key)
{
    Load();
    if (!ValueExists(Section, Key))
        return;
    CheckWriteable();
    for (qsizetype i; (i = FindKey(FindSection(Section), Key)) >= 0;)
        FLines.removeAt(i);
    Save();
}

void TQVNIniFile::EraseSection(const QString& Section)
{
    Load();
    if (!SectionExists(Section))
        return;
    CheckWriteable();
    for (qsizetype header; (header = FindSection(Section)) >= 0;)
        FLines.remove(header, SectionEnd(header) - header);
    Save();
}

void TQVNIniFile::Save() const
{
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QSaveFile file(FFileName);
    bool ok = file.open(QIODevice::WriteOnly);
    for (const Line& line : FLines) {
        if (!ok)
            break;
        ok = file.write(line.raw) == line.raw.size();
    }
    if (!ok || !file.commit())
        throw EQVNException(QStringLiteral("Unable to write to %1").arg(FFileName));
}
