#include "FakeIde.h"

#include "IDEHelpers.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include "vcl/Component.h"
#include "win/Files.h"

#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>

#include <ostream>

// Must be in QString's own namespace, the global one, for GoogleTest to pick it up by
// argument-dependent lookup.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using fake::Editor;
using fake::FormEditor;
using fake::Module;
using fake::SourceEditor;

// Builds a module of the plain kind, or of the fake kind named as T, such as a project or type
// library. The order of the editors is the index order the helpers see, so the first one listed is
// editor 0.
template <class T = Module>
std::shared_ptr<T> module(const QString& fileName, QList<std::shared_ptr<IOTAEditor>> editors = {})
{
    auto m = std::make_shared<T>(fileName);
    m->editors = std::move(editors);
    return m;
}

// The view count says how many windows show the source; 0 stands for a file that is loaded but not
// displayed.
std::shared_ptr<SourceEditor> source(const QString& fileName, int views = 1)
{
    return std::make_shared<SourceEditor>(fileName, views);
}

class IDEHelperTest : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    // The extension is global to the process and one test below switches it to .cpp, so each test
    // saves it and puts it back.
    void SetUp() override { m_unitExtension = QVNConsts()->UnitExtension; }
    void TearDown() override { QVNConsts()->UnitExtension = m_unitExtension; }

    // Creates a real file below the test folder and returns its path. The content is the same
    // whatever the name, since these tests look at existence and the read-only state, not at the
    // text.
    QString writeFile(const std::string& name, bool readOnly)
    {
        const QString path = QString::fromStdString((qvntest::makeDir("files") / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("unit Unit1;");
        file.close();
        // Set last: a file already marked read-only could not be opened for writing above.
        win::setReadOnly(path, readOnly);
        return path;
    }

    std::shared_ptr<fake::Ide> ide = std::make_shared<fake::Ide>();
    fake::ToolServicesFake tools;

private:
    // Declared after ide and tools because members are initialised in declaration order and this
    // one takes both. Destruction runs the other way, so it goes before the objects it refers to.
    const fake::IdeInstalled m_installed{ide, &tools};
    QString m_unitExtension;
};

} // namespace

TEST_F(IDEHelperTest, ServicesAreNullWithoutAnIde)
{
    // Both globals are emptied, so each helper must cope with having no IDE at all: names come
    // back empty, lookups null, saving false, and reloading does nothing.
    BorlandIDEServices.reset();
    ToolServices = nullptr;
    EXPECT_FALSE(TIDE::ActionServices());
    EXPECT_FALSE(TIDE::Services());
    EXPECT_TRUE(TIDEHelper::GetCurrentFileName().isEmpty());
    EXPECT_TRUE(TIDEHelper::GetActiveProjectFileName().isEmpty());
    EXPECT_FALSE(TIDEHelper::FindEditor(QStringLiteral("/p/Unit1.pas")));
    EXPECT_FALSE(TIDEHelper::SaveFile(QStringLiteral("/p/Unit1.pas")));
    EXPECT_NO_THROW(TIDEHelper::ReloadFile(QStringLiteral("/p/Unit1.pas")));

    BorlandIDEServices = ide;
    // The cast gives the address of the interface part inside the fake, which may differ from the
    // address of the object itself.
    EXPECT_EQ(TIDE::ModuleServices().get(), static_cast<IOTAModuleServices*>(ide.get()));
    EXPECT_FALSE(TIDE::NTAServices()); // not offered by this IDE
}

