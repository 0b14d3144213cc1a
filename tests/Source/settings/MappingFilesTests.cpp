#include "SettingsFixture.h"

#include "TestSupport.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

namespace {

// Makes the folder if needed and returns its path without a trailing slash; the tests add "/" and
// a file name themselves.
QString folderNamed(const std::string& name)
{
    return QString::fromStdString(qvntest::makeDir(name).string());
}

} // namespace

using MappingFiles = SettingsTest;

TEST_F(MappingFiles, FolderMappingLivesInVssQvn)
{
    const QString folder = folderNamed("dirmap");
    EXPECT_FALSE(TRegDirMapping(folder).HasMapping());
    {
        // A trailing slash names the same folder: the entries written here are read below through
        // an object made without it.
        TRegDirMapping map(folder + "/");
        map.SetDatabase("/srv/vss/SrcSafe.ini");
        map.SetProject("$/Proj/Src");
    }
    EXPECT_EQ(readFile(folder + "/vss.qvn"), "[Default]\r\nSCDB=/srv/vss/SrcSafe.ini\r\nSCPATH=$/Proj/Src\r\n");
    TRegDirMapping map(folder);
    EXPECT_TRUE(map.HasMapping());
    EXPECT_EQ(map.GetDatabase(), "/srv/vss/SrcSafe.ini");
    EXPECT_EQ(map.GetProject(), "$/Proj/Src");
}

