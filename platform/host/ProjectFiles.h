#pragma once
// The project files the IDE reads and writes: Delphi programs (.dpr, their
// uses clause naming the project's units with `in '...'` paths and `{Form}`
// comments), C++Builder projects (.bpr, the OBJFILES list) and project
// groups (.bpg, one make rule per project). Paths in the files are relative
// to the project file's folder. Also the names and first texts of new
// files and the names a Save As gives.
#include <QString>
#include <QStringList>

#include <functional>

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

// ---- naming and templates of new and renamed files

// The first "folder/stemN.ext" (N = 1, 2, ...) that taken() turns down:
// Unit1.pas, Project2.dpr.
QString firstFreeFileName(const QString& folder, const QString& stem, const QString& extension,
                          const std::function<bool(const QString& fileName)>& taken);
// The text of a new unit (LF breaks): a Pascal unit, or a C++ unit's source.
QString newPascalUnit(const QString& name);
QString newBuilderUnit(const QString& name);
// The source of a new C++Builder program (CR LF breaks).
QString newBuilderProgram();
// The source with the unit's heading ("unit Name;") renamed: a Pascal unit's
// name is its file's name. Unchanged when it has no heading.
QString renamePascalUnit(const QString& source, const QString& newName);
// Save As: the new name of one of a module's files when the module's own file
// is renamed (the base name is swapped, the rest kept: Unit1.dfm -> Main.dfm).
QString renamedModuleFile(const QString& fileName, const QString& moduleFile, const QString& newModuleFile);

} // namespace host
