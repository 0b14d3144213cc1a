/*
 * Checks helpers that take project text and return parsed lists, names or edited text, so paths
 * here are plain strings and no file is opened. The edits to unit and file lists are mostly
 * verified by a round trip: the changed text goes back through the matching parser, and a
 * substring search covers layout the parser does not report. The later tests cover naming: picking
 * an unused file name, and carrying a new name into a unit heading or a module's companion files.
 */
#include "host/ProjectFiles.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// The entries differ on purpose: Forms has no path, Unit2 follows a comment containing a comma,
// and Data has a space in its path and a typed form comment. Splitting the clause at every comma
// would break on the second.
const QString Program = QStringLiteral(
    "program Project1;\r\n\r\n"
    "uses\r\n"
    "  Forms,\r\n"
    "  Unit1 in 'Unit1.pas' {Form1},\r\n"
    "  { a comment, with a comma } Unit2 in 'sub/Unit2.pas',\r\n"
    "  Data in 'Data Module.pas' {DataModule1: TDataModule};\r\n\r\n"
    "{$R *.RES}\r\n\r\n"
    "begin\r\n  Application.Initialize;\r\n  Application.Run;\r\nend.\r\n");

} // namespace

TEST(DelphiProject, UsesClauseUnitsWithPathsAndForms)
{
    const QList<ProjectUnit> units = parseDelphiProject(Program);
    // Forms is left out because it has no "in" path. The comment before Unit2 does not become its
    // form, while the one after Data's path is kept whole, type included. List equality also fixes
    // the order.
    const QList<ProjectUnit> expected{
        {"Unit1", "Unit1.pas", "Form1"},
        {"Unit2", "sub/Unit2.pas", ""},
        {"Data", "Data Module.pas", "DataModule1: TDataModule"},
    };
    EXPECT_EQ(units, expected);
    EXPECT_EQ(delphiProjectName(Program), QStringLiteral("Project1"));
    EXPECT_TRUE(parseDelphiProject(QStringLiteral("program P;\nbegin\nend.\n")).isEmpty());
    // "uses" inside a comment or a string is not the clause.
    EXPECT_TRUE(parseDelphiProject(QStringLiteral("program P; { uses A in 'a.pas'; }\nbegin\n  s := 'uses';\nend.\n")).isEmpty());
}

TEST(DelphiProject, AddAndRemoveUnitsKeepTheClauseWellFormed)
{
    QString text = addDelphiUnit(Program, {"Unit3", "Unit3.pas", "Form3"});
    // The old last entry must swap its semicolon for a comma, placed after its form comment, and
    // the new entry takes over the semicolon.
    EXPECT_TRUE(text.contains(QStringLiteral("{DataModule1: TDataModule},\r\n  Unit3 in 'Unit3.pas' {Form3};")));
    EXPECT_EQ(parseDelphiProject(text).size(), 4);
    // The name matches without regard to case, and the differing form field does not cause an
    // update: the text comes back unchanged.
    EXPECT_EQ(addDelphiUnit(text, {"unit3", "Unit3.pas", ""}), text); // listed already

    struct Case {
        QString remove;
        QStringList left;
    };
    // Each case starts again from the four-unit text, so removals do not build on one another.
    const Case cases[] = {
        {"Unit1", {"Unit2", "Data", "Unit3"}},
        {"Unit3", {"Unit1", "Unit2", "Data"}},      // the last one: the comma before it goes
        {"sub/unit2.pas", {"Unit1", "Data", "Unit3"}}, // by path, ignoring case
        {"Nothing", {"Unit1", "Unit2", "Data", "Unit3"}},
    };
    for (const Case& c : cases) {
        const QString removed = removeDelphiUnit(text, c.remove);
        QStringList names;
        for (const ProjectUnit& unit : parseDelphiProject(removed))
            names.append(unit.name);
        EXPECT_EQ(names, c.left) << c.remove.toStdString();
        // The parser skips Forms, so only a text search can show that the removal left it alone.
        EXPECT_TRUE(removed.contains(QStringLiteral("  Forms,"))) << c.remove.toStdString();
    }
}

TEST(DelphiProject, ProgramWithoutUsesAndRenaming)
{
    const QString bare = QStringLiteral("program Tiny;\n\nbegin\nend.\n");
    const QString added = addDelphiUnit(bare, {"Unit1", "Unit1.pas", ""});
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(parseDelphiProject(added), (QList<ProjectUnit>{{"Unit1", "Unit1.pas", ""}}));
    EXPECT_TRUE(parseDelphiProject(removeDelphiUnit(added, "Unit1")).isEmpty());
    EXPECT_EQ(delphiProjectName(renameDelphiProject(Program, "Renamed")), QStringLiteral("Renamed"));

    const QString made = newDelphiProject("Demo", {{"Main", "Main.pas", "MainForm"}});
    EXPECT_EQ(parseDelphiProject(made), (QList<ProjectUnit>{{"Main", "Main.pas", "MainForm"}}));
    // The class name is the form name with a T in front: MainForm gives TMainForm.
    EXPECT_TRUE(made.contains(QStringLiteral("Application.CreateForm(TMainForm, MainForm);")));
}

