// The project tree over a real stand-in database: expand buttons decided by a
// limited look-ahead, subprojects read once when a node first opens, the root
// path, finding nodes by path, refreshing (by code and by F5) what another
// user changed, and the database closing, going offline and coming back.
#include "AccessFixture.h"

#include "QVNOfflineDB.h"
#include "QVNProjectsView.h"
#include "QVNVSSDb.h"
#include "vss/vssengine.h"

#include <QApplication>
#include <QTest>

using namespace accesstest;

// Stands in the global namespace, where QString lives, because googletest finds PrintTo by
// argument-dependent lookup and would miss it in the unnamed namespace below.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Forwards every call and records the look-ups by path, with whether the
// hourglass was showing.
class RecordingDatabase : public IVSSDatabase, public std::enable_shared_from_this<RecordingDatabase> {
public:
    explicit RecordingDatabase(std::shared_ptr<IVSSDatabase> inner) : m_inner(std::move(inner)) {}
    // Answers with this wrapper whenever the inner database knows the interface. Handing out the
    // inner object would let later look-ups go by unrecorded. shared_from_this needs an object
    // already owned by a shared_ptr, which SetUp sees to with make_shared.
    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return m_inner->QueryInterface(iid) ? std::static_pointer_cast<IVSSDatabase>(shared_from_this()) : nullptr;
    }
    void Open(const std::string& ini, const std::string& user, const std::string& pw) override { m_inner->Open(ini, user, pw); }
    std::string SrcSafeIni() override { return m_inner->SrcSafeIni(); }
    std::string DatabaseName() override { return m_inner->DatabaseName(); }
    std::string UserName() override { return m_inner->UserName(); }
    std::string CurrentProject() override { return m_inner->CurrentProject(); }
    void SetCurrentProject(const std::string& project) override { m_inner->SetCurrentProject(project); }
    std::shared_ptr<IVSSItem> VSSItem(const std::string& spec, bool deleted) override
    {
        const QCursor* cursor = QApplication::overrideCursor();
        // Noted before the call is passed on, so a look-up that fails is recorded too. One made
        // under the hourglass reads like "$/Ahead/ (wait)".
        lookups << q(spec) + (cursor && cursor->shape() == Qt::WaitCursor ? " (wait)" : "");
        return m_inner->VSSItem(spec, deleted);
    }

    QStringList lookups;

private:
    std::shared_ptr<IVSSDatabase> m_inner;
};

