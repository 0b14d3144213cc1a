// Items over a real database: the same object for a path or a file while it
// is held, unmapped files, binding a folder, the operations with their
// changed flag and hooks, deleted items, and the count of live items.
#include "AccessFixture.h"

#include "QVNDBManagerImpl.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "QVNMappers.h"
#include "TestSupport.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "vss/vssengine.h"

#include <QDir>
#include <QFile>

using namespace accesstest;

namespace {

// Each test starts with a.pas and b.pas in $/Proj and with a working folder that is not bound yet.
// Binding is left to the tests, because several of them check what items look like before it and
// what it does to items already held.
class Items : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        addFile(ini, "$/Proj", "a.pas", "unit a;\n");
        addFile(ini, "$/Proj", "b.pas", "unit b;\n");
        folder = QString::fromStdString(qvntest::makeDir(testName() + "-work/proj").string());
    }

    // The returned pointer is the only reference this helper leaves behind. An item that the test
    // does not hold elsewhere is gone at the end of the expression, and the next look-up makes a
    // new object with a cleared changed flag.
    std::shared_ptr<IQVNItem> item(const QString& spec, bool deleted = false)
    {
        std::shared_ptr<IQVNItem> result;
        itemsManager->GetItem(spec, ini, result, deleted);
        return result;
    }

    std::shared_ptr<IQVNItem> fileItem(const QString& fileName)
    {
        std::shared_ptr<IQVNItem> result;
        itemsManager->GetFileItem(fileName, result);
        return result;
    }

    void bindFolder() { itemsManager->SetFolderMapping(folder, ini, "$/Proj"); }

    QString folder;
};

} // namespace

TEST_F(Items, SamePathOrFileGivesTheSameObjectWhileItIsHeld)
{
    bindFolder();
    {
        // The items are held in a block of their own so that all references are dropped before
        // LiveCount is compared with itemsBefore. The count can only fall back if the manager's
        // own tables do not keep items alive.
        auto byFile = fileItem(folder + "/a.pas");
        EXPECT_EQ(byFile->GetSpec(), "$/Proj/a.pas");
        EXPECT_EQ(byFile->GetName(), "a.pas");
        EXPECT_EQ(item("$/Proj/a.pas"), byFile) << "asked by file first, then by its path";
        EXPECT_EQ(item("$/PROJ/A.PAS"), byFile) << "any letter case";
        EXPECT_EQ(fileItem(folder + "/a.pas"), byFile);
        // Four look-ups, two by path and two by file, have made one object.
        EXPECT_EQ(TQVNItemImpl::LiveCount(), itemsBefore + 1);

        std::shared_ptr<IQVNItem> elsewhere;
        // The path is the same and only the ini file differs, so items have to be kept by database
        // and path together.
        itemsManager->GetItem("$/Proj/a.pas", ini + ".other", elsewhere, false);
        EXPECT_NE(elsewhere, byFile) << "another database, another item";

        auto byPath = item("$/Proj/b.pas");
        EXPECT_EQ(fileItem(folder + "/b.pas"), byPath) << "asked by path first, then by its file";
        EXPECT_EQ(byPath->GetLocalFileName(), folder + "/b.pas");

        byFile->CheckOut(byFile->GetLocalFileName(), "", TQVNCheckoutFlags());
        // This look-up returns the item still held in byFile, so the check-out made through that
        // object is visible at once.
        EXPECT_EQ(item("$/Proj/a.pas")->GetCheckOutState(), cosCheckedOutByMe);
    }
    EXPECT_EQ(TQVNItemImpl::LiveCount(), itemsBefore);
    // A new object: the changed flag of the old one went with it.
    auto again = item("$/Proj/a.pas");
    // The check-out set the flag on the old object and nobody read it. The flag lives in the
    // object and is lost with it, while the check-out itself is recorded in the database and is
    // found again.
    EXPECT_FALSE(again->WasChanged());
    EXPECT_EQ(again->GetCheckOutState(), cosCheckedOutByMe);
}