TEST(BuilderProjectAndGroup, FileListsReadAndWritten)
{
    QString bpr = newBuilderProject("Project1", {"Project1.cpp", "Unit1.cpp"});
    EXPECT_EQ(parseBuilderProject(bpr), (QStringList{"Project1.cpp", "Unit1.cpp"}));
    bpr = setBuilderProjectFiles(bpr, {"Project1.cpp", "Unit1.cpp", "forms/Unit2.cpp"});
    // Object names come from the source list by swapping the extension and keeping the folder, so
    // forms/Unit2.cpp becomes forms/Unit2.obj.
    EXPECT_TRUE(bpr.contains(QStringLiteral("<OBJFILES value=\"Project1.obj Unit1.obj forms/Unit2.obj\"/>")));
    EXPECT_EQ(parseBuilderProject(bpr).last(), QStringLiteral("forms/Unit2.cpp"));

    const QString group = newProjectGroup({"Project1.dpr", "tools/Tool.bpr"});
    EXPECT_EQ(parseProjectGroup(group), (QStringList{"Project1.dpr", "tools/Tool.bpr"}));
    // PROJECTS names the target a.exe, but the expected result is a.dpr, the source on that
    // target's rule line. The default rule adds no entry.
    EXPECT_EQ(parseProjectGroup(QStringLiteral("#---\nVERSION = BWS.01\nPROJECTS = a.exe\ndefault: $(PROJECTS)\n\na.exe: a.dpr\n  $(DCC)\n")),
              QStringList{"a.dpr"});
}

TEST(NewFiles, FirstFreeNameSkipsWhatIsTaken)
{
    const QStringList taken{"/p/Unit1.pas", "/p/Unit2.pas", "/p/Unit4.pas"};
    // The predicate compares full paths, so it must be called with the folder and extension
    // already joined to the name.
    auto isTaken = [&](const QString& name) { return taken.contains(name); };
    // Counting starts at 1 and stops at the first gap: 1 and 2 are taken, so 3 is returned even
    // though 4 exists.
    EXPECT_EQ(firstFreeFileName("/p", "Unit", ".pas", isTaken), QStringLiteral("/p/Unit3.pas"));
    EXPECT_EQ(firstFreeFileName("/p", "Project", ".dpr", isTaken), QStringLiteral("/p/Project1.dpr"));
}

TEST(NewFiles, PascalUnitHeadingFollowsItsFileName)
{
    struct Case {
        const char* why;
        QString source, renamed;
    };
    // Only the name in the heading may change: keyword case, the tab and the space before the
    // semicolon survive, and Unit1x is not touched although it begins with the old name.
    const Case cases[] = {
        {"the heading", "unit Unit1;\r\n\r\ninterface\r\n", "unit Main;\r\n\r\ninterface\r\n"},
        {"any case, space before it", "\r\n  UNIT\tUnit1 ;\r\nend.", "\r\n  UNIT\tMain ;\r\nend."},
        {"only the heading's name", "unit Unit1;\r\nuses Unit1x;\r\n", "unit Main;\r\nuses Unit1x;\r\n"},
        {"a new unit's text", newPascalUnit("Unit7"), newPascalUnit("Main")},
        {"no heading: unchanged", "program Unit1;\r\n", "program Unit1;\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renamePascalUnit(c.source, "Main"), c.renamed) << c.why;
}

TEST(NewFiles, SaveAsSwapsTheBaseNameOfEachFile)
{
    struct Case {
        const char* file;
        const char* module;
        const char* newModule;
        const char* renamed;
    };
    // The folder and base name come from the new module, the rest from the file itself. For
    // Project1_TLB.pas, removing the module's base Project1 leaves _TLB.pas, which is joined to
    // Lib to give Lib_TLB.pas.
    const Case cases[] = {
        {"/p/Unit1.pas", "/p/Unit1.pas", "/q/Main.pas", "/q/Main.pas"},
        {"/p/Unit1.dfm", "/p/Unit1.pas", "/q/Main.pas", "/q/Main.dfm"},
        {"/p/Unit1.h", "/p/Unit1.cpp", "/q/Main.cpp", "/q/Main.h"},
        // a type library's source keeps what follows the library's name
        {"/p/Project1_TLB.pas", "/p/Project1.tlb", "/p/Lib.tlb", "/p/Lib_TLB.pas"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renamedModuleFile(c.file, c.module, c.newModule), QString::fromLatin1(c.renamed)) << c.file;
}
