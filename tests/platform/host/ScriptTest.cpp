// End-to-end: qvn-ide driven by scripts in the headless platform.
#include "vcl/AnsiText.h"
#include "win/Registry.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Drives the real qvn-ide executable as a child process and judges it from outside. The fixture
// writes a small project, run() stores a JavaScript text as script.js, starts the IDE headless on
// it and hands back the exit code and output. Checks inside a script throw, which surfaces as a
// non-zero exit code; checks after it read what the IDE left on disk, in the add-in's log or in
// the registry. Runs within one test share a folder, so a later run meets the files of an earlier
// one.
struct IdeRun {
    // Stays -1 when the IDE crashes, hangs or cannot be started, so it matches none of the codes a
    // script or the option parser is expected to give.
    int exitCode = -1;
    QString output; // standard output and error
};

// googletest builds a new fixture object for each test, so every test starts from freshly written
// project files, whatever an earlier test did to its own.
class Script : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the running test's name, which keeps the tests of this suite out of
        // each other's files.
        m_folder = QString::fromStdString(qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name()).string());
        // The uses clause matters to the tests: adding a unit has to extend exactly this text, and
        // the {Form1} remark ties Unit1 to its form.
        write("Project1.dpr", "program Project1;\r\n\r\nuses\r\n  Forms,\r\n  Unit1 in 'Unit1.pas' {Form1};\r\n\r\n"
                              "{$R *.RES}\r\n\r\nbegin\r\n  Application.Initialize;\r\n  Application.Run;\r\nend.\r\n");
        write("Unit1.pas", "unit Unit1;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
        // Gives Unit1 a form, which the F12 and View menu tests expect to come up as
        // FormDesigner_Form1.
        write("Unit1.dfm", "object Form1: TForm1\r\n  Left = 192\r\n  Top = 107\r\n  Caption = 'Form1'\r\nend\r\n");
        // Lies beside the project but is not in its uses clause, so tests can add it, open it
        // alone or rewrite it.
        write("Unit2.pas", "unit Unit2;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
    }

    // Joins with a forward slash because scripts compare names as plain text, as in
    // "DIR/Unit1.pas".
    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    // A fatal assertion needs a function returning void, and it leaves just this function: after a
    // failed write the test is marked failed but carries on.
    void write(const QString& name, const QString& text) const { ASSERT_TRUE(vcl::writeAnsiFile(path(name), text)); }
    QString read(const QString& name) const
    {
        QString text;
        vcl::readAnsiFile(path(name), text);
        return text;
    }

    // Runs the script (DIR in it stands for the test's folder).
    IdeRun run(QString script, QStringList arguments = {})
    {
        // Replaces every "DIR" in upper case, not only those in paths, so a script must not use
        // these three letters for anything else. The parameter is a copy, so the caller's text is
        // untouched.
        script.replace(QLatin1String("DIR"), m_folder);
        write("script.js", script);
        QProcess ide;
        ide.setWorkingDirectory(m_folder);
        // Script errors and console.log output end up in one stream, so a test can search for
        // either without knowing which channel carried it.
        ide.setProcessChannelMode(QProcess::MergedChannels);
        // The caller's options come first, followed by the three arguments every scripted run
        // needs.
        arguments << QStringLiteral("--headless") << QStringLiteral("--script") << path("script.js");
        // The child inherits this process's environment, which is how the add-in tests pass the
        // name of their log file.
        ide.start(QStringLiteral(QVN_IDE), arguments);
        IdeRun result;
        // Also false when the program could not be started, not just after 60 seconds. In both
        // cases the result keeps exit code -1 and a fixed text in place of the IDE's own output.
        if (!ide.waitForFinished(60000)) {
            ide.kill();
            // Waits for the killed process to be gone before the QProcess is destroyed.
            ide.waitForFinished();
            result.output = QStringLiteral("qvn-ide did not finish");
            return result;
        }
        // After a crash QProcess's exit code means nothing, so it is replaced by -1 and cannot
        // pass for a real one.
        result.exitCode = ide.exitStatus() == QProcess::NormalExit ? ide.exitCode() : -1;
        result.output = QString::fromLocal8Bit(ide.readAll());
        return result;
    }

    QString m_folder;
};

} // namespace