TEST_F(IDEHelperTest, CurrentFileNameTakesTheFrontBufferForCppFiles)
{
    // The front buffer counts only when the current file ends in .cpp, in either letter case. Then
    // it replaces the name completely: with no buffer the answer is empty, not the .cpp. The .hpp
    // row, in a folder called cpp, shows that the extension decides and not the letters anywhere
    // in the path.
    struct Row {
        const char* current;
        const char* topBuffer; // null: no buffer
        const char* expected;
    } rows[] = {
        {"/p/Unit1.pas", "/p/Other.pas", "/p/Unit1.pas"},
        {"/p/Unit1.cpp", "/p/Unit1.h", "/p/Unit1.h"},
        {"/p/UNIT1.CPP", "/p/Unit1.h", "/p/Unit1.h"},
        {"/p/Unit1.cpp", nullptr, ""},
        {"/p/cpp/Unit1.hpp", "/p/Unit1.cpp", "/p/cpp/Unit1.hpp"},
        {"", "/p/Unit1.h", ""},
    };
    for (const Row& row : rows) {
        tools.currentFile = QString::fromUtf8(row.current);
        ide->topBuffer = row.topBuffer ? source(QString::fromUtf8(row.topBuffer)) : nullptr;
        EXPECT_EQ(TIDEHelper::GetCurrentFileName(), QString::fromUtf8(row.expected)) << row.current;
    }
}

TEST_F(IDEHelperTest, FindModuleCaseRules)
{
    const auto unit = module(QStringLiteral("/p/Unit1.pas"));
    const auto upper = module(QStringLiteral("/p/UNIT2.PAS"));
    // Two modules of one name tell the direction of the walk: only a search from the end returns
    // the second.
    const auto first = module(QStringLiteral("/p/Twice.pas"));
    const auto last = module(QStringLiteral("/p/Twice.pas"));
    ide->modules = {unit, upper, first, last};

    // ideAnswer is what the IDE itself returns for the asked name. A wrong or missing answer sends
    // the helper to its own walk, which compares names exactly, whereas the IDE's answer may
    // differ in letter case.
    struct Row {
        const char* what;
        std::shared_ptr<IOTAModule> ideAnswer;
        const char* asked;
        std::shared_ptr<IOTAModule> expected;
    } rows[] = {
        {"IDE answer equal ignoring case is taken", unit, "/P/unit1.PAS", unit},
        {"IDE answer for another file: exact walk", upper, "/p/Unit1.pas", unit},
        {"walk does not accept another letter case", nullptr, "/p/Unit2.pas", nullptr},
        {"walk finds the exact name", nullptr, "/p/UNIT2.PAS", upper},
        {"walk goes from the last module down", nullptr, "/p/Twice.pas", last},
        {"nothing of that name", nullptr, "/p/None.pas", nullptr},
    };
    for (const Row& row : rows) {
        // Captures the row by reference, so this function is valid only during the current pass of
        // the loop.
        ide->findAnswer = [&row](const QString&) { return row.ideAnswer; };
        EXPECT_EQ(TIDEHelper::FindModule(QString::fromUtf8(row.asked)), row.expected) << row.what;
    }

    // Removes the last function, whose captured row no longer exists after the loop.
    ide->findAnswer = nullptr;
    const auto project = module<fake::Project>(QStringLiteral("/p/Project1.dpr"));
    ide->modules << project;
    EXPECT_EQ(TIDEHelper::FindProject(QStringLiteral("/p/project1.dpr")), project);
    // The module is there, but it is not a project, so the result is null.
    EXPECT_FALSE(TIDEHelper::FindProject(QStringLiteral("/p/Unit1.pas")));
}

TEST_F(IDEHelperTest, EditorIndexRetry)
{
    const auto e0 = source(QStringLiteral("/p/Unit1.pas"));
    const auto e1 = std::make_shared<FormEditor>(QStringLiteral("/p/Unit1.dfm"));
    const auto m = module(QStringLiteral("/p/Unit1.pas"), {e0, e1});

    EXPECT_EQ(TIDEHelper::GetModuleFileEditor(m, 0), e0);
    // A failing index raises the error that the helper answers with a retry; a broken index, used
    // further down, raises a plain std::runtime_error that must reach the caller.
    m->failingIndexes = {0};
    EXPECT_EQ(TIDEHelper::GetModuleFileEditor(m, 0), e1) << "one retry at the next index";
    // Asking for 0 fails, then 1 fails, and the helper stops there instead of trying further
    // indexes.
    m->failingIndexes = {0, 1};
    EXPECT_FALSE(TIDEHelper::GetModuleFileEditor(m, 0)) << "the retry failing too gives null";
    m->failingIndexes = {};
    m->brokenIndexes = {0};
    EXPECT_THROW(TIDEHelper::GetModuleFileEditor(m, 0), std::runtime_error) << "other failures pass on";

    // The loops over a module's editors go through the retry.
    m->brokenIndexes = {};
    m->failingIndexes = {0};
    // Editor 0 cannot be read, but asking for it yields e1 through the retry, so the search still
    // reaches the form.
    EXPECT_EQ(TIDEHelper::GetFormEditor(m), e1);
    EXPECT_EQ(TIDEHelper::FindModuleEditor(m, QStringLiteral("/p/UNIT1.DFM")), e1);
}

