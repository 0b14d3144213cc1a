#pragma once
// Shared set-up of the operations tests: a real IDE (offscreen) that items
// save and reload their files through, a real SourceSafe database in the
// sandbox with two users, each with a working folder of $/Proj, and the
// add-in's database and items managers. Prompts and modal forms are
// answered through the scripted seams of AccessTest.
#include "AccessFixture.h"

#include "host/Ide.h"
#include "QVNTypes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace operationstest {

class OperationsTest : public accesstest::ManagersTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Sets ini, adminFolder and joeFolder: a new database holding $/Proj's
    // files and two empty working folders, unless a test brings its own.
    void MakeDatabase() override;

    // Each file of $/Proj ("a.pas" ... "e.pas") starts as "unit <name>;\n".
    // The current user's (Admin's) item of a file of its working folder.
    std::shared_ptr<IQVNItem> item(const QString& name);
    TQVNItemList items(const QStringList& names);
    // Admin's copy of the file.
    QString local(const QString& name) const { return adminFolder + QLatin1Char('/') + name; }
    QString read(const QString& fileName) const { return accesstest::localText(fileName); }
    void write(const QString& fileName, const QString& text) const { accesstest::writeLocal(fileName, text); }
    // Admin checks the file out, the local copy fetched and made writeable.
    void checkOut(const QString& name);
    // Joe checks the file out into his working folder.
    void joeChecksOut(const QString& name);
    // Joe checks in a new text of the file (checking it out first).
    void joeChecksIn(const QString& name, const std::string& text);
    // SS.EXE run as Joe would run it; its output.
    std::string ss(const std::vector<std::string>& args) const;
    // Whether ss Status names the user as holding $/Proj's file.
    bool checkedOutBy(const QString& name, const std::string& user) const;
    // A Delphi project "<name>.dpr" in the folder using the given units; its file name.
    static QString writeProject(const QString& folder, const QString& name, const QStringList& units);

    std::shared_ptr<host::Ide> ide;
    QString adminFolder; // bound to $/Proj for Admin, the add-in's user
    QString joeFolder;   // Joe's working folder of $/Proj
};

} // namespace operationstest