class ProjectsView : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        // The running test's name is used for the database, so each test asks for one of its own.
        ini = createDatabase(testing::UnitTest::GetInstance()->current_test_info()->name());
        vss::Database db(ini.toStdString());
        db.logOn("Admin", "");
        // Twenty files, f01.pas to f20.pas, equal the default look-ahead count, so "$/Twenty" is
        // seen to its end while "$/Ahead", with its extra subproject, is not.
        for (const char* project : {"$/Ahead", "$/Twenty"})
            for (int i = 1; i <= 20; ++i)
                db.addFileContent(projectAt(db, project), QString::asprintf("f%02d.pas", i).toStdString(),
                                  vss::Bytes{'x'}, false, "");
        // Its name sorts after the files: the look-ahead meets the files first.
        projectAt(db, "$/Ahead/zsub");
        projectAt(db, "$/Early/asub");
        db.addFileContent(projectAt(db, "$/Early"), "e.pas", vss::Bytes{'x'}, false, "");
        projectAt(db, "$/Empty");
        projectAt(db, "$/Deep/L1/L2/L3");

        auto real = CoVSSDatabase::Create();
        real->Open(ini.toStdString(), "Admin", "");
        // The component is given the wrapper, so whatever a view reads by path through it ends up
        // in lookups.
        database = std::make_shared<RecordingDatabase>(real);
        component.AttachDatabase(database);
    }

    // The project, made with the missing ones on the way.
    static vss::Item projectAt(vss::Database& db, const std::string& spec)
    {
        vss::Item project = db.item("$/", false);
        // Dropping the leading "$/" turns "$/Deep/L1" into Deep and L1. For "$/" no names are left
        // and the root itself is returned.
        for (const QString& name : q(spec).mid(2).split('/', Qt::SkipEmptyParts)) {
            // The root's spec already ends in a slash, so one is added only below it: "$/" gives
            // "$/Ahead", and that gives "$/Ahead/zsub".
            const std::string path = project.spec + (project.spec == "$/" ? "" : "/") + name.toStdString();
            auto found = db.find(path, false);
            project = found ? *found : db.newProject(project, name.toStdString(), "");
        }
        return project;
    }

    // Another user's session adds a subproject.
    void otherUserAdds(const std::string& project, const std::string& name)
    {
        // A connection of its own: the view hears nothing of the change, and the look-up made here
        // stays out of the recorded list.
        auto other = CoVSSDatabase::Create();
        other->Open(ini.toStdString(), "Joe", "secret");
        other->VSSItem(project, false)->NewSubproject(name, "");
    }

    std::unique_ptr<TQVNProjectsView> shownView(bool readAhead = true, int readAheadCount = 20)
    {
        auto view = std::make_unique<TQVNProjectsView>();
        // As a form's layout sets them.
        view->setProperty("ReadAhead", readAhead);
        view->setProperty("ReadAheadCount", readAheadCount);
        view->setProperty("HandleF5", true);
        view->resize(300, 400);
        view->SetVSSDatabase(&component);
        view->show();
        // Clicks and item rectangles need a window that is really on screen. This is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    static QStringList childTexts(const vcl::TreeNode* node)
    {
        QStringList texts;
        for (int i = 0; i < node->Count(); ++i)
            texts << node->Item(i)->Text();
        return texts;
    }

    static void clickButtonOf(TQVNProjectsView& view, vcl::TreeNode* node)
    {
        // The expand button lies in the indentation strip just left of the item. With an
        // indentation of 20 the click lands 10 pixels before the item's rectangle.
        const QRect rect = view.visualItemRect(node);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, {rect.left() - view.indentation() / 2, rect.center().y()});
    }

    QString ini;
    std::shared_ptr<RecordingDatabase> database;
    TVSSDatabase component;
};

} // namespace

TEST_F(ProjectsView, ExpandButtonIsDecidedByLookingAheadAtSoManyChildren)
{
    // With look-ahead on, a button stays if a project was seen or if children were left unseen.
    // "$/Ahead" has 21 children with the project last: a count of 20 leaves one unseen, while 21
    // reaches the project, so both give a button but for different reasons.
    struct Case {
        bool readAhead;
        int count;
        const char* project;
        bool button;
    } const cases[] = {
        {true, 20, "$/Ahead", true},   // 20 files seen, but there are more children
        {true, 20, "$/Twenty", false}, // exactly 20 files, all seen
        {false, 20, "$/Twenty", true}, // no look-ahead: always a button
        {false, 20, "$/Empty", true},
        {true, 20, "$/Early", true},   // a subproject among those seen
        {true, 20, "$/Empty", false},
        {true, 5, "$/Twenty", true},   // five of twenty seen: the rest may hold a project
        {true, 0, "$/Ahead", true},    // 0: every child is looked at
        {true, 0, "$/Twenty", false},
        {true, 21, "$/Ahead", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.project << " read-ahead " << c.readAhead << " count " << c.count);
        auto view = shownView(c.readAhead, c.count);
        TQVNTreeNode* node = view->NodeOfPath(c.project);
        // NodeOfPath falls back to the nearest project it can reach, so the path is compared to be
        // sure this is the node meant. PathOfNode ends with a slash even though the path asked for
        // did not.
        ASSERT_EQ(view->PathOfNode(node), QString(c.project) + "/");
        EXPECT_EQ(node->HasChildren(), c.button);
        // Looking ahead must not pass for loading, or opening the node would read nothing.
        EXPECT_FALSE(node->Loaded);
        EXPECT_EQ(node->Count(), 0) << "nothing is read below a node before it opens";
    }
}