TEST_F(IDEHelperTest, FindEditorThroughModuleUnitAndWalk)
{
    const auto pas = source(QStringLiteral("/p/Unit1.pas"));
    const auto dfm = std::make_shared<FormEditor>(QStringLiteral("/p/Unit1.dfm"));
    const auto delphiUnit = module(QStringLiteral("/p/Unit1.pas"), {pas, dfm});
    const auto cpp = source(QStringLiteral("/p/Unit2.cpp"));
    const auto header = source(QStringLiteral("/p/Unit2.h"));
    const auto cppUnit = module(QStringLiteral("/p/Unit2.cpp"), {cpp, header});
    // Its name matches neither a module nor a unit's module, so only the walk over all modules can
    // find it.
    const auto stray = source(QStringLiteral("/p/Stray.inc"));
    const auto holder = module(QStringLiteral("/p/Holder.pas"), {stray});
    // This module has the asked name but no editors, while another module holds an editor of that
    // name. The module found by name settles the matter, so the lookup gives null and does not go
    // on to the walk.
    const auto emptyModule = module(QStringLiteral("/p/Empty.txt"));
    const auto elsewhere = source(QStringLiteral("/p/Empty.txt"));
    ide->modules = {delphiUnit, cppUnit, holder, emptyModule, module(QStringLiteral("/p/X.pas"), {elsewhere})};

    EXPECT_EQ(TIDEHelper::FindEditor(QStringLiteral("/p/Unit1.dfm")), dfm) << "form found through its unit";
    EXPECT_EQ(TIDEHelper::FindEditor(QStringLiteral("/p/unit1.PAS")), pas);
    EXPECT_EQ(TIDEHelper::FindEditor(QStringLiteral("/p/Stray.inc")), stray) << "walk over every module";
    EXPECT_FALSE(TIDEHelper::FindEditor(QStringLiteral("/p/Empty.txt"))) << "the module's answer stands";
    EXPECT_FALSE(TIDEHelper::FindEditor(QStringLiteral("/p/None.pas")));

    // The unit's module answers before the walk: an earlier module that also
    // holds an editor of that name is not asked.
    const auto copy = std::make_shared<FormEditor>(QStringLiteral("/p/Unit1.dfm"));
    // The copy sits in the earlier module and the genuine form in the later one, so the result
    // shows which path found it.
    ide->modules = {module(QStringLiteral("/p/Copies.pas"), {copy}), delphiUnit};
    EXPECT_EQ(TIDEHelper::FindEditor(QStringLiteral("/p/Unit1.dfm")), dfm) << "found through its unit, not by the walk";

    ide->modules = {delphiUnit, cppUnit, holder, emptyModule, module(QStringLiteral("/p/X.pas"), {elsewhere})};
    // With this extension /p/Unit2.h leads to /p/Unit2.cpp, whose module holds the header as its
    // second editor. TearDown restores the old value.
    QVNConsts()->UnitExtension = QStringLiteral(".cpp");
    EXPECT_EQ(TIDEHelper::FindEditor(QStringLiteral("/p/Unit2.h")), header) << "header found through its unit";
}

