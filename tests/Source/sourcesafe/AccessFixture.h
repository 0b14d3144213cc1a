#pragma once
// Shared set-up of the access-layer tests: a Qt application, SSAPI.DLL
// registered in this process's registry store, real SourceSafe databases in
// the sandbox, and modal forms answered through the modal runner.
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "QVNDBManagerImpl.h"
#include "QVNItemsManagerImpl.h"
#include "SourceSafeTypeLib_TLB.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace accesstest {

// SSAPI.DLL's own exports, loaded once for the whole process.
int registerLibrary();   // DllRegisterServer
int unregisterLibrary(); // DllUnregisterServer
QString libraryPath();
QString libraryFolder();

// A new database folder below the sandbox: SrcSafe.ini path. Users: Admin
// (no password), Joe ("secret").
QString createDatabase(const std::string& name);
// Adds a file with the given text to Project (created when missing) of the database.
void addFile(const QString& IniPath, const QString& Project, const QString& Name, const std::string& Text);

QString q(const std::string& text);

// A working copy's text (UTF-8), "<missing>" when there is no such file.
QString localText(const QString& path);
// Writes a working copy anew as UTF-8, a read-only one included.
void writeLocal(const QString& path, const QString& text);

// A modal form handler that types into the named line edits and presses a
// button; returns the form's result when it closed, mrCancel otherwise.
struct FormAnswer {
    QString title;                                  // the form's expected caption
    QList<QPair<QString, QString>> edits;           // line edit name -> text
    QString button;                                 // push button name
    std::function<void(QDialog*)> inspect;          // runs before typing
};
vcl::ModalHandler answerForms(QList<FormAnswer> answers, QStringList* seenTitles = nullptr);

// Removes SourceSafe's database list and settings and the stored users.
void resetSourceSafeKeys();

// Base fixture: registered library; scripted prompts and a modal handler
// that fail the test on anything unexpected.
class AccessTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vcl::ScriptedPrompts& prompts() { return *FPrompts; }

private:
    std::shared_ptr<vcl::ScriptedPrompts> FPrompts;
    std::shared_ptr<vcl::Prompts> FPrevious;
    vcl::ModalHandler FPreviousModal;
};

// The add-in's database and items managers, published in the globals while
// the test runs, over a new database named after the test whose user is
// Admin; at the end every item must have gone with its last reference.
class ManagersTest : public AccessTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Sets ini: a new database named after the test, unless a test brings its own.
    virtual void MakeDatabase();
    // The running test's name, for its database and folders.
    static std::string testName();

    QString ini;
    std::unique_ptr<TQVNDBManagerImpl> dbManager;
    std::unique_ptr<TQVNItemsManagerImpl> itemsManager;
    // Items alive when the managers were made.
    int itemsBefore = 0;
};

// Counts what is asked of a database object, handing out the root project
// wrapped so that listings of its children are counted too.
class CountingDatabase : public IVSSDatabase, public std::enable_shared_from_this<CountingDatabase> {
public:
    explicit CountingDatabase(std::shared_ptr<IVSSDatabase> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override;
    void Open(const std::string& ini, const std::string& user, const std::string& password) override;
    std::string SrcSafeIni() override { return m_inner->SrcSafeIni(); }
    std::string DatabaseName() override { return m_inner->DatabaseName(); }
    std::string UserName() override { return m_inner->UserName(); }
    std::string CurrentProject() override { return m_inner->CurrentProject(); }
    void SetCurrentProject(const std::string& project) override { m_inner->SetCurrentProject(project); }
    std::shared_ptr<IVSSItem> VSSItem(const std::string& spec, bool deleted) override;

    int rootFetches = 0;       // VSSItem("$/")
    int deletedLookups = 0;    // VSSItem(..., true)
    int rootListings = 0;      // Items() of the root

private:
    std::shared_ptr<IVSSDatabase> m_inner;
};

} // namespace accesstest