// Selecting offsets 0 to 4 covers "unit", so typing "library" turns "unit Unit1;" into "library
// Unit1;". The save is checked from within the script and again from the file once the IDE has
// ended.
TEST_F(Script, OpensEditsAndSavesAProject)
{
    const IdeRun r = run(R"(
        if (!ide.open("DIR/Project1.dpr")) throw new Error("project not opened");
        if (ide.projectFiles().join() !== "DIR/Unit1.pas") throw new Error("units: " + ide.projectFiles());
        ide.open("DIR/Unit1.pas");
        var editor = ide.activeEditor();
        if (editor.fileName !== "DIR/Unit1.pas" || editor.readOnly) throw new Error("editor " + editor.fileName);
        editor.select(0, 4);
        editor.type("library");
        if (editor.text.indexOf("library Unit1;") !== 0) throw new Error("typed: " + editor.text);
        ide.find("FileSaveCommand").trigger();
        if (ide.fileText("DIR/Unit1.pas").indexOf("library Unit1;\r\n") !== 0) throw new Error("not saved");
        ide.addToProject("DIR/Unit2.pas");
        ide.find("FileSaveAllCommand").trigger();
        var menu = ide.mainMenu();
        if (menu.indexOf("ToolsMenu") < 0 || menu[0] !== "FileMenu") throw new Error("menu " + menu);
        var open = ide.find("FileOpenProjectCommand");
        if (open.hint !== "Open Project" || open.className !== "Action") throw new Error("hint " + open.hint);
        ide.exit(0);
    )");
    // Fatal, because after a script that stopped halfway the file checks below would only add
    // noise.
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(read("Unit1.pas").startsWith(QStringLiteral("library Unit1;\r\n")));
    // The semicolon that closed the clause becomes a comma, and Unit2 follows on its own indented
    // line. Its file is named relative to the project although the script passed the full path.
    EXPECT_TRUE(read("Project1.dpr").contains(QStringLiteral("Unit1 in 'Unit1.pas' {Form1},\r\n  Unit2 in 'Unit2.pas';")));
}