TEST_F(IDEHelperTest, ActiveProjectAndGroup)
{
    const auto p1 = module<fake::Project>(QStringLiteral("/p/One.dpr"));
    const auto p2 = module<fake::Project>(QStringLiteral("/p/Two.dpr"));
    const auto group = module<fake::Group>(QStringLiteral("/p/Group.bpg"));
    const auto unit = module(QStringLiteral("/p/Unit1.pas"));

    // The unit comes first to show that modules which are not projects are passed over.
    ide->modules = {unit, p1, p2};
    EXPECT_FALSE(TIDEHelper::GetProjectGroup());
    EXPECT_EQ(TIDEHelper::GetActiveProject(), p1) << "first project module without a group";

    ide->modules = {unit, p1, p2, group};
    // The active project is deliberately not the first, so Two.dpr can only have come from the
    // group.
    group->active = p2;
    EXPECT_EQ(TIDEHelper::GetProjectGroup(), group);
    EXPECT_EQ(TIDEHelper::GetActiveProjectFileName(), QStringLiteral("/p/Two.dpr"));

    // A group that raises an error is treated as absent, and the walk finds the first project, p1.
    group->fails = true;
    EXPECT_EQ(TIDEHelper::GetActiveProject(), p1) << "a failing group is forgotten";

    group->fails = false;
    // A group that answers null is different from one that fails: the answer is accepted, and no
    // project is picked from the modules.
    group->active = nullptr;
    EXPECT_FALSE(TIDEHelper::GetActiveProject()) << "no module walk behind a group";
    EXPECT_TRUE(TIDEHelper::GetActiveProjectFileName().isEmpty());
}

TEST_F(IDEHelperTest, CurrentEditorAndModule)
{
    const auto pas = source(QStringLiteral("/p/Unit1.pas"));
    const auto dfm = std::make_shared<FormEditor>(QStringLiteral("/p/Unit1.dfm"));
    const auto unit = module(QStringLiteral("/p/Unit1.pas"), {pas, dfm});
    ide->modules = {unit};
    // No current module has been set yet, which gives an empty name and not an error.
    EXPECT_TRUE(TIDEHelper::GetCurrentModuleFileName().isEmpty());
    ide->current = unit;
    EXPECT_EQ(TIDEHelper::GetCurrentModuleFileName(), QStringLiteral("/p/Unit1.pas"));

    tools.currentFile = QString();
    EXPECT_FALSE(TIDEHelper::GetCurrentEditor());
    tools.currentFile = QStringLiteral("/p/Unit1.dfm");
    EXPECT_EQ(TIDEHelper::GetCurrentEditor(), dfm);
    // No module has an editor for this file, so the helper falls back to the module that is
    // current.
    tools.currentFile = QStringLiteral("/p/Other.pas");
    EXPECT_EQ(TIDEHelper::GetCurrentEditor(), pas) << "editor 0 of the current module";
    const auto header = source(QStringLiteral("/p/Unit2.h"));
    // The header belongs to no module in the list, so it can only be returned straight from the
    // front buffer.
    ide->topBuffer = header;
    tools.currentFile = QStringLiteral("/p/Unit2.cpp");
    EXPECT_EQ(TIDEHelper::GetCurrentEditor(), header) << "the front buffer for a .cpp";
    EXPECT_EQ(TIDEHelper::GetTopBufferFileName(), QStringLiteral("/p/Unit2.h"));

    // The current module has no editors, so the fallback to editor 0 has nothing to give. The
    // front buffer is still set, but does not count for a .txt file.
    ide->current = module(QStringLiteral("/p/Empty.txt"));
    tools.currentFile = QStringLiteral("/p/Empty.txt");
    EXPECT_FALSE(TIDEHelper::GetCurrentEditor());
}

TEST_F(IDEHelperTest, FormAndSourceEditorsNeedAModule)
{
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one initializer list.
    for (auto call : {+[] { TIDEHelper::GetFormEditor(nullptr); }, +[] { TIDEHelper::GetSourceEditor(nullptr); }}) {
        try {
            call();
            // Reached only if the call returned normally. An exception of another type is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Assertion failure (")));
            EXPECT_TRUE(e.Message().contains(QStringLiteral("IDEHelpers")));
        }
    }
    const auto dfm = std::make_shared<FormEditor>(QStringLiteral("/p/Unit1.dfm"));
    const auto pas = source(QStringLiteral("/p/Unit1.pas"));
    // The form comes first here, so a source search that simply took editor 0 would return the
    // wrong one.
    const auto unit = module(QStringLiteral("/p/Unit1.pas"), {dfm, pas});
    EXPECT_EQ(TIDEHelper::GetSourceEditor(unit), pas);
    EXPECT_EQ(TIDEHelper::GetFormEditor(unit), dfm);
    EXPECT_FALSE(TIDEHelper::GetFormEditor(module(QStringLiteral("/p/Plain.txt"), {source("/p/Plain.txt")})));
}

