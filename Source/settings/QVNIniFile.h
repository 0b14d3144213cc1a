#pragma once
// An ini file read and written line by line, so a rewrite keeps everything it
// does not change: comments, blank lines, unknown or garbage lines, order and
// the file's line breaks. Section and key names are compared ignoring case;
// a value is the text after the first "=". Reads never fail: a missing or
// unreadable file reads as empty. Every write goes to disk at once, through a
// temporary file renamed over the old one, so a crash never truncates it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TQVNIniFile {
public:
    explicit TQVNIniFile(const QString& FileName);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& Section, const QString& Key, const QString& Default = QString()) const;
    // Decimal, or hexadecimal written "0x..." or "$..."; anything else gives Default.
    int ReadInteger(const QString& Section, const QString& Key, int Default) const;
    // An integer other than 0 is true.
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Key) const;
    // Key names of the section, in file order.
    QStringList ReadSection(const QString& Section) const;
    QStringList ReadSections() const;

    // Writes throw EQVNException when the file cannot be written (a read-only
    // file, an unreadable one that a rewrite would destroy, a missing folder).
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Key, int Value);
    void WriteBool(const QString& Section, const QString& Key, bool Value);
    void DeleteKey(const QString& Section, const QString& Key);
    void EraseSection(const QString& Section);

private:
    struct Line {
        enum Kind { Other, Section, Entry };
        QByteArray raw; // as found in the file, without its line break
        Kind kind = Other;
        QString name;   // section or key name, trimmed
        QString value;  // entry value, trimmed
    };

    // Every write reloads the file first, so it never undoes another object's write.
    void Load();
    void Save() const;
    void CheckWriteable() const;
    static Line Parse(const QByteArray& raw);
    // Raw, read back, is a line of that kind with exactly that name.
    static bool ReadsBack(const QByteArray& Raw, Line::Kind Kind, const QString& Name);
    // Index of the section's header line, or -1.
    qsizetype FindSection(const QString& Section) const;
    // End of the section starting at Header: the next header or the end.
    qsizetype SectionEnd(qsizetype Header) const;
    qsizetype FindKey(qsizetype Header, const QString& Key) const;

    QString FFileName;
    QList<Line> FLines;
    QByteArray FLineBreak = "\r\n";
    bool FTrailingBreak = true; // the last line ended with a line break
    bool FUnreadable = false;   // exists but could not be read: never rewrite it
};
