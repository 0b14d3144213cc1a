// Add, Remove, deleting local files, Purge and Recover over a real database
// and a real IDE, with Joe working in his own folder at the same time. Each
// executor comes from the executor factory, as the commands make them.
#include "ExecutorTest.h"

#include "vcl/AnsiText.h"
#include "vss/vssengine.h"
#include "IDEHelpers.h"
#include "QVNDBManagerImpl.h"
#include "QVNExecute.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "TestSupport.h"
#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uQVNExecuteFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <optional>

using namespace operationstest;
using accesstest::q;

namespace {

class AddRemove : public ExecutorTest {
protected:
    // A new file of Admin's, not in SourceSafe, and its item.
    std::shared_ptr<IQVNItem> newFile(const QString& fileName, const QString& text = QStringLiteral("unit x;\n"))
    {
        QDir().mkpath(QVNFolderOf(fileName));
        write(fileName, text);
        std::shared_ptr<IQVNItem> result;
        ItemsManager->GetFileItem(fileName, result);
        return result;
    }

    // What the database holds at Spec (deleted items too), seen by a new session.
    std::optional<vss::Item> found(const std::string& spec) const
    {
        vss::Database db(ini.toStdString());
        db.logOn("Admin", "");
        return db.find(spec, true);
    }
    // Joe adds a file of that name and text to $/Proj from his folder.
    void joeAdds(const std::string& name, const std::string& text) const
    {
        vss::Database db(ini.toStdString());
        db.logOn("Joe", "secret");
        db.addFileContent(db.item("$/Proj", false), name, vss::Bytes(text.begin(), text.end()), false, "Joe's");
    }
    // The open IDE projects holding the file.
    int projectsHolding(const QString& fileName) const
    {
        const auto module = TIDEHelper::FindModule(fileName);
        return module ? TIDEHelper::GetModuleOwnerCount(module) : -1;
    }
};

} // namespace

// A file whose folder maps below projects that do not exist yet gets them,
// the upper first, and goes into the deepest; a file of the bound folder
// itself goes straight into $/Proj. Both with the comment, read-only after.
TEST_F(AddRemove, AddCreatesTheMissingProjectsTopDownAndAddsIntoTheDeepest)
{
    const QString deep = local("src/deep/x.pas");
    QDir().mkpath(QVNFolderOf(deep));
    write(deep, "unit x;\n");
    std::shared_ptr<IQVNItem> deepItem;
    ItemsManager->GetProjectFileItem(deep, local("Project1.dpr"), deepItem);
    ASSERT_EQ(deepItem->GetSpec(), "$/Proj/src/deep/x.pas");
    TQVNItemList list;
    list.Add(deepItem);
    list.Add(newFile(local("n.pas"), "unit n;\n"));

    const auto exec = QVNExecuteFactory->CreateAddFile();
    exec->Run(list, QStringLiteral("new units"));

    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    const auto src = found("$/Proj/src"), sub = found("$/Proj/src/deep"), x = found("$/Proj/src/deep/x.pas");
    ASSERT_TRUE(src && sub && x);
    EXPECT_TRUE(src->isProject() && sub->isProject() && !x->isProject());
    EXPECT_EQ(sub->parentId, src->id);
    EXPECT_EQ(x->parentId, sub->id);
    EXPECT_EQ(stored("src/deep/x.pas"), "unit x;\n");
    EXPECT_EQ(stored("n.pas"), "unit n;\n");
    EXPECT_TRUE(deepItem->Exists());
    EXPECT_TRUE(IsReadOnly(deep)) << "added read-only, as the stored options say";
    vss::Database db(ini.toStdString());
    db.logOn("Admin", "");
    EXPECT_EQ(db.history(db.item("$/Proj/n.pas", false), 0).back().comment, "new units");
}

// The options the user set for the run reach SourceSafe: kept checked out
// and writeable, or checked in and read-only.
TEST_F(AddRemove, AddTakesTheRunsOptions)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept checked out" : "checked in");
        const QString name = keep ? "kept.pas" : "in.pas";
        TQVNItemList list;
        list.Add(newFile(local(name)));
        const auto exec = QVNExecuteFactory->CreateAddFile();
        exec->Flags().KeepCheckedOut = keep;
        exec->Flags().ReadOnly = !keep;

        exec->Run(list, QString());

        EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
        EXPECT_EQ(list.Items(0)->GetCheckOutState(), keep ? cosCheckedOutByMe : cosNotCheckedOut);
        EXPECT_EQ(IsWriteable(local(name)), keep);
    }
}