// Names fold as SourceSafe folds them: "ärger.pas" and "Ärger.pas" are two
// files there and two items here, "Maße.pas" and "Masse.pas" too.
TEST_F(Items, ItemsAreOnePerNameAsSourceSafeFoldsIt)
{
    // The two files hold different text, so the Get below shows which of them was really fetched.
    addFile(ini, "$/Proj", "ärger.pas", "lower\n");
    addFile(ini, "$/Proj", "Ärger.pas", "upper\n");
    addFile(ini, "$/Proj", "Maße.pas", "sharp\n");
    bindFolder();
    auto lower = fileItem(folder + "/ärger.pas");
    auto upper = fileItem(folder + "/Ärger.pas");
    auto sharp = item("$/Proj/Maße.pas");
    // MASSE.pas was never added. Upper-casing by the full Unicode rules turns ß into SS and would
    // take it for Maße.pas; here it must stay an item of its own that does not exist.
    auto masse = item("$/Proj/MASSE.pas");
    EXPECT_NE(lower, upper);
    EXPECT_NE(sharp, masse);
    // Only the plain letters change case in these two look-ups, while ä and Ä are kept as they
    // are. A comparison that folded them as well would return the same item for both.
    EXPECT_EQ(item("$/PROJ/äRGER.PAS"), lower);
    EXPECT_EQ(item("$/proj/ÄRGER.pas"), upper);
    EXPECT_TRUE(sharp->Exists());
    EXPECT_FALSE(masse->Exists());

    lower->CheckOut(folder + "/ärger.pas", "", TQVNCheckoutFlags());
    EXPECT_EQ(lower->GetCheckOutState(), cosCheckedOutByMe);
    EXPECT_EQ(upper->GetCheckOutState(), cosNotCheckedOut) << "an operation on one never acts on the other";
    EXPECT_FALSE(upper->WasChanged());
    upper->Get(folder + "/Ärger.pas", TQVNGetFlags());
    EXPECT_EQ(localText(folder + "/Ärger.pas"), "upper\n");
    // The check-out above wrote no local file under this name, so one found here could only come
    // from the Get of the other item writing to the wrong place.
    EXPECT_EQ(localText(folder + "/ärger.pas"), "<missing>");
}

// One database under two spellings of its ini path is one table of items.
TEST_F(Items, OneDatabaseUnderTwoSpellingsGivesOneItemPerFile)
{
    QString folderPart, name;
    SplitFileName(ini, folderPart, name);
    // Both spellings lead back to the folder of the ini file, one through "." and one through a
    // step down and up again. The second also lower-cases the file name, but leaves the letter
    // case of the folders alone.
    const QString dotted = folderPart + "/./" + name;
    const QString roundabout = folderPart + "/sub/../" + name.toLower();
    auto a = item("$/Proj/a.pas");
    for (const QString& spelling : {dotted, roundabout}) {
        std::shared_ptr<IQVNItem> other;
        itemsManager->GetItem("$/Proj/a.pas", spelling, other, false);
        EXPECT_EQ(other, a) << spelling.toStdString();
    }
    // The binding uses a spelling other than the one the held item was made with. The file look-up
    // must still arrive at that item, which then learns its local name.
    itemsManager->SetFolderMapping(folder, dotted, "$/Proj");
    EXPECT_EQ(fileItem(folder + "/a.pas"), a);
    EXPECT_EQ(a->GetLocalFileName(), folder + "/a.pas");
}

// Two working folders bound to the same project: each file is its own item,
// so a Get asked for in the second folder writes there.
TEST_F(Items, TwoWorkingFoldersOfOneProjectHaveAnItemEach)
{
    const QString second = QString::fromStdString(qvntest::makeDir("second-copy/proj").string());
    bindFolder();
    itemsManager->SetFolderMapping(second, ini, "$/Proj");

    // The order of these two look-ups matters: the item asked for first becomes the one that
    // answers for the path alone, which is checked below and again after it is released.
    auto first = fileItem(folder + "/a.pas");
    auto other = fileItem(second + "/a.pas");
    ASSERT_NE(other, first);
    EXPECT_EQ(other->GetSpec(), "$/Proj/a.pas");
    EXPECT_EQ(other->GetLocalFileName(), second + "/a.pas");
    EXPECT_EQ(fileItem(second + "/a.pas"), other);
    EXPECT_EQ(fileItem(folder + "/a.pas"), first);
    EXPECT_EQ(item("$/Proj/a.pas"), first) << "a look-up by path alone keeps one item";
    std::shared_ptr<IQVNItem> deep;
    itemsManager->GetProjectFileItem(second + "/b.pas", second + "/p.dpr", deep);
    EXPECT_EQ(deep->GetLocalFileName(), second + "/b.pas");

    other->Get(other->GetLocalFileName(), TQVNGetFlags());
    EXPECT_EQ(localText(second + "/a.pas"), "unit a;\n");
    EXPECT_EQ(localText(folder + "/a.pas"), "<missing>") << "nothing written into the first folder";

    // A change of the path's state through one is seen through every item of the path.
    const auto before = first->GetVSSItem();
    other->CheckOut(other->GetLocalFileName(), "", TQVNCheckoutFlags());
    EXPECT_TRUE(other->WasChanged());
    EXPECT_TRUE(first->WasChanged());
    EXPECT_NE(first->GetVSSItem(), before) << "looked up again";
    EXPECT_EQ(first->GetCheckOutState(), cosCheckedOutByMe);
    other->UndoCheckOut(other->GetLocalFileName(), TQVNUndoCheckoutFlags()); // nothing checked out is deleted
    // Removing through one item and recovering through the other checks that the state is shared
    // in both directions.
    other->Remove(false);
    EXPECT_TRUE(first->IsDeleted());
    EXPECT_FALSE(first->Exists());
    first->Recover();
    EXPECT_TRUE(other->Exists());
    EXPECT_TRUE(other->WasChanged());

    // When the item that answered for the path goes, another item of the path answers.
    const std::weak_ptr<IQVNItem> gone = first;
    first.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(item("$/Proj/a.pas"), other);
}