TEST_F(MappingFiles, AFileUsesItsOwnSectionElseTheDefaultOne)
{
    const QString folder = folderNamed("filemap");
    // Unbound.pas has a project but no database, to show that a file's own section is not
    // completed from [Default].
    writeFile((folder + "/vss.qvn").toStdString(),
              "[Default]\r\nSCDB=/srv/main/SrcSafe.ini\r\nSCPATH=$/Proj\r\n"
              "[Special.pas]\r\nSCDB=/srv/other/SrcSafe.ini\r\nSCPATH=$/Shared\r\n"
              "[Root.pas]\r\nSCDB=/srv/other/SrcSafe.ini\r\nSCPATH=$/\r\n"
              "[Unbound.pas]\r\nSCPATH=$/X\r\n");
    const struct {
        const char* file;
        bool mapped;
        const char* database;
        const char* spec;
    } rows[] = {
        {"Unit1.pas", true, "/srv/main/SrcSafe.ini", "$/Proj/Unit1.pas"},
        {"SPECIAL.PAS", true, "/srv/other/SrcSafe.ini", "$/Shared/SPECIAL.PAS"},
        {"Root.pas", true, "/srv/other/SrcSafe.ini", "$/Root.pas"},
        {"Unbound.pas", false, "", "$/X/Unbound.pas"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        TRegFileMapping map(folder + "/" + row.file);
        EXPECT_EQ(map.HasMapping(), row.mapped);
        EXPECT_EQ(map.GetDatabase(), row.database);
        EXPECT_EQ(map.GetSpec(), row.spec);
    }
    const QString empty = folderNamed("filemap-none");
    EXPECT_FALSE(TRegFileMapping(empty + "/Unit1.pas").HasMapping());
    EXPECT_EQ(TRegFileMapping(empty + "/Unit1.pas").GetSpec(), QString());
}

TEST_F(MappingFiles, ProjectExtraFiles)
{
    const QString folder = folderNamed("project");
    TRegProject project(folder + "/Proj.dpr");
    EXPECT_TRUE(project.GetExtraFiles().isEmpty());
    project.AddExtraFile("readme.txt");
    project.AddExtraFile("Data.res");
    // Same name in another case: it adds no second entry, and the first spelling stays.
    project.AddExtraFile("README.TXT");
    EXPECT_EQ(TRegProject(folder + "/Proj.dpr").GetExtraFiles(), (QStringList{"readme.txt", "Data.res"}));
    // Each project has a section named after its file plus "-Files", so projects in one folder do
    // not see each other's lists.
    EXPECT_EQ(TRegProject(folder + "/Other.dpr").GetExtraFiles(), QStringList());
    EXPECT_TRUE(readFile(folder + "/vss.qvn").contains("[Proj.dpr-Files]\r\nreadme.txt=1\r\nData.res=1\r\n"));
    // The braces matter: with parentheses the statement would parse as a function declaration and
    // construct nothing.
    EXPECT_THROW(TRegProject{QString()}, EQVNException);

    // An extra file whose name would not read back is refused; the list stays whole.
    const QByteArray before = readFile(folder + "/vss.qvn");
    // Read back, these would be a section header, a comment, a key "a" with the value "b.pas", and
    // a name without its leading blank.
    for (const QString name : {"[draft].pas", ";old.pas", "a=b.pas", " lead.pas"})
        EXPECT_THROW(project.AddExtraFile(name), EQVNException) << name.toStdString();
    // The extra file's name is fine here; the leading blank in the project's name would be lost
    // from the section header.
    EXPECT_THROW(TRegProject(folder + "/ Proj.dpr").AddExtraFile("x.pas"), EQVNException) << "its section name";
    EXPECT_EQ(readFile(folder + "/vss.qvn"), before);
    EXPECT_EQ(TRegProject(folder + "/Proj.dpr").GetExtraFiles(), (QStringList{"readme.txt", "Data.res"}));
}

TEST_F(MappingFiles, UnreadableMappingFileGivesNoMapping)
{
    const QString folder = folderNamed("broken");
    qvntest::makeDir("broken/vss.qvn"); // a folder where the file should be
    // Reading treats the unusable file as no mapping, so callers need no handler; storing a
    // mapping throws, so the loss is not silent.
    EXPECT_FALSE(TRegDirMapping(folder).HasMapping());
    EXPECT_FALSE(TRegFileMapping(folder + "/Unit1.pas").HasMapping());
    EXPECT_THROW(TRegDirMapping(folder).SetDatabase("/db/SrcSafe.ini"), EQVNException);
}

// ------------------------------------------------------------------ comments

using PendingComments = SettingsTest;

TEST_F(PendingComments, CommentsAreEscapedOnOneLine)
{
    // The spec is split after its last slash: the project, slash included, is the section, and the
    // file name is the key.
    const QString data = folderNamed("comments");
    TPersistentComments comments(data);
    comments.SetComment("$/Proj/Src/Unit1.pas", "first line\r\nsecond line");
    // CRLF and a lone LF are both stored as the same _%13_ mark, so the difference is gone: a lone
    // LF comes back as CRLF.
    comments.SetComment("$/Proj/Src/Unit2.pas", "lone\nfeed");
    EXPECT_EQ(readFile(data + "/Todo.ini"),
              "[$/Proj/Src/]\r\nUnit1.pas=first line_%13_second line\r\nUnit2.pas=lone_%13_feed\r\n");
    TPersistentComments again(data);
    EXPECT_EQ(again.GetComment("$/Proj/Src/Unit1.pas"), "first line\r\nsecond line");
    EXPECT_EQ(again.GetComment("$/proj/src/UNIT1.PAS"), "first line\r\nsecond line");
    EXPECT_EQ(again.GetComment("$/Proj/Src/Unit2.pas"), "lone\r\nfeed");
    EXPECT_EQ(again.GetComment("$/Proj/Src/Missing.pas"), QString());
    // Section and key are joined again as they stand in the file, so specs keep the spelling and
    // order in which they were stored.
    EXPECT_EQ(again.GetSpecs(), (QStringList{"$/Proj/Src/Unit1.pas", "$/Proj/Src/Unit2.pas"}));
}

TEST_F(PendingComments, RemovingTheLastCommentOfAProjectRemovesItsSection)
{
    const QString data = folderNamed("comments-remove");
    TPersistentComments comments(data);
    comments.SetComment("$/A/One.pas", "one");
    comments.SetComment("$/A/Two.pas", "two");
    comments.SetComment("$/B/Only.pas", "only");
    // An empty comment removes the entry, and since it was the only one under $/B/ the header goes
    // too.
    comments.SetComment("$/B/Only.pas", QString());
    EXPECT_EQ(readFile(data + "/Todo.ini"), "[$/A/]\r\nOne.pas=one\r\nTwo.pas=two\r\n");
    comments.RemoveComment("$/A/One.pas");
    EXPECT_EQ(readFile(data + "/Todo.ini"), "[$/A/]\r\nTwo.pas=two\r\n");
    comments.RemoveComment("$/A/Two.pas");
    EXPECT_EQ(readFile(data + "/Todo.ini"), "");
    // Removing what is no longer there is allowed, so callers need not check first.
    EXPECT_NO_THROW(comments.RemoveComment("$/A/Two.pas"));
}

// A file name that would read back as another entry, a comment or a section
// is refused with a message; the store keeps what it held, byte for byte.
// Every other name is written as it stands.
TEST_F(PendingComments, NamesThatLookLikeIniSyntaxAreRefusedNeverLost)
{
    // The entries on both sides of where a bad write might land let the byte comparison show
    // damage to either.
    const QString data = folderNamed("comments-syntax");
    TPersistentComments comments(data);
    comments.SetComment("$/Proj/Keep.pas", "kept");
    comments.SetComment("$/Proj/After.pas", "after");
    const QByteArray before = readFile(data + "/Todo.ini");
    // The last two add cases of their own: a trailing blank would be trimmed on reading, and
    // "=x.pas" would leave an empty key.
    for (const QString name : {"a=b.pas", "[draft].pas", ";old.pas", " lead.pas", "trail.pas ", "=x.pas"}) {
        try {
            comments.SetComment("$/Proj/" + name, "lost?");
            ADD_FAILURE() << "accepted \"" << name.toStdString() << '"';
        } catch (const EQVNException& e) {
            // The message gives the name in quotes, which makes a leading or trailing blank
            // visible, and the path of the store.
            EXPECT_EQ(e.Message(), "The name \"" + name + "\" can not be stored in " + data + "/Todo.ini");
        }
        EXPECT_EQ(readFile(data + "/Todo.ini"), before) << name.toStdString();
    }
    TPersistentComments again(data);
    EXPECT_EQ(again.GetSpecs(), (QStringList{"$/Proj/Keep.pas", "$/Proj/After.pas"}));

    const QString plain = folderNamed("comments-plain");
    TPersistentComments others(plain);
    // The same characters do no harm elsewhere: brackets and ; count only at the start of a line,
    // and # and $ start nothing special. The project name holds brackets as well.
    const QStringList names = {"x[1].pas", "a;b.pas", "Ärger.pas", "mid blank.pas", "$odd.pas", "#hash.pas"};
    for (const QString& name : names)
        others.SetComment("$/Proj [old]/" + name, "c");
    // One header, then the keys in the order they were set, with Ä stored as UTF-8.
    QByteArray expected = "[$/Proj [old]/]\r\n";
    for (const QString& name : names)
        expected += name.toUtf8() + "=c\r\n";
    EXPECT_EQ(readFile(plain + "/Todo.ini"), expected);
    for (const QString& name : names)
        EXPECT_EQ(TPersistentComments(plain).GetComment("$/Proj [old]/" + name), "c") << name.toStdString();
}

TEST_F(PendingComments, TheDataFolderComesFromThePathSetting)
{
    const QString data = folderNamed("addin-data");
    // The path has to be set before the factory call, which takes no folder. Both objects are
    // temporaries, so the path passes between them through the settings store.
    TRegQVN().SetPath(data);
    QVNRegFactory->CreatePersistentComments()->SetComment("$/P/U.pas", "text");
    EXPECT_EQ(readFile(data + "/Todo.ini"), "[$/P/]\r\nU.pas=text\r\n");
}

TEST_F(PendingComments, AGarbledStoreGivesEmptyCommentsAndKeepsItsBytes)
{
    const QString data = folderNamed("comments-garbage");
    // The length is needed because of the leading zero byte. The line holds no =, so it yields no
    // entry, yet the later write must leave it first in the file.
    writeFile((data + "/Todo.ini").toStdString(), QByteArray("\x00\x01\x02garbage\xff\r\n", 13));
    TPersistentComments comments(data);
    EXPECT_EQ(comments.GetComment("$/P/U.pas"), QString());
    EXPECT_TRUE(comments.GetSpecs().isEmpty());
    comments.SetComment("$/P/U.pas", "kept");
    EXPECT_EQ(TPersistentComments(data).GetComment("$/P/U.pas"), "kept");
    EXPECT_TRUE(readFile(data + "/Todo.ini").startsWith(QByteArray("\x00\x01\x02garbage\xff\r\n", 13)));
}

// -------------------------------------------------------------- syntax table

TEST_F(MappingFiles, SyntaxTableByExtension)
{
    const QString data = folderNamed("syntax");
    // [types] leads from extension to language; the language names a section for its settings and,
    // with "Words" added, one for its keywords. Keywords are the keys, so the x after procedure=
    // is ignored.
    writeFile((data + "/Syntax.ini").toStdString(),
              "[types]\r\n.pas=Pascal\r\n.dpr=Pascal\r\n.cpp=Cpp\r\n"
              "[Pascal]\r\nComments=5\r\nEnableDirective=1\r\nStringDelim=1\r\n"
              "[PascalWords]\r\nbegin=\r\nend=\r\nprocedure=x\r\n"
              "[Cpp]\r\n");
    // The extension is matched ignoring case: .PAS finds the .pas entry.
    TRegSyntaxSettings pascal("/src/Unit1.PAS", data);
    EXPECT_TRUE(pascal.Supported());
    EXPECT_EQ(pascal.GetLanguage(), "Pascal");
    EXPECT_EQ(pascal.GetComments(), 5);
    EXPECT_TRUE(pascal.GetEnableDirective());
    EXPECT_EQ(pascal.GetStringDelim(), 1);
    EXPECT_EQ(pascal.GetKeywords(), (QStringList{"begin", "end", "procedure"}));

    // An entry in [types] is enough to be supported; settings missing from the language's section
    // read as 0, false or an empty list.
    TRegSyntaxSettings cpp("/src/main.cpp", data);
    EXPECT_TRUE(cpp.Supported());
    EXPECT_EQ(cpp.GetComments(), 0);
    EXPECT_FALSE(cpp.GetEnableDirective());
    EXPECT_TRUE(cpp.GetKeywords().isEmpty());

    // An unlisted extension, no extension at all, and a dot that belongs to the folder: in
    // /src.pas/README the ".pas" must not be taken for the file's extension.
    for (const char* unsupported : {"/src/notes.txt", "/src/Makefile", "/src.pas/README"}) {
        TRegSyntaxSettings syntax(unsupported, data);
        EXPECT_FALSE(syntax.Supported()) << unsupported;
        EXPECT_EQ(syntax.GetComments(), 0);
        EXPECT_TRUE(syntax.GetKeywords().isEmpty());
    }
}