// A file outside every mapped folder asks for its parent project. No skips
// it without a word; Yes says that picking the project is not available yet.
// Either way the next file is added.
TEST_F(AddRemove, AddOfAFileOutsideEveryMappingAsksForItsParent)
{
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        logs.clear();
        const QString outside = q((qvntest::makeDir(answer == IDYES ? "yes" : "no") / "lost.pas").string());
        const QString mapped = local(answer == IDYES ? "y.pas" : "n.pas");
        TQVNItemList list;
        list.Add(newFile(outside));
        list.Add(newFile(mapped));
        QStringList progressWhileAsked;
        vcl::ScriptedPrompts::Answer yesOrNo;
        yesOrNo.result = answer;
        prompts().expect({vcl::PromptKind::MessageBox,
                          QStringLiteral("^Quorvane can not find the parent project for ") +
                              QRegularExpression::escape(outside) +
                              QStringLiteral("\\. \rWould you like to select it\\?$"),
                          yesOrNo,
                          [&](const vcl::ShownPrompt&) { progressWhileAsked = progressShown(); }});

        QVNExecuteFactory->CreateAddFile()->Run(list, QString());

        EXPECT_TRUE(prompts().pending().isEmpty());
        EXPECT_EQ(progressWhileAsked, QStringList({"Adding Files... paused"}))
            << "progress shows even for two files, its animation stopped behind the question";
        EXPECT_EQ(prompts().shownPrompts().back().flags & (MB_YESNO | MB_ICONQUESTION), MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            EXPECT_EQ(logs, QList<QStringList>({{"lost.pas - Selecting a parent project is not available yet"}}));
        } else {
            EXPECT_TRUE(logs.isEmpty()) << "declining skips the file silently";
        }
        EXPECT_FALSE(list.Items(0)->Exists());
        EXPECT_TRUE(IsWriteable(outside));
        EXPECT_TRUE(list.Items(1)->Exists()) << "the run goes on";
    }
}

// A file whose database stays offline (the log-on cancelled) has no place to
// go either: the question comes, and No skips it without a word.
TEST_F(AddRemove, AddIntoADatabaseLeftOfflineAsksForTheParent)
{
    const QString otherIni = accesstest::createDatabase("offline");
    accesstest::addFile(otherIni, "$/Proj", "a.pas", "unit a;\n");
    QVNRegFactory->CreateRegUser()->SetUserName(otherIni, "Joe");
    const QString folder = q(qvntest::makeDir("offline-admin/proj").string());
    ItemsManager->SetFolderMapping(folder, otherIni, "$/Proj");
    const auto file = newFile(folder + "/new.pas");
    ASSERT_EQ(file->GetSpec(), "$/Proj/new.pas");
    prompts().expectMessageBox(QStringLiteral("^Quorvane can not find the parent project for .*/new\\.pas\\."), IDNO);
    TQVNItemList list;
    list.Add(file);

    {
        vcl::ScopedModalHandler logOn(accesstest::answerForms({{"SourceSafe Logon", {}, "btnCancel", {}}}));
        QVNExecuteFactory->CreateAddFile()->Run(list, QString());
    }

    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_FALSE(file->GetDatabase()->IsOnline());
    vss::Database db(otherIni.toStdString());
    db.logOn("Admin", "");
    EXPECT_FALSE(db.find("$/Proj/new.pas", true));
}

// What SourceSafe refuses is one line of the log each, and nothing of it is
// written: a name Joe added meanwhile keeps Joe's version, a name SourceSafe
// does not take is not stored, nor is a file whose project name it does not
// take. The local files stay as they were; the last file is added.
TEST_F(AddRemove, AddsSourceSafeRefusesAreLinesOfTheLogAndTheRunGoesOn)
{
    const auto taken = newFile(local("new.pas"), "unit new; // Admin's\n");
    EXPECT_FALSE(taken->Exists());
    joeAdds("new.pas", "unit new; // Joe's\n");
    const auto badName = newFile(local("tab\tname.pas"));
    const QString inBadFolder = local("bad\tdir/y.pas");
    QDir().mkpath(QVNFolderOf(inBadFolder));
    write(inBadFolder, "unit y;\n");
    std::shared_ptr<IQVNItem> badFolder;
    ItemsManager->GetProjectFileItem(inBadFolder, local("Project1.dpr"), badFolder);
    TQVNItemList list;
    for (const auto& each : {taken, badName, badFolder, newFile(local("ok.pas"))})
        list.Add(each);

    QVNExecuteFactory->CreateAddFile()->Run(list, QString());

    EXPECT_EQ(logs, QList<QStringList>({{"new.pas - An item with the name $/Proj/new.pas already exists",
                                         "tab\tname.pas - \"tab\tname.pas\" is not a valid SourceSafe name",
                                         "y.pas - \"bad\tdir\" is not a valid SourceSafe name"}}));
    EXPECT_EQ(stored("new.pas"), "unit new; // Joe's\n");
    vss::Database db(ini.toStdString());
    db.logOn("Admin", "");
    EXPECT_EQ(db.history(db.item("$/Proj/new.pas", false), 0).size(), 1u) << "Joe's version is the only one";
    EXPECT_EQ(read(local("new.pas")), "unit new; // Admin's\n");
    EXPECT_TRUE(IsWriteable(local("new.pas")));
    EXPECT_FALSE(found("$/Proj/tab\tname.pas"));
    EXPECT_FALSE(found("$/Proj/bad\tdir"));
    EXPECT_TRUE(IsWriteable(inBadFolder));
    EXPECT_TRUE(found("$/Proj/ok.pas"));
}