TEST_F(Items, UnmappedFilesHaveNoSourceSafeItem)
{
    const QString loose = QString::fromStdString(qvntest::makeDir("loose").string()) + "/loose.pas";
    // No folder is bound in this test, so the file has no path in SourceSafe. It still gets a
    // registered item: asking for the same file again gives the same object, and questions about
    // its state are answered without throwing.
    auto unmapped = fileItem(loose);
    EXPECT_EQ(unmapped->GetSpec(), QString());
    EXPECT_EQ(unmapped->GetName(), "loose.pas");
    EXPECT_EQ(unmapped->GetLocalFileName(), loose);
    EXPECT_FALSE(unmapped->Exists());
    EXPECT_EQ(unmapped->GetCheckOutState(), cosNoItem);
    EXPECT_EQ(unmapped->GetVSSItem(), nullptr);
    EXPECT_EQ(unmapped->GetDatabase(), nullptr);
    EXPECT_FALSE(unmapped->IsDeleted());
    EXPECT_EQ(fileItem(loose), unmapped);

    // An item with neither a local name nor a SourceSafe item can not say where it lives.
    auto missing = item("$/Proj/none.pas");
    EXPECT_FALSE(missing->Exists());
    EXPECT_EQ(missing->GetCheckOutState(), cosNoItem);
    EXPECT_THROW(missing->GetLocalFileName(), EAssertionFailed);
}

TEST_F(Items, BindingAFolderMapsItsUnmappedItemsInPlace)
{
    // Both items are asked for before the folder is bound, so they start without a SourceSafe
    // path. Callers may hold such pointers for long, so binding has to update the objects in place
    // instead of making new ones.
    auto a = fileItem(folder + "/a.pas");
    auto deep = fileItem(folder + "/Sub/c.pas");
    EXPECT_EQ(a->GetSpec(), QString());
    EXPECT_FALSE(a->Exists());
    const int live = TQVNItemImpl::LiveCount();

    bindFolder();
    EXPECT_EQ(TQVNItemImpl::LiveCount(), live) << "no new items";
    EXPECT_EQ(a->GetSpec(), "$/Proj/a.pas");
    EXPECT_TRUE(a->Exists());
    EXPECT_EQ(a->GetDatabase()->GetIniPath(), ini);
    // The path is worked out from the bound folder and the rest of the file name, whether or not
    // SourceSafe has such a file. That is why the item has a path and still does not exist.
    EXPECT_EQ(deep->GetSpec(), "$/Proj/Sub/c.pas");
    EXPECT_FALSE(deep->Exists());
    EXPECT_EQ(item("$/Proj/a.pas"), a) << "now found by its path too";
    EXPECT_EQ(fileItem(folder + "/a.pas"), a);
}

TEST_F(Items, BindingAFolderMapsItemsWhoseFileIsSpelledWithDots)
{
    // The dots must be resolved before the name is compared with the bound folder and turned into
    // a path. Taken literally, this name would give "$/Proj/Sub/../a.pas".
    auto dotted = fileItem(folder + "/Sub/../a.pas");
    auto deep = fileItem(folder + "/./x/y/u.pas");
    bindFolder();
    EXPECT_EQ(dotted->GetSpec(), "$/Proj/a.pas");
    EXPECT_TRUE(dotted->Exists());
    EXPECT_EQ(deep->GetSpec(), "$/Proj/x/y/u.pas");
    EXPECT_EQ(fileItem(folder + "/a.pas"), dotted) << "one file, whatever its spelling";
}

