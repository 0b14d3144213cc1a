#pragma once
// The project files the IDE reads and writes: Delphi programs (.dpr, their
// uses clause naming the project's units with `in '...'` paths and `{Form}`
// comments), C++Builder projects (.bpr, the OBJFILES list) and project
// groups (.bpg, one make rule per project). Paths in the files are relative
// to the project file's folder.
#include <QString>
#include <QStringList>

namespace host {

struct ProjectUnit {
    QString name;     // Unit1
    QString path;     // as written: Unit1.pas, sub/Unit2.pas
    QString formName; // Form1, or empty
    bool operator==(const ProjectUnit&) const = default;
};

// The units of a .dpr's uses clause that name a file (`in '...'`), in order.
QList<ProjectUnit> parseDelphiProject(const QString& source);
// The program's name (after "program" or "library").
QString delphiProjectName(const QString& source);
// The source with a unit added to the end of the uses clause (a uses clause
// is made when there is none); unchanged when the unit is listed already.
QString addDelphiUnit(const QString& source, const ProjectUnit& unit);
// The source without the unit of that name or path (ignoring case).
QString removeDelphiUnit(const QString& source, const QString& nameOrPath);
// The source with "program Name;" renamed.
QString renameDelphiProject(const QString& source, const QString& newName);
// A new program with the given units (forms get CreateForm lines).
QString newDelphiProject(const QString& name, const QList<ProjectUnit>& units);

// The source files of a .bpr's OBJFILES (x.obj -> x.cpp), in order; the
// first is the project's own source.
QStringList parseBuilderProject(const QString& text);
QString setBuilderProjectFiles(const QString& text, const QStringList& sources);
QString newBuilderProject(const QString& name, const QStringList& sources);

// The project files of a .bpg, in order.
QStringList parseProjectGroup(const QString& text);
QString newProjectGroup(const QStringList& projects);

} // namespace host