TEST_F(ProjectsView, ChildrenAreReadWhenANodeFirstOpensAndOnlyThen)
{
    struct Case {
        bool cache;
        const char* project;
        const char* child;
    } const cases[] = {{false, "$/Ahead", "zsub"}, {true, "$/Early", "asub"}};
    // Each case has its own project, because the subproject added further down stays in the
    // database both cases share.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache ? "items cached" : "items looked up by path");
        auto view = std::make_unique<TQVNProjectsView>();
        view->CacheVSSItems = c.cache;
        view->resize(300, 400);
        view->show();
        // Forgets the look-ups of the previous case, so that the exact lists compared below start
        // from this view alone.
        database->lookups.clear();
        view->SetVSSDatabase(&component);
        EXPECT_EQ(database->lookups, QStringList{"$/"}) << "the root is opened once and kept";
        TQVNTreeNode* root = view->GetFirstNode();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->Expanded());
        EXPECT_EQ(childTexts(root), (QStringList{"Ahead", "Deep", "Early", "Empty", "Twenty"}));

        TQVNTreeNode* node = view->NodeOfPath(c.project);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Opened by a real click on the button, so the whole way from the mouse to the reading of
        // children is covered.
        clickButtonOf(*view, node);
        EXPECT_TRUE(node->Expanded());
        EXPECT_TRUE(node->Loaded);
        EXPECT_EQ(childTexts(node), QStringList{c.child}) << "projects only";
        EXPECT_EQ(node->VSSItem != nullptr, c.cache);
        // With caching, the node already holds its item and no further look-up is made. Without
        // it, the item is fetched by path when the node opens, which adds one entry ending in a
        // slash.
        const QStringList afterFirst =
            c.cache ? QStringList{"$/"} : QStringList{"$/", QString(c.project) + "/ (wait)"};
        EXPECT_EQ(database->lookups, afterFirst) << "read under the hourglass";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and the cursor is back";

        // Closed and opened again: what was read stays, even though the database changed.
        clickButtonOf(*view, node);
        EXPECT_FALSE(node->Expanded());
        // Gives the database something new to show, so an unchanged child list after reopening
        // proves that the node was not read again.
        otherUserAdds(c.project, "later");
        clickButtonOf(*view, node);
        EXPECT_TRUE(node->Expanded());
        EXPECT_EQ(childTexts(node), QStringList{c.child});
        EXPECT_EQ(database->lookups, afterFirst);
    }

    // Without look-ahead a node shows a button until it opened and got no subprojects.
    auto view = shownView(false);
    TQVNTreeNode* twenty = view->NodeOfPath("$/Twenty");
    EXPECT_TRUE(twenty->HasChildren());
    // Opening reads the children and finds files only, so the button goes away. With look-ahead
    // off, nothing could have told this earlier.
    twenty->Expand(false);
    EXPECT_TRUE(twenty->Loaded);
    EXPECT_FALSE(twenty->HasChildren());
}

TEST_F(ProjectsView, RootPathNamesTheRootNodeAndMustBeAProject)
{
    auto view = shownView();
    view->setProperty("RootPath", "$/Ahead");
    ASSERT_NE(view->GetFirstNode(), nullptr);
    EXPECT_EQ(view->GetFirstNode()->Text(), "$/Ahead");
    EXPECT_EQ(view->PathOfNode(view->GetFirstNode()->GetFirstChild()), "$/Ahead/zsub/");
    // Each of these spellings stands for the top of the database and is turned into "$/".
    for (const char* root : {"/", "$", ""}) {
        SCOPED_TRACE(root);
        // Moves to another root first, so that the checks below cannot pass on a tree that was
        // simply left alone.
        view->SetRootPath("$/Early");
        view->SetRootPath(root);
        EXPECT_EQ(view->GetRootPath(), "$/");
        ASSERT_EQ(view->TopCount(), 1);
        EXPECT_EQ(view->GetFirstNode()->Text(), "$/");
        EXPECT_EQ(view->PathOfNode(view->GetFirstNode()), "$/");
        EXPECT_EQ(view->GetFirstNode()->Count(), 5);
    }

    try {
        view->SetRootPath("$/Ahead/f01.pas");
        ADD_FAILURE() << "a file as the root";
    } catch (const EVSSTreeError& error) {
        EXPECT_STREQ(error.what(), "Root item must be a project");
    }
    // The refused root also takes the previous tree away, so a caller that catches the error is
    // left with an empty view and not the old nodes.
    EXPECT_EQ(view->TopCount(), 0);
    view->SetRootPath("$/Missing");
    EXPECT_EQ(view->TopCount(), 0) << "a project that is not there gives an empty tree";
    // Neither the error nor the missing project leaves the view stuck; a good root fills it again.
    view->SetRootPath("$/");
    EXPECT_EQ(view->TopCount(), 1);
}