TEST_F(IDEHelperTest, ShowFileAndReadOnly)
{
    // The shown field is the expected number of times the editor was brought up. The visibility
    // condition holds back only a source without a window; a form editor is shown regardless.
    struct Row {
        const char* what;
        std::shared_ptr<Editor> editor;
        bool onlyIfVisible;
        int shown;
    } rows[] = {
        {"source in a window", std::make_shared<SourceEditor>("/p/A.pas", 1), true, 1},
        {"source in no window, only if visible", std::make_shared<SourceEditor>("/p/A.pas", 0), true, 0},
        {"source in no window, always", std::make_shared<SourceEditor>("/p/A.pas", 0), false, 1},
        {"form editor, only if visible", std::make_shared<FormEditor>("/p/A.pas"), true, 1},
    };
    for (const Row& row : rows) {
        ide->modules = {module(QStringLiteral("/p/A.pas"), {row.editor})};
        TIDEHelper::ShowFile(QStringLiteral("/p/A.pas"), row.onlyIfVisible);
        EXPECT_EQ(row.editor->shown, row.shown) << row.what;
    }
    // A file that no module holds is passed over silently.
    EXPECT_NO_THROW(TIDEHelper::ShowFile(QStringLiteral("/p/Missing.pas"), false));

    const auto buffer = source(QStringLiteral("/p/B.pas"));
    ide->modules = {module(QStringLiteral("/p/B.pas"), {buffer})};
    TIDEHelper::SetReadOnly(QStringLiteral("/p/B.pas"), true);
    EXPECT_TRUE(buffer->readOnly);
    // Asked in another letter case, the same buffer must be found again and unlocked.
    TIDEHelper::SetReadOnly(QStringLiteral("/p/b.pas"), false);
    EXPECT_FALSE(buffer->readOnly);
}

TEST_F(IDEHelperTest, SaveAndReloadPlainFiles)
{
    // The file has to exist, since reloading a missing one would close it instead.
    const QString file = writeFile("Unit1.pas", false);
    EXPECT_TRUE(TIDEHelper::SaveFile(file));
    TIDEHelper::ReloadFile(file);
    EXPECT_EQ(ide->journal, QStringList({"Save " + file, "Reload " + file}));
}

TEST_F(IDEHelperTest, ReloadFailureOfAnExistingFileTakesTheReadOnlyStateAndRaises)
{
    for (bool readOnly : {true, false}) {
        const QString file = writeFile(readOnly ? "Locked.pas" : "Open.pas", readOnly);
        const auto buffer = source(file);
        // The buffer starts in the opposite state, so the check below passes only if the helper
        // really copied the state of the file on disk.
        buffer->readOnly = !readOnly;
        ide->modules = {module(file, {buffer})};
        ide->reloadFails = true;
        ide->journal.clear();
        // The file exists, so the error is passed to the caller and the module stays open; the
        // journal holds the attempt alone.
        EXPECT_THROW(TIDEHelper::ReloadFile(file), std::runtime_error);
        EXPECT_EQ(buffer->readOnly, readOnly);
        EXPECT_EQ(ide->journal, QStringList({"Reload " + file})) << "not closed";
    }
}

TEST_F(IDEHelperTest, DeletedFileIsClosedInsteadOfReloaded)
{
    // Only the folder is created. The file itself is never written, so it counts as deleted.
    const QString file = QString::fromStdString((qvntest::makeDir("gone") / "Unit1.pas").string());
    for (bool reloadFails : {false, true}) {
        ide->modules = {module(file, {source(file)})};
        ide->reloadFails = reloadFails;
        ide->journal.clear();
        EXPECT_NO_THROW(TIDEHelper::ReloadFile(file));
        // The fake journals a reload even when it fails, as the test before shows. A journal with
        // just the close therefore means that no reload was tried, whichever way it would have
        // ended.
        EXPECT_EQ(ide->journal, QStringList({"Close " + file}));
    }
}

