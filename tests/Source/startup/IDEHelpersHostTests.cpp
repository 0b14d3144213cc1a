// The IDE services adapter against the real host IDE, in this process.
#include "IDEHelpers.h"
#include "uQVNConsts.h"

#include "vcl/AnsiText.h"
#include "host/Ide.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <ostream>

// QString lives in the global namespace, so GoogleTest finds this overload only if it stands there
// too, outside the unnamed namespace. The quotes make an empty string or trailing blanks visible
// in a failure message.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Each test calls start() first: it sets the folder that path() and write() build on and creates
// the IDE. The UnitExtension constant is shared by the whole process, so the fixture borrows it
// for the test and gives it back in TearDown.
class HostHelperTest : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    // The folder is named after the running test, so no two tests of this suite work on the same
    // files. The profile, "delphi" or "cbuilder", decides which unit extension the helpers use to
    // get from a form or header to its unit.
    void start(const char* profile)
    {
        m_folder = QString::fromStdString(
            qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name()).string());
        ide = host::Ide::create(host::Profile::named(QString::fromLatin1(profile)));
        // Saved before the next line overwrites it; the other order would store the profile's
        // value and leak it into later tests.
        m_unitExtension = QVNConsts()->UnitExtension;
        QVNConsts()->UnitExtension = ide->profile().unitExtension;
    }

    void TearDown() override
    {
        // Without an IDE, start() did not get as far as changing the extension, and restoring
        // would write the still empty m_unitExtension over the real value.
        if (ide) {
            ide->shutdown();
            QVNConsts()->UnitExtension = m_unitExtension;
        }
        ide.reset();
    }

    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    // Uses EXPECT_TRUE because GoogleTest's ASSERT macros return without a value and so do not
    // compile in a function that returns a path. A failed write is reported, but the test runs on.
    QString write(const QString& name, const QString& text) const
    {
        EXPECT_TRUE(vcl::writeAnsiFile(path(name), text));
        return path(name);
    }
    // Puts a project with two units on disk without opening anything: Unit1 has a form file beside
    // it, Unit2 has none.
    void writeDelphiProject() const
    {
        write(QStringLiteral("Project1.dpr"),
              QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms,\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
                             "  Unit2 in 'Unit2.pas';\r\n\r\nbegin\r\n  Application.Run;\r\nend.\r\n"));
        write(QStringLiteral("Unit1.pas"), QStringLiteral("unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n"));
        write(QStringLiteral("Unit1.dfm"), QStringLiteral("object Form1: TForm1\r\n  Left = 192\r\n  Top = 107\r\nend\r\n"));
        write(QStringLiteral("Unit2.pas"), QStringLiteral("unit Unit2;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n"));
    }

    std::shared_ptr<host::Ide> ide;

private:
    QString m_folder;
    QString m_unitExtension;
};

} // namespace

TEST_F(HostHelperTest, DelphiProjectModulesAndEditors)
{
    start("delphi");
    writeDelphiProject();
    ide->openFile(path("Project1.dpr"));
    // Opened after the project, so the unit is the current file while the project stays the active
    // one.
    ide->openFile(path("Unit1.pas"));

    EXPECT_EQ(TIDEHelper::GetActiveProjectFileName(), path("Project1.dpr"));
    EXPECT_EQ(TIDEHelper::GetCurrentFileName(), path("Unit1.pas"));
    EXPECT_EQ(TIDEHelper::GetCurrentModuleFileName(), path("Unit1.pas"));
    EXPECT_EQ(TIDEHelper::FindModule(path("UNIT1.PAS"))->GetFileName(), path("Unit1.pas"))
        << "the IDE's answer in another letter case is taken";
    EXPECT_TRUE(TIDEHelper::FindProject(path("Project1.dpr")));

    // The .dfm was never opened by name. Only Unit1.pas was, and its module holds the form editor
    // as well.
    const auto form = TIDEHelper::FindEditor(path("Unit1.dfm"));
    ASSERT_TRUE(form);
    EXPECT_TRUE(Supports<IOTAFormEditor>(form)) << "the form is found through its unit";
    EXPECT_EQ(form, TIDEHelper::GetFormEditor(TIDEHelper::FindModule(path("Unit1.pas"))));

    const auto unit = TIDEHelper::FindModule(path("Unit1.pas"));
    // Stops the test on a wrong count, because the next line dereferences owner 0.
    ASSERT_EQ(TIDEHelper::GetModuleOwnerCount(unit), 1);
    EXPECT_EQ(TIDEHelper::GetModuleOwner(unit, 0)->GetFileName(), path("Project1.dpr"));

    TIDEHelper::SetReadOnly(path("Unit1.pas"), true);
    EXPECT_TRUE(Supports<IOTAEditBuffer>(TIDEHelper::FindEditor(path("Unit1.pas")))->GetIsReadOnly());
}