TEST_F(Items, ProjectFileItems)
{
    bindFolder();
    std::shared_ptr<IQVNItem> deep, outside;
    // Three cases follow: a file below the bound project folder gets a path, a file outside it
    // gets only the project's database, and a file whose project is not bound either gets neither.
    itemsManager->GetProjectFileItem(folder + "/x/y/u.pas", folder + "/p.dpr", deep);
    EXPECT_EQ(deep->GetSpec(), "$/Proj/x/y/u.pas");

    const QString other = QString::fromStdString(qvntest::makeDir("other").string()) + "/o.pas";
    itemsManager->GetProjectFileItem(other, folder + "/p.dpr", outside);
    EXPECT_EQ(outside->GetSpec(), QString()) << "outside the project folder";
    ASSERT_NE(outside->GetDatabase(), nullptr) << "but with the project's database";
    EXPECT_EQ(outside->GetDatabase()->GetIniPath(), ini);
    EXPECT_EQ(outside->GetCheckOutState(), cosNoItem);

    // Added to SourceSafe, it keeps its new item through a refresh and is found by its path.
    QFile(other).open(QIODevice::WriteOnly);
    outside->Add(outside->GetDatabase()->GetVSSItem("$/Proj", false), "", TQVNAddFlags());
    EXPECT_EQ(outside->GetSpec(), "$/Proj/o.pas");
    // No binding covers this file, so its path can not be worked out from its name. A refresh that
    // tried to do so would lose the item that Add has just given it.
    outside->Refresh();
    EXPECT_TRUE(outside->Exists());
    EXPECT_EQ(item("$/Proj/o.pas"), outside);

    std::shared_ptr<IQVNItem> alone;
    // The project file now lies in the folder that is not bound, so there is no database to
    // borrow. The "2" makes it a new file name; otherwise the look-up could return the item
    // already held.
    itemsManager->GetProjectFileItem(other + "2", other + ".dpr", alone);
    EXPECT_EQ(alone->GetDatabase(), nullptr);
}