// Removing marks the files deleted in SourceSafe; each local copy stays,
// writeable, and stays in the IDE project. A file Joe has checked out is
// refused with SourceSafe's reason and left as it was.
TEST_F(AddRemove, RemoveMarksDeletedAndLeavesTheLocalCopyWriteableInItsProject)
{
    ide->openFile(writeProject(adminFolder, QStringLiteral("Project1"), {"a.pas", "b.pas"}));
    ide->openFile(local("a.pas"));
    joeChecksOut("b.pas");

    QVNExecuteFactory->CreateRemoveFile()->Run(items({"a.pas", "b.pas", "c.pas"}), QString());

    EXPECT_EQ(logs, QList<QStringList>({{"b.pas - $/Proj/b.pas cannot be deleted: it is checked out by Joe"}}));
    for (const char* name : {"a.pas", "c.pas"}) {
        SCOPED_TRACE(name);
        const auto file = found(std::string("$/Proj/") + name);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->deleted);
        EXPECT_EQ(read(local(name)), QStringLiteral("unit %1;\n").arg(name));
        EXPECT_TRUE(IsWriteable(local(name)));
        EXPECT_TRUE(item(name)->IsDeleted());
    }
    EXPECT_EQ(projectsHolding(local("a.pas")), 1) << "the file stays in the IDE project";
    EXPECT_FALSE(found("$/Proj/b.pas")->deleted);
    EXPECT_TRUE(IsReadOnly(local("b.pas")));
    EXPECT_EQ(item("b.pas")->GetCheckOutState(), cosCheckedOutByOther);
}

// Deleting local files: a read-only file goes too, and an open file leaves
// every IDE project that holds it. A file already gone is no error, and
// SourceSafe keeps every item as it was.
TEST_F(AddRemove, RemoveLocalFileDeletesItAndTakesItOutOfEveryProject)
{
    ide->openFile(writeProject(adminFolder, QStringLiteral("First"), {"a.pas", "b.pas"}));
    ide->openFile(writeProject(adminFolder, QStringLiteral("Second"), {"a.pas"}));
    ide->openFile(local("a.pas"));
    ide->openFile(local("b.pas"));
    ASSERT_EQ(projectsHolding(local("a.pas")), 2);
    QFile::remove(local("d.pas"));

    QVNExecuteFactory->CreateRemoveLocalFile()->Run(items({"a.pas", "c.pas", "d.pas"}), QString());

    EXPECT_TRUE(logs.isEmpty()) << logs.value(0).join('\n').toStdString();
    for (const char* name : {"a.pas", "c.pas", "d.pas"}) {
        EXPECT_FALSE(QFile::exists(local(name))) << name;
        EXPECT_TRUE(item(name)->Exists()) << name << " stays in SourceSafe";
    }
    EXPECT_EQ(projectsHolding(local("a.pas")), 0) << "out of both projects";
    EXPECT_EQ(projectsHolding(local("b.pas")), 1) << "another unit stays";
    EXPECT_TRUE(QFile::exists(local("b.pas")));
}

// Purge destroys live and deleted files for good; Recover clears the deleted
// mark, unless a live file of that name came meanwhile (Joe's), which stays
// and keeps the deleted one deleted.
TEST_F(AddRemove, PurgeDestroysAndRecoverBringsBackUnlessTheNameIsTaken)
{
    QVNExecuteFactory->CreateRemoveFile()->Run(items({"a.pas", "c.pas", "d.pas"}), QString());
    ASSERT_TRUE(found("$/Proj/a.pas")->deleted);
    const auto deletedItem = [&](const char* name) {
        std::shared_ptr<IQVNItem> result;
        ItemsManager->GetItem(QStringLiteral("$/Proj/") + name, ini, result, true);
        EXPECT_TRUE(result->IsDeleted()) << name;
        return result;
    };
    TQVNItemList recover, purge;
    recover.Add(deletedItem("a.pas"));
    recover.Add(deletedItem("c.pas"));
    purge.Add(deletedItem("d.pas"));
    purge.Add(item("e.pas"));
    joeAdds("a.pas", "unit a; // Joe's\n");

    QVNExecuteFactory->CreateRecover()->Run(recover, QString());
    QVNExecuteFactory->CreatePurge()->Run(purge, QString());

    EXPECT_EQ(logs, QList<QStringList>({{"a.pas - An item with the name $/Proj/a.pas already exists"}}));
    EXPECT_FALSE(found("$/Proj/c.pas")->deleted);
    EXPECT_TRUE(item("c.pas")->Exists());
    EXPECT_EQ(stored("a.pas"), "unit a; // Joe's\n");
    EXPECT_TRUE(recover.Items(0)->IsDeleted());
    vss::Database db(ini.toStdString());
    db.logOn("Admin", "");
    int deletedA = 0;
    for (const vss::Item& child : db.children(db.item("$/Proj", false), true))
        if (child.name == "a.pas" && child.deleted)
            ++deletedA;
    EXPECT_EQ(deletedA, 1) << "Admin's a.pas is still there, deleted";
    EXPECT_FALSE(found("$/Proj/d.pas"));
    EXPECT_FALSE(found("$/Proj/e.pas"));
    EXPECT_TRUE(QFile::exists(local("e.pas"))) << "purging leaves local files alone";
}