TEST_F(HostHelperTest, EditorIndexRetryWithTheHostsSwitch)
{
    start("delphi");
    writeDelphiProject();
    // Set before the file is opened, so that editor 0 of the module fails from the first time it
    // is asked for.
    ide->testHooks().setFailingEditor(QStringLiteral("Unit1.pas"), 0);
    ide->openFile(path("Unit1.pas"));
    const auto unit = TIDEHelper::FindModule(path("Unit1.pas"));
    ASSERT_TRUE(unit);
    // Index 0 fails, so the helper asks for index 1, which holds the form file: the caller gets
    // Unit1.dfm although it asked for the first editor.
    const auto editor = TIDEHelper::GetModuleFileEditor(unit, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetFileName(), path("Unit1.dfm")) << "the next index answers";
    EXPECT_TRUE(TIDEHelper::GetFormEditor(unit));
    EXPECT_EQ(TIDEHelper::FindEditor(path("Unit1.dfm")), editor);
}

TEST_F(HostHelperTest, CppBuilderHeaderInFront)
{
    start("cbuilder");
    write(QStringLiteral("Unit1.cpp"), QStringLiteral("#include \"Unit1.h\"\r\n"));
    write(QStringLiteral("Unit1.h"), QStringLiteral("#ifndef Unit1H\r\n#define Unit1H\r\n#endif\r\n"));
    ide->openFile(path("Unit1.cpp"));
    EXPECT_EQ(TIDEHelper::GetCurrentFileName(), path("Unit1.cpp"));

    // Only Unit1.cpp was opened. The header's name leads to it through the profile's unit
    // extension.
    const auto header = TIDEHelper::FindEditor(path("Unit1.h"));
    ASSERT_TRUE(header) << "the header is found through its unit";
    EXPECT_EQ(header->GetFileName(), path("Unit1.h"));
    // With false the file is shown even if no window displays it yet. Afterwards the IDE still
    // names Unit1.cpp as its current file, and the helper answers Unit1.h because it looks at the
    // front buffer for a .cpp.
    TIDEHelper::ShowFile(path("Unit1.h"), false);
    EXPECT_EQ(ToolServices->GetCurrentFile(), path("Unit1.cpp"));
    EXPECT_EQ(TIDEHelper::GetCurrentFileName(), path("Unit1.h"));
    EXPECT_EQ(TIDEHelper::GetCurrentEditor(), header);
}

TEST_F(HostHelperTest, ReloadTakesTheChangedText)
{
    start("delphi");
    writeDelphiProject();
    ide->openFile(path("Unit2.pas"));
    // Changes the file behind the IDE's back: the open buffer keeps the old text until ReloadFile
    // is called.
    write(QStringLiteral("Unit2.pas"), QStringLiteral("unit Unit2;\r\n// changed\r\nend.\r\n"));
    TIDEHelper::ReloadFile(path("Unit2.pas"));
    const auto buffer = Supports<IOTASourceEditor>(TIDEHelper::FindEditor(path("Unit2.pas")));
    ASSERT_TRUE(buffer);
    QString text;
    // Reads from position 0. The new text has 31 characters, so the 100 asked for cover it whole.
    buffer->CreateReader()->GetText(0, text, 100);
    EXPECT_TRUE(text.contains(QStringLiteral("// changed")));
}