TEST_F(Script, FailureNamesTheScriptAndLine)
{
    const IdeRun r = run("ide.open(\"DIR/Unit1.pas\");\n\nide.find(\"NoSuchComponent\").trigger();\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains(path("script.js") + QStringLiteral(":3: TypeError"))) << r.output.toStdString();
}

TEST_F(Script, UnansweredPromptFailsWithItsText)
{
    const IdeRun r = run(R"(ide.open("DIR/Unit1.pas");
ide.activeEditor().type("x");
ide.find("FileCloseCommand").trigger();
ide.exit(0);
)");
    // Had the script gone on after the prompt, ide.exit(0) would have made this 0.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral(":3: Error: unanswered prompt: Save changes to Unit1.pas?"))) << r.output.toStdString();
}

TEST_F(Script, AnsweredPromptsAndExitCode)
{
    // The answer is registered before the command that raises the prompt. Its first argument is a
    // regular expression: the raw string passes "\\." on unchanged and JavaScript reads it as an
    // escaped dot.
    const IdeRun r = run(R"(
        ide.open("DIR/Unit1.pas");
        ide.activeEditor().type("x");
        ide.answer("^Save changes to Unit1\\.pas\\?$", "No");
        ide.find("FileCloseCommand").trigger();
        if (ide.modules().length !== 0) throw new Error("still open: " + ide.modules());
        if (ide.prompts.join() !== "Save changes to Unit1.pas?") throw new Error("prompts " + ide.prompts);
        ide.exit(7);
    )");
    // 7 differs from the success, script error and bad option codes, so it can only come from the
    // script's own ide.exit call.
    EXPECT_EQ(r.exitCode, 7) << r.output.toStdString();
    // Answering "No" closes the module and drops the typed "x", so the file still begins with
    // "unit".
    EXPECT_FALSE(read("Unit1.pas").startsWith(QLatin1Char('x')));
}

TEST_F(Script, AnswerThePromptCannotTakeFailsAtTheCallAndCancels)
{
    // The error for the unusable answer is raised from trigger(), where the script catches it. The
    // prompt counts as cancelled, so the module stays open and the length check passes.
    const IdeRun r = run(R"(ide.open("DIR/Unit1.pas");
ide.activeEditor().type("x");
ide.answer("^Save changes to Unit1\\.pas\\?$", "Maybe");
try { ide.find("FileCloseCommand").trigger(); } catch (e) { console.log("raised: " + e.message); }
if (ide.modules().length !== 1) throw new Error("closed: " + ide.modules());
)");
    // Catching the exception does not rescue the run: an answer that did not fit fails it even
    // though the script reaches its end.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("raised: no button \"Maybe\" for: Save changes to Unit1.pas?"))) << r.output.toStdString();
    EXPECT_FALSE(read("Unit1.pas").startsWith(QLatin1Char('x')));
}

TEST_F(Script, ReadOnlyBufferAndIncrementalSearchInTheEditor)
{
    // A read-only buffer must ignore letters as well as Backspace and Enter. Once it is writable
    // again, the letters after Ctrl+E belong to the search and select the start of
    // "implementation"; Esc brings back the normal status text, recognised by its "|".
    const IdeRun r = run(R"(
        ide.open("DIR/Unit1.pas");
        var editor = ide.activeEditor();
        editor.readOnly = true;
        editor.type("abc{Backspace}{Enter}");
        if (editor.modified) throw new Error("a read-only buffer changed");
        editor.readOnly = false;
        editor.setCursor(0);
        editor.type("{Ctrl+E}impl");
        var text = ide.find("StatusBar").text;
        if (text !== "Searching for: impl") throw new Error("status: " + text);
        if (editor.selection !== "impl") throw new Error("selection: " + editor.selection);
        editor.type("{Esc}");
        if (ide.find("StatusBar").text.indexOf("|") < 0) throw new Error("panels back: " + ide.find("StatusBar").text);
        if (editor.modified) throw new Error("searching typed into the buffer");
    )");
    // No script line calls ide.exit here: running to the end without an error gives 0.
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

TEST_F(Script, AddinGivenOnTheCommandLineIsLoadedAndTerminated)
{
    // Set in the test process for the child to inherit, and removed after the run so that later
    // tests in this process do not log to this file.
    qputenv("QVN_TEST_ADDIN_LOG", path("addin.log").toLocal8Bit());
    // The typed shortcut is the one the add-in binds to its Run Test item, so the log can show
    // that the binding reached the menu item.
    const IdeRun r = run(R"(
        var menu = ide.mainMenu();
        if (menu[menu.indexOf("ToolsMenu") + 1] !== "TestAddinMenu") throw new Error("menu " + menu);
        ide.open("DIR/Unit1.pas");
        ide.activeEditor().type("{Ctrl+Shift+T}");
    )", {QStringLiteral("--addin"), QStringLiteral(QVN_TEST_ADDIN)});
    qunsetenv("QVN_TEST_ADDIN_LOG");
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString log = read("addin.log");
    // The entry point writes "entered" before it registers anything, so no other line may come
    // earlier.
    EXPECT_TRUE(log.startsWith(QStringLiteral("entered\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ide 1 Unit1.pas\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("menu item run\n"))); // the key binding ran the menu item
    // The terminate procedure logs before it removes the wizard, and the wizard logs from its
    // destructor. This order at the very end shows that the IDE released its last reference to the
    // wizard during shutdown.
    EXPECT_TRUE(log.endsWith(QStringLiteral("terminate\nwizard destroyed\n"))) << log.toStdString();
}

TEST_F(Script, ChoosingAMenuItemOpensTheMenusAboveItFirst)
{
    qputenv("QVN_TEST_ADDIN_LOG", path("addin.log").toLocal8Bit());
    // Triggering the item has to run the click handler of the menu above it first, as opening that
    // menu by hand would.
    const IdeRun r = run(R"(ide.find("TestAddinRunItem").trigger();)",
                         {QStringLiteral("--addin"), QStringLiteral(QVN_TEST_ADDIN)});
    qunsetenv("QVN_TEST_ADDIN_LOG");
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString log = read("addin.log");
    // The two lines must be adjacent, and the leading line break makes the first a complete log
    // line.
    EXPECT_TRUE(log.contains(QStringLiteral("\nmenu opened\nmenu item run\n"))) << log.toStdString();
}

TEST_F(Script, ProfilesGiveTheHostsIdentity)
{
    struct Case {
        const char* profile;
        const char* product;
        const char* key;
    };
    const Case cases[] = {{"delphi", "Delphi", "Delphi"}, {"cbuilder", "C++Builder", "C++Builder"}};
    for (const Case& c : cases) {
        // The product name is put into the script itself, so a wrong profile throws and its actual
        // name appears in the output.
        const IdeRun r = run(QStringLiteral("if (ide.product !== '%1') throw new Error(ide.product);\n").arg(QLatin1String(c.product)),
                          {QStringLiteral("--profile"), QString::fromLatin1(c.profile)});
        EXPECT_EQ(r.exitCode, 0) << c.profile << ": " << r.output.toStdString();
    }
    // An unknown profile ends with 2, which tells a bad option from a failing script, which ends
    // with 1.
    const IdeRun bad = run(QString(), {QStringLiteral("--profile"), QStringLiteral("kylix")});
    EXPECT_EQ(bad.exitCode, 2);
}

TEST_F(Script, ModalFormsAreAnsweredByTheScript)
{
    const IdeRun r = run(R"(
        ide.answer("^Editor Options$", function (form) {
            if (form.className !== "QDialog") throw new Error("form " + form.className);
            ide.find("seFontSize").setText("14");
            return "OK";
        });
        ide.find("ToolsEditorOptionsCommand").trigger();
        if (ide.prompts.join() !== "Editor Options") throw new Error("prompts " + ide.prompts);
        ide.find("ToolsEditorOptionsCommand").trigger();
    )");
    EXPECT_NE(r.exitCode, 0); // the second showing was not answered
    EXPECT_TRUE(r.output.contains(QStringLiteral(":9: Error: unanswered prompt: Editor Options"))) << r.output.toStdString();
    // Read in the test's own process, so the font size must have left the IDE and reached the
    // stored registry.
    const auto size = win::Registry::instance().value(win::RootKey::CurrentUser,
                                                       "Software\\Borland\\Delphi\\5.0\\Editor\\Options", "Font Size");
    ASSERT_TRUE(size);
    // The script entered the text "14"; the option has to be stored as a number.
    EXPECT_EQ(size->number, 14u);
}

TEST_F(Script, ShortcutsWorkAsTheUserPressesThemInTheMainWindowAndTheEditor)
{
    // Keys are sent to the main window and to the editor in turn, since a shortcut has to work
    // from both. The list of prompts must hold "Open" and "Text to find:" once each, which would
    // not be so if both windows acted on one key press. F12 then goes from unit to form and back.
    const IdeRun r = run(R"(
        function check(what, ok) { if (!ok) throw new Error(what); }
        ide.open("DIR/Project1.dpr");
        ide.open("DIR/Unit1.pas");
        var editor = ide.activeEditor();
        editor.type("a");
        ide.find("AppBuilder").type("{Ctrl+S}");
        check("Ctrl+S in the main window saves", ide.fileText("DIR/Unit1.pas").indexOf("a") === 0);
        ide.answer("^Open$", "DIR/Unit2.pas");
        ide.find("AppBuilder").type("{Ctrl+O}");
        check("Ctrl+O in the main window opens: " + ide.modules(), ide.modules().indexOf("DIR/Unit2.pas") >= 0);

        editor = ide.activeEditor();
        check("Unit2 in front: " + editor.fileName, editor.fileName === "DIR/Unit2.pas");
        editor.type("b{Ctrl+S}");
        check("Ctrl+S in the editor saves", ide.fileText("DIR/Unit2.pas").indexOf("b") === 0);
        check("the editor had the keys: " + ide.activeWindow, ide.activeWindow === "EditWindow_0");
        ide.answer("^Text to find:$", "implementation");
        editor.setCursor(0);
        editor.type("{Ctrl+F}");
        check("Ctrl+F in the editor finds: " + editor.selection, editor.selection === "implementation");
        check("Ctrl+F asked once: " + ide.prompts, ide.prompts.join() === "Open,Text to find:");

        ide.open("DIR/Unit1.pas");
        ide.activeEditor().type("{F12}");
        check("F12 in the editor shows the form: " + ide.activeWindow, ide.activeWindow === "FormDesigner_Form1");
        ide.find("FormDesigner_Form1").type("{F12}");
        check("F12 in the form shows the unit: " + ide.activeWindow, ide.activeWindow === "EditWindow_0");
    )");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

// A letter typed after Alt+V or Alt+F picks an entry of the menu just opened. Nothing is modified
// here, so Exit raises no prompt that would need an answer, and the script can still look at the
// closed windows afterwards.
TEST_F(Script, TheMainMenuChosenWithTheKeyboard)
{
    // Toggle Form/Unit from the menu alternates; Exit closes the IDE on the first choice.
    const IdeRun r = run(R"(
        function check(what, ok) { if (!ok) throw new Error(what); }
        ide.open("DIR/Project1.dpr");
        ide.open("DIR/Unit1.pas");
        ide.find("AppBuilder").type("{Alt+V}u");
        check("the form comes up: " + ide.activeWindow, ide.activeWindow === "FormDesigner_Form1");
        ide.find("AppBuilder").type("{Alt+V}u");
        check("the unit comes back: " + ide.activeWindow, ide.activeWindow === "EditWindow_0");
        ide.find("AppBuilder").type("{Alt+F}x");
        check("one Exit closes everything: " + ide.modules(), ide.modules().length === 0);
        check("and the main window", !ide.find("AppBuilder").visible);
    )");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

TEST_F(Script, UsageNeedsNoDisplay)
{
    // Started directly, because run() would add --headless and a script.
    QProcess ide;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables a Qt GUI application finds no display and aborts, so the help text
    // has to be printed before one is created.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    ide.setProcessEnvironment(environment);
    ide.start(QStringLiteral(QVN_IDE), {QStringLiteral("--help")});
    ASSERT_TRUE(ide.waitForFinished(60000));
    EXPECT_EQ(ide.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ide.exitCode(), 0);
    // The channels are not merged here, so the usage text must arrive on standard output.
    const QString usage = QString::fromLocal8Bit(ide.readAllStandardOutput());
    EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: qvn-ide [options] files"))) << usage.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral("--script <file>")));
    // The options that exist for tests stand apart, after the user's.
    const qsizetype hooks = usage.indexOf(QStringLiteral("\nTest hooks (for tests and scripted runs):\n"));
    // A missing heading gives -1, which is greater than no index, so the assertion covers that
    // case too.
    ASSERT_GT(hooks, usage.indexOf(QStringLiteral("--addin <path>"))) << usage.toStdString();
    for (const char* option : {"--script <file>", "--headless", "--fail-editor <file:index>"})
        EXPECT_GT(usage.indexOf(QLatin1String(option)), hooks) << option;
}

TEST_F(Script, ReadOnlyFileOpensReadOnly)
{
    // Takes away the write permission before the IDE opens the file; the buffer must take its
    // read-only state from that.
    ASSERT_TRUE(QFile::setPermissions(path("Unit2.pas"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const IdeRun r = run(R"(
        ide.open("DIR/Unit2.pas");
        var editor = ide.activeEditor();
        if (!editor.readOnly) throw new Error("the buffer of a read-only file is writable");
        var status = ide.find("StatusBar").text;
        if (status.indexOf("Read only") < 0) throw new Error("status: " + status);
        editor.type("abc{Enter}");
        if (editor.modified) throw new Error("typed into a read-only file: " + editor.text);
    )");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

TEST_F(Script, SavedFileKeepsItsLineBreaks)
{
    // Replaces the fixture's CRLF version with one that has bare line feeds.
    qvntest::writeFile(path("Unit2.pas").toStdString(), "unit Unit2;\n\ninterface\n\nimplementation\n\nend.\n");
    const IdeRun r = run(R"(
        ide.open("DIR/Unit2.pas");
        ide.activeEditor().type("x");
        ide.find("FileSaveCommand").trigger();
    )");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Compared as a whole: apart from the typed "x", one converted line break is enough to fail.
    EXPECT_EQ(qvntest::readFile(path("Unit2.pas").toStdString()), "xunit Unit2;\n\ninterface\n\nimplementation\n\nend.\n");
}

TEST_F(Script, ToolbarsMenuBringsBackAClosedAddinToolBarWhichStaysAsItWasLeft)
{
    const QStringList addin{QStringLiteral("--addin"), QStringLiteral(QVN_TEST_ADDIN)};
    // Hides the add-in's bar through its View entry and the View bar through the context menu,
    // then leaves by the Exit command, so both bars are closed when the second process starts.
    const IdeRun first = run(R"(
        function check(what, ok) { if (!ok) throw new Error(what); }
        ide.processEvents();
        var bar = ide.find("TestAddinToolBar");
        check("the add-in's bar shows", bar.visible);
        var toolbars = ide.find("ViewToolbarsItem");
        toolbars.trigger();
        check("View > Toolbars lists every bar's toggle: " + toolbars.items,
              toolbars.items.join() === "ViewStandardItem,ViewViewItem,ViewTestAddinItem");
        check("the add-in's entry is checked", ide.find("ViewTestAddinItem").checked);
        ide.find("ViewTestAddinItem").trigger();
        check("the entry hides the bar", !bar.visible);
        var popup = ide.find("ToolbarsPopupMenu");
        popup.popup();
        check("the bars' context menu lists them too: " + popup.items,
              popup.items.join() === "ToolbarsStandardItem,ToolbarsViewItem,ToolbarsTestAddinItem");
        check("and the hidden one unchecked", !ide.find("ToolbarsTestAddinItem").checked);
        ide.find("ToolbarsViewItem").trigger();
        check("the context menu hides the View bar", !ide.find("ViewToolBar").visible);
        ide.find("FileExitCommand").trigger();
    )", addin);
    // The second run means something only if the first really left both bars hidden.
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();

    // The add-in creates its bar anew and makes it visible on every load, so finding it hidden
    // shows that the remembered state wins.
    const IdeRun second = run(R"(
        function check(what, ok) { if (!ok) throw new Error(what); }
        ide.processEvents();
        check("the add-in's bar stays closed", !ide.find("TestAddinToolBar").visible);
        check("and so does the View bar", !ide.find("ViewToolBar").visible);
        check("the standard bar shows", ide.find("StandardToolBar").visible);
        ide.find("ViewToolbarsItem").trigger();
        ide.find("ViewTestAddinItem").trigger();
        check("View > Toolbars brings it back", ide.find("TestAddinToolBar").visible);
    )", addin);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
}

TEST_F(Script, RightClickChoosesFromThePopupAndHoverShowsTheHint)
{
    // choose() names the entry before the right click opens the popup, and processEvents() lets
    // the popup run. The second round names an entry that does not exist and catches the error, so
    // the tool bar and hint checks still take place.
    const IdeRun r = run(R"(
        function check(what, ok) { if (!ok) throw new Error(what); }
        ide.open("DIR/Unit1.pas");
        var editor = ide.activeEditor();
        check("writable to begin with", !editor.readOnly);
        ide.choose("ReadOnlyItem");
        ide.find("Editor").rightClick(20, 10);
        ide.processEvents();
        check("the context menu's entry ran", editor.readOnly);
        var popup = ide.lastPopup;
        check("the popup read back: " + popup.name + " " + popup.items, popup.name === "EditorLocalMenu" &&
              popup.items.indexOf("ClosePageItem") === 0);
        try { ide.choose("NoSuchItem"); ide.find("Editor").rightClick(); ide.processEvents(); } catch (e) { console.log("raised: " + e.message); }

        var buttons = ide.find("StandardToolBar").buttons;
        check("the bar's buttons: " + JSON.stringify(buttons), buttons[2].name === "FileSaveCommand" && buttons[2].enabled &&
              buttons[2].hint === "Save" && buttons[0].visible);
        var bar = ide.find("StandardToolBar");
        ide.find("AppBuilder").show();
        bar.hover(buttons[0].x, buttons[0].y);
        check("hovering the first button shows its hint: '" + ide.hint + "'", ide.hint === "Unit");
    )");
    EXPECT_NE(r.exitCode, 0) << "the missing entry fails the script";
    EXPECT_TRUE(r.output.contains(QStringLiteral("raised: no entry \"NoSuchItem\" in the popup EditorLocalMenu"))) << r.output.toStdString();
    // The exit code is non-zero by design and cannot tell whether another check failed. A failed
    // check would print "Error: ", so its absence shows that the rest passed.
    EXPECT_FALSE(r.output.contains(QStringLiteral("Error: "))) << r.output.toStdString();
}