TEST_F(IDEHelperTest, TypeLibrariesAreReopened)
{
    const QString tlb = writeFile("Project1.tlb", false);
    const QString pas = writeFile("Project1_TLB.pas", false);
    QWidget editorForm;
    // The helper recognises the library's editor form by this class name, so an ordinary widget
    // can play the part.
    vcl::setClassName(&editorForm, QStringLiteral("TTypeLibEditForm"));
    // A visible window unrelated to the library, used to observe whether drawing is suspended and
    // resumed.
    QWidget other;
    other.show();

    // The journal lists what follows the closing of the library. Opening the source again happens
    // whenever there was one; it is closed afterwards only if it had no window and the library's
    // editor is hidden. So 0 views with a hidden editor gives open, open, close, and 1 view gives
    // open, open.
    struct Row {
        const char* what;
        int sourceViews; // -1: the library has no source
        bool editorVisible;
        QStringList journal;
    } rows[] = {
        {"closed source stays closed", 0, false, {"Open " + tlb, "Open " + pas, "Close " + pas}},
        {"source in a window is kept", 1, false, {"Open " + tlb, "Open " + pas}},
        {"source kept for a visible library editor", 0, true, {"Open " + tlb, "Open " + pas}},
        {"no source", -1, false, {"Open " + tlb}},
    };
    for (const Row& row : rows) {
        const auto lib = module<fake::TypeLib>(tlb);
        if (row.sourceViews >= 0)
            lib->editors = {source(pas, row.sourceViews)};
        bool frozenWhileClosing = false;
        bool forced = false;
        // Runs in the middle of ReloadFile, the only moment at which the suspended drawing can be
        // seen from outside.
        lib->onClose = [&](bool force) {
            forced = force;
            frozenWhileClosing = !other.updatesEnabled();
            ide->journal << "CloseModule";
        };
        ide->modules = {lib};
        ide->journal.clear();
        // Set before the reload, which takes the visibility into account when deciding whether the
        // source stays open.
        editorForm.setVisible(row.editorVisible);

        TIDEHelper::ReloadFile(tlb);
        EXPECT_EQ(ide->journal, QStringList{"CloseModule"} + row.journal) << row.what;
        EXPECT_TRUE(forced) << row.what;
        EXPECT_TRUE(frozenWhileClosing) << row.what;
        EXPECT_TRUE(other.updatesEnabled()) << row.what;
    }
    // The last row left the form hidden, so it is found whether or not it is visible.
    EXPECT_EQ(TIDEHelper::FindTypeLibEditForm(), &editorForm);
}

TEST_F(IDEHelperTest, DrawingIsThawedWhenReopeningFails)
{
    QWidget other;
    other.show();
    const QString file = writeFile("Broken.tlb", true);
    const auto lib = module<fake::TypeLib>(file);
    // Fails at the first step of reopening, after drawing may already have been suspended.
    lib->onClose = [](bool) { throw std::runtime_error("close failed"); };
    ide->modules = {lib};
    EXPECT_THROW(TIDEHelper::ReloadFile(file), std::runtime_error) << "the file still exists";
    // Drawing must resume on the error path too, or the windows would stay frozen after the
    // exception.
    EXPECT_TRUE(other.updatesEnabled());
    // Nothing was opened after the failed close.
    EXPECT_TRUE(ide->journal.isEmpty());
}

TEST_F(IDEHelperTest, ModuleOwners)
{
    const auto p1 = module<fake::Project>(QStringLiteral("/p/One.dpr"));
    const auto unit = module(QStringLiteral("/p/Unit1.pas"));
    // One owner is listed, so index 0 is the only valid one below.
    unit->owners = {p1};
    EXPECT_EQ(TIDEHelper::GetModuleOwnerCount(unit), 1);
    EXPECT_EQ(TIDEHelper::GetModuleOwner(unit, 0)->GetFileName(), QStringLiteral("/p/One.dpr"));
}