TEST_F(HostHelperTest, DeletedFileIsClosedOnReload)
{
    start("delphi");
    writeDelphiProject();
    ide->openFile(path("Unit2.pas"));
    // The module is still open while its file is gone, so a reload has nothing to read and closes
    // the module instead of raising an error.
    ASSERT_TRUE(QFile::remove(path("Unit2.pas")));
    EXPECT_NO_THROW(TIDEHelper::ReloadFile(path("Unit2.pas")));
    EXPECT_FALSE(TIDEHelper::FindModule(path("Unit2.pas")));
}

TEST_F(HostHelperTest, TypeLibraryIsReopened)
{
    start("delphi");
    const QString tlb = write(QStringLiteral("Project1.tlb"), QStringLiteral("MSFT"));
    write(QStringLiteral("Project1_TLB.pas"), QStringLiteral("unit Project1_TLB;\r\nend.\r\n"));
    ide->openFile(tlb);
    // Holding this reference keeps the old module object alive across the reload. The new module
    // therefore cannot get the same address, and comparing the two pointers below is meaningful.
    const auto before = TIDEHelper::FindModule(tlb);
    ASSERT_TRUE(Supports<IOTATypeLibModule>(before));
    ASSERT_TRUE(TIDEHelper::FindTypeLibEditForm());

    TIDEHelper::ReloadFile(tlb);
    const auto after = TIDEHelper::FindModule(tlb);
    ASSERT_TRUE(Supports<IOTATypeLibModule>(after));
    EXPECT_NE(after, before) << "closed and opened again";
    QWidget* editor = TIDEHelper::FindTypeLibEditForm();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    // Reopening a library suspends drawing in the application's windows. One left suspended would
    // no longer repaint, so each top-level window is checked.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_TRUE(window->updatesEnabled()) << "drawing thawed";
}

TEST_F(HostHelperTest, TypeLibrarySourceReloadsAndAClosedEditorKeepsTheLibrary)
{
    start("delphi");
    const QString tlb = write(QStringLiteral("Project1.tlb"), QStringLiteral("MSFT"));
    const QString source = write(QStringLiteral("Project1_TLB.pas"), QStringLiteral("unit Project1_TLB;\r\nend.\r\n"));
    ide->openFile(tlb);

    // Rewritten after the library was opened, so the new text can only arrive through the reload.
    write(QStringLiteral("Project1_TLB.pas"), QStringLiteral("unit Project1_TLB;\r\n// regenerated\r\nend.\r\n"));
    EXPECT_NO_THROW(TIDEHelper::ReloadFile(source));
    const auto editor = Supports<IOTASourceEditor>(TIDEHelper::FindEditor(source));
    ASSERT_TRUE(editor);
    QString text;
    editor->CreateReader()->GetText(0, text, 100);
    EXPECT_TRUE(text.contains(QStringLiteral("// regenerated")));

    // The user closed the library's editor window; its source was never shown.
    QWidget* libraryEditor = TIDEHelper::FindTypeLibEditForm();
    ASSERT_TRUE(libraryEditor);
    // Now neither the library nor its source is in a window, the state in which the reload must
    // not leave the source displayed.
    libraryEditor->close();
    EXPECT_NO_THROW(TIDEHelper::ReloadFile(tlb));
    const auto library = TIDEHelper::FindModule(tlb);
    ASSERT_TRUE(Supports<IOTATypeLibModule>(library)) << "the library is still open";
    const auto reopenedSource = TIDEHelper::GetSourceEditor(library);
    ASSERT_TRUE(reopenedSource);
    // The editor object exists but has no view: the source is loaded with the library without
    // being on screen.
    EXPECT_EQ(reopenedSource->GetEditViewCount(), 0) << "its source is closed again";
}