TEST_F(ProjectsView, NodeOfPathReadsTheWayDownAndStopsAtTheLastProjectThere)
{
    // The answer is the deepest node the path leads to. For "$/Deep/L1/Nope/L3" the walk takes
    // Deep and L1, misses Nope and stops, giving "$/Deep/L1/". A path outside the root, such as
    // "$/Ahead/zsub" under "$/Deep", gives the root node.
    struct Case {
        const char* root;
        const char* path;
        const char* found;
    } const cases[] = {
        {"$/", "", "$/"},
        {"$/", "$/", "$/"},
        {"$/", "$/Deep/L1/L2/L3", "$/Deep/L1/L2/L3/"},
        {"$/", "$/Deep/L1/L2/L3/", "$/Deep/L1/L2/L3/"},
        {"$/", "$/Deep/L1/Nope/L3", "$/Deep/L1/"},
        {"$/", "$/Deep/Nope/L1", "$/Deep/"},  // never the L1 right below Deep
        {"$/", "$/deep", "$/"},               // names are matched exactly
        {"$/", "$/Nope", "$/"},
        {"$/Deep", "$/Deep/L1/L2", "$/Deep/L1/L2/"},
        {"$/Deep", "$/Ahead/zsub", "$/Deep/"},
        {"$/Deep", "$/", "$/Deep/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.root << " " << c.path);
        // A new view for each case, so that no level was already loaded by the search before.
        auto view = shownView();
        view->SetRootPath(c.root);
        TQVNTreeNode* node = view->NodeOfPath(c.path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(view->PathOfNode(node), c.found);
    }

    auto view = shownView();
    TQVNTreeNode* l3 = view->NodeOfPath("$/Deep/L1/L2/L3");
    // Parent returns the base node type, hence the cast to reach Loaded. The null check lets the
    // ASSERT below report a search that stopped at the root.
    TQVNTreeNode* l2 = l3->Parent() ? static_cast<TQVNTreeNode*>(l3->Parent()) : nullptr;
    ASSERT_NE(l2, nullptr);
    EXPECT_TRUE(l2->Loaded);
    EXPECT_FALSE(l2->Expanded()) << "found, not opened";
    // A search selects nothing either; the selection changes only with the SetSelected call below.
    EXPECT_EQ(view->SelectedItem(), nullptr);
    EXPECT_EQ(view->SelectedPath(), "");
    view->SetSelected(l3);
    EXPECT_EQ(view->SelectedPath(), "$/Deep/L1/L2/L3/");
    ASSERT_NE(view->SelectedItem(), nullptr);
    // The item's own spec has no final slash, unlike SelectedPath, so the two cannot be compared
    // as they stand.
    EXPECT_EQ(view->SelectedItem()->Spec(), "$/Deep/L1/L2/L3");
}

TEST_F(ProjectsView, RefreshKeepsANodeOpenOrClosedAndShowsAnotherUsersProject)
{
    auto view = shownView();
    TQVNTreeNode* ahead = view->NodeOfPath("$/Ahead");
    TQVNTreeNode* early = view->NodeOfPath("$/Early");
    // Both nodes end up loaded and differ only in being open or closed, which is the difference
    // RefreshNode has to keep.
    ahead->Expand(false);
    early->Expand(false);
    early->Collapse(false);
    otherUserAdds("$/Ahead", "added");
    otherUserAdds("$/Early", "added");
    // Before a refresh the view still shows what it read earlier, so the new child seen below
    // comes from RefreshNode alone.
    EXPECT_EQ(childTexts(ahead), QStringList{"zsub"});

    // The node itself must survive the refresh with only its children read anew, as the same
    // pointer is used again afterwards.
    view->RefreshNode(ahead);
    EXPECT_TRUE(ahead->Expanded());
    EXPECT_EQ(childTexts(ahead), (QStringList{"added", "zsub"}));
    EXPECT_TRUE(view->visualItemRect(ahead->GetFirstChild()).isValid()) << "the new project is on screen";
    view->RefreshNode(early);
    EXPECT_FALSE(early->Expanded());
    EXPECT_TRUE(early->Loaded);
    EXPECT_EQ(childTexts(early), (QStringList{"added", "asub"}));
}

TEST_F(ProjectsView, F5RefreshesTheSelectedNodeWhenAsked)
{
    // The cases use different projects because "added" stays in the database after the first one.
    struct Case {
        bool handleF5;
        const char* project;
        QStringList after;
    } const cases[] = {{true, "$/Ahead", {"added", "zsub"}}, {false, "$/Early", {"asub"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handleF5 ? "F5 handled" : "F5 not handled");
        auto view = shownView();
        // Overrides the value that shownView has set to true.
        view->HandleF5 = c.handleF5;
        TQVNTreeNode* node = view->NodeOfPath(c.project);
        node->Expand(false);
        view->SetSelected(node);
        view->setFocus();
        otherUserAdds(c.project, "added");
        QTest::keyClick(view.get(), Qt::Key_F5);
        EXPECT_EQ(childTexts(node), c.after);
        EXPECT_TRUE(node->Expanded());
    }
}

TEST_F(ProjectsView, DatabaseClosedOfflineOrFreedWhileShownDropsTheNodesAndReloadsWhenBack)
{
    auto view = shownView();
    view->NodeOfPath("$/Ahead")->Expand(false);
    // Leaves a loaded, selected node below the root, so that closing the database has to drop a
    // selection as well as the tree.
    view->SetSelected(view->NodeOfPath("$/Ahead/zsub"));

    component.SetActive(false);
    EXPECT_EQ(view->TopCount(), 0);
    EXPECT_EQ(view->Selected(), nullptr);
    EXPECT_EQ(view->SelectedItem(), nullptr);
    // With no nodes and no selection, both keys must simply pass without reaching for a node that
    // is gone.
    QTest::keyClick(view.get(), Qt::Key_F5);
    QTest::keyClick(view.get(), Qt::Key_Right);
    // An empty tree has no nearest project to fall back on, so the answer is null here.
    EXPECT_EQ(view->NodeOfPath("$/Ahead"), nullptr);

    // The same component coming back is enough; the view reloads without being given the database
    // again.
    component.SetActive(true);
    ASSERT_EQ(view->TopCount(), 1);
    EXPECT_EQ(view->GetFirstNode()->Count(), 5);

    auto offline = std::make_shared<TQVNOfflineDB>();
    offline->Open(ini.toStdString(), "Admin", "");
    // Swapped while the view is showing a tree, so it has to notice a change of database as well
    // as of Active.
    component.AttachDatabase(offline);
    EXPECT_EQ(view->TopCount(), 0) << "nothing can be read offline";
    component.AttachDatabase(database);
    ASSERT_EQ(view->TopCount(), 1);
    // The way down to zsub is read afresh, since the nodes from before the offline spell were
    // dropped.
    EXPECT_EQ(view->PathOfNode(view->NodeOfPath("$/Ahead/zsub")), "$/Ahead/zsub/");

    // The component freed: the view forgets it and shows nothing.
    auto owned = std::make_unique<TVSSDatabase>();
    owned->AttachDatabase(database);
    // Moves the view from the fixture's component to this one, so it has to stop listening to the
    // first.
    view->SetVSSDatabase(owned.get());
    EXPECT_EQ(view->TopCount(), 1);
    // Freed while the view still points at it, which must clear that pointer and not leave it
    // dangling.
    owned.reset();
    EXPECT_EQ(view->GetVSSDatabase(), nullptr);
    EXPECT_EQ(view->TopCount(), 0);
    // Going active again would bring back one top node if the view still listened to the fixture's
    // component.
    component.SetActive(false);
    component.SetActive(true);
    EXPECT_EQ(view->TopCount(), 0) << "the old component's notices no longer reach it";
}