TEST_F(Items, OperationsSetTheChangedFlagAndTellTheHooks)
{
    bindFolder();
    QStringList heard;
    QVNItemHooks().ItemCheckedOut = [&](const std::shared_ptr<IQVNItem>& item, const QString& comment) {
        heard << "out " + item->GetSpec() + " " + comment;
    };
    QVNItemHooks().ItemCheckedIn = [&](const std::shared_ptr<IQVNItem>& item) { heard << "in " + item->GetSpec(); };

    const QString local = folder + "/a.pas";
    auto a = fileItem(local);
    a->Get(local, TQVNGetFlags());
    EXPECT_EQ(localText(local), "unit a;\n");
    EXPECT_FALSE(a->WasChanged()) << "Get does not set it";
    // With an empty name the item's own local file is compared: equal right after Get, different
    // once the file is written below.
    EXPECT_FALSE(a->IsDifferent(QString()));

    a->CheckOut(local, "why", TQVNCheckoutFlags());
    EXPECT_EQ(a->GetCheckOutState(), cosCheckedOutByMe);
    EXPECT_TRUE(a->WasChanged());
    EXPECT_FALSE(a->WasChanged()) << "reading clears it";
    writeLocal(local, "unit a; { changed }\n");
    EXPECT_TRUE(a->IsDifferent(QString()));
    a->CheckIn(local, "done", TQVNCheckinFlags());
    EXPECT_EQ(a->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_TRUE(a->WasChanged());

    // A failing call leaves the flag alone.
    EXPECT_THROW(a->CheckIn(local, "again", TQVNCheckinFlags()), VSSError);
    EXPECT_FALSE(a->WasChanged());

    a->CheckOut(local, "", TQVNCheckoutFlags());
    a->UndoCheckOut(local, TQVNUndoCheckoutFlags());
    EXPECT_EQ(a->GetCheckOutState(), cosNotCheckedOut);
    EXPECT_TRUE(a->WasChanged());
    // Undoing a check-out is reported through the same hook as a check-in, which gives the last
    // entry. The third entry ends in a blank because that check-out had no comment, and the
    // refused check-in left no entry at all.
    EXPECT_EQ(heard, (QStringList{"out $/Proj/a.pas why", "in $/Proj/a.pas", "out $/Proj/a.pas ", "in $/Proj/a.pas"}));
}

TEST_F(Items, RemoveRecoverDestroyAndAdd)
{
    bindFolder();
    auto b = fileItem(folder + "/b.pas");
    // The argument decides between the two kinds of removal. With false the item can be recovered
    // and reports itself as deleted; with true, further down, it is destroyed and is neither
    // existing nor deleted.
    b->Remove(false);
    EXPECT_TRUE(b->WasChanged());
    EXPECT_TRUE(b->IsDeleted());
    EXPECT_FALSE(b->Exists());
    EXPECT_EQ(b->GetCheckOutState(), cosNoItem);
    {
        // A fresh look finds it only among deleted items.
        std::shared_ptr<IQVNItem> fresh = TQVNItemImpl::CreateDetached(b->GetVSSItem(), b->GetDatabase());
        EXPECT_NE(fresh, b) << "detached items are registered nowhere";
    }
    b->Recover();
    EXPECT_TRUE(b->WasChanged());
    EXPECT_TRUE(b->Exists());
    EXPECT_FALSE(b->IsDeleted());

    b->Remove(true);
    EXPECT_TRUE(b->WasChanged());
    EXPECT_FALSE(b->Exists());
    EXPECT_FALSE(b->IsDeleted()) << "destroyed, not deleted";
    EXPECT_EQ(b->GetLocalFileName(), folder + "/b.pas") << "kept from before the destroy";

    // Adding the local file gives the item its new SourceSafe item.
    const QString local = folder + "/new.pas";
    writeLocal(local, "unit new;\n");
    auto added = fileItem(local);
    EXPECT_FALSE(added->Exists());
    // Add is told the project to put the file in, and the name comes from the item's local file,
    // so new.pas ends up as $/Proj/new.pas.
    added->Add(added->GetDatabase()->GetVSSItem("$/Proj", false), "first", TQVNAddFlags());
    EXPECT_TRUE(added->WasChanged());
    EXPECT_TRUE(added->Exists());
    EXPECT_EQ(added->GetVSSItem()->Spec(), "$/Proj/new.pas");
}

TEST_F(Items, DeletedItemsAreFoundAmongDeletedOnes)
{
    {
        // The deletion is made through the engine, not through an item, so the manager has no
        // notice of it and must find out by looking.
        vss::Database engine(ini.toStdString());
        engine.logOn("Admin", "");
        engine.setDeleted(engine.item("$/Proj/b.pas", false), true);
    }
    auto b = item("$/Proj/b.pas");
    EXPECT_FALSE(b->Exists());
    EXPECT_TRUE(b->IsDeleted()) << "looked up again among deleted items";
    EXPECT_EQ(b->GetCheckOutState(), cosNoItem);
    // Deleted or not is part of the question, not of the item's identity: both ways of asking lead
    // to the same object.
    EXPECT_EQ(item("$/Proj/b.pas", true), b) << "the same item, asked for as deleted";
    b->Recover();
    EXPECT_EQ(item("$/Proj/b.pas", false), b);
    EXPECT_TRUE(b->Exists()) << "asking as not deleted refreshes it";
    // A file that never existed must not be taken for a deleted one, although the ordinary look-up
    // fails for both.
    EXPECT_FALSE(item("$/Proj/never.pas")->IsDeleted());
}

TEST_F(Items, IdeAndViewOperationsGoThroughTheHooks)
{
    bindFolder();
    auto a = fileItem(folder + "/a.pas");
    auto b = fileItem(folder + "/b.pas");
    // The hooks are not set yet at this point. An empty std::function throws when it is called, so
    // these calls only pass if the item checks for a hook first.
    EXPECT_FALSE(a->SaveInIDE()) << "no IDE: nothing saved";
    a->ReloadInIDE();
    a->ViewLocalFile();

    QStringList calls;
    auto& hooks = QVNItemHooks();
    // The value returned by the hook becomes the result of SaveInIDE, which was false without one.
    hooks.SaveInIDE = [&](const QString& file) { calls << "save " + file; return true; };
    hooks.ReloadInIDE = [&](const QString& file) { calls << "reload " + file; };
    hooks.ViewSourceSafeCopy = [&](const std::shared_ptr<IQVNItem>& item) { calls << "copy " + item->GetName(); };
    hooks.ViewLocalFile = [&](const std::shared_ptr<IQVNItem>& item) { calls << "local " + item->GetName(); };
    hooks.ShowDifferences = [&](const std::shared_ptr<IQVNItem>& item) { calls << "diff " + item->GetName(); };
    hooks.ShowDifferencesWith = [&](const std::shared_ptr<IQVNItem>& item, const std::shared_ptr<IQVNItem>& other) {
        calls << "diff " + item->GetName() + " " + other->GetName();
    };
    EXPECT_TRUE(a->SaveInIDE());
    a->ReloadInIDE();
    a->ViewSourceSafeCopy();
    a->ViewLocalFile();
    a->ShowDifferences();
    a->ShowDifferencesWith(b);
    const QString file = folder + "/a.pas";
    EXPECT_EQ(calls, (QStringList{"save " + file, "reload " + file, "copy a.pas", "local a.pas", "diff a.pas",
                                  "diff a.pas b.pas"}));
}
