// The tree view: expand buttons that do not need children, opening asked
// first (by a click on the button, a key or code), a node class of the
// view's own, selection changes, the key hook and read-only texts.
#include "vcl/ImageList.h"
#include "vcl/TreeViews.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

using namespace vcl;

namespace {

struct TaggedNode : TreeNode {
    int tag = 7;
};

// A view making its own nodes and filling a top node as it opens.
class LazyTree : public CustomTreeView {
public:
    QStringList asked;
    bool refuse = false;

protected:
    TreeNode* CreateNode() override { return new TaggedNode; }
    bool CanExpand(TreeNode* node) override
    {
        asked << node->Text();
        if (refuse || !CustomTreeView::CanExpand(node))
            return false;
        if (node->Count() == 0 && node->Level() == 0)
            AddChild(node, node->Text() + ".child");
        return true;
    }
};

class TreeViews : public testing::Test {
protected:
    static void SetUpTestSuite() { qvntest::app(); }

    void SetUp() override
    {
        tree.resize(300, 200);
        first = tree.AddChild(nullptr, "first");
        first->SetHasChildren(true);
        second = tree.AddChild(nullptr, "second");
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // The centre of a node's expand button, in viewport coordinates.
    QPoint buttonOf(TreeNode* node)
    {
        const QRect rect = tree.visualItemRect(node);
        return {rect.left() - tree.indentation() / 2, rect.center().y()};
    }

    LazyTree tree;
    TreeNode* first = nullptr;
    TreeNode* second = nullptr;
};

} // namespace

TEST_F(TreeViews, ExpandButtonShowsBeforeChildrenExist)
{
    EXPECT_TRUE(first->HasChildren());
    EXPECT_EQ(first->Count(), 0);
    EXPECT_TRUE(tree.model()->hasChildren(tree.indexFromItem(first))) << "the view draws a button";
    EXPECT_FALSE(tree.model()->hasChildren(tree.indexFromItem(second)));
    EXPECT_EQ(static_cast<TaggedNode*>(first)->tag, 7) << "nodes are of the view's class";

    // A child added by code gives its parent a button; deleting children keeps the flag.
    TreeNode* child = tree.AddChildObject(second, "x", this);
    EXPECT_EQ(child->Data, this);
    EXPECT_EQ(child->Parent(), second);
    EXPECT_EQ(child->Level(), 1);
    EXPECT_TRUE(second->HasChildren());
    second->DeleteChildren();
    EXPECT_EQ(second->Count(), 0);
    EXPECT_TRUE(second->HasChildren());
    EXPECT_EQ(tree.GetFirstNode(), first);
    EXPECT_EQ(first->GetNextSibling(), second);
    EXPECT_EQ(second->GetNextSibling(), nullptr);
    EXPECT_EQ(second->Index(), 1);
}

TEST_F(TreeViews, ClickOnTheButtonAsksBeforeOpening)
{
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, buttonOf(first));
    EXPECT_EQ(tree.asked, QStringList{"first"});
    EXPECT_TRUE(first->Expanded());
    ASSERT_EQ(first->Count(), 1);
    EXPECT_EQ(first->GetFirstChild()->Text(), "first.child");
    EXPECT_TRUE(tree.visualItemRect(first->GetFirstChild()).isValid()) << "the child is on screen";

    // Closing asks nothing; a refusal keeps the node closed.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, buttonOf(first));
    EXPECT_FALSE(first->Expanded());
    tree.refuse = true;
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, buttonOf(first));
    EXPECT_EQ(tree.asked, (QStringList{"first", "first"}));
    EXPECT_FALSE(first->Expanded());

    // The keyboard's way is asked too.
    tree.SetSelected(first);
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_EQ(tree.asked.size(), 3);
    EXPECT_FALSE(first->Expanded());
    tree.refuse = false;
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_TRUE(first->Expanded());
}

TEST_F(TreeViews, OpeningByCodeAsksOnceAndOnExpandingCanRefuse)
{
    bool allow = false;
    QStringList heard;
    tree.OnExpanding = [&](QObject* sender, TreeNode* node, bool& allowExpansion) {
        EXPECT_EQ(sender, &tree);
        heard << node->Text();
        allowExpansion = allow;
    };
    first->Expand(false);
    EXPECT_FALSE(first->Expanded());
    EXPECT_EQ(first->Count(), 0) << "a refusal loads nothing";
    allow = true;
    first->Expand(false);
    EXPECT_TRUE(first->Expanded());
    EXPECT_EQ(tree.asked, (QStringList{"first", "first"})) << "asked once per opening";
    EXPECT_EQ(heard, (QStringList{"first", "first"}));
    first->Collapse(false);
    EXPECT_FALSE(first->Expanded());

    // Opening with its children: each opened node is asked.
    first->Expand(true);
    EXPECT_TRUE(first->Expanded());
    EXPECT_EQ(tree.asked.last(), "first.child");
}

TEST_F(TreeViews, SelectionChangesAndTheKeyHook)
{
    QList<TreeNode*> changes;
    tree.OnChange = [&](QObject*, TreeNode* node) { changes << node; };
    tree.SetSelected(second);
    EXPECT_EQ(tree.Selected(), second);
    EXPECT_TRUE(second->Selected());
    EXPECT_FALSE(first->Selected());
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Up);
    EXPECT_EQ(tree.Selected(), first);
    EXPECT_EQ(changes, (QList<TreeNode*>{second, first}));

    // The hook sees each key with its shift state; a key it clears goes no further.
    QList<QPair<int, ShortCut>> keys;
    tree.OnKeyDown = [&](QObject*, int& key, ShortCut shift) {
        keys.append({key, shift});
        if (key == VK_DOWN)
            key = 0;
    };
    QTest::keyClick(&tree, Qt::Key_F5, Qt::ShiftModifier);
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(keys, (QList<QPair<int, ShortCut>>{{VK_SHIFT, scShift}, {VK_F5, scShift}, {VK_DOWN, scNone}}));
    EXPECT_EQ(tree.Selected(), first) << "Down was kept from the view";

    tree.ClearNodes();
    EXPECT_EQ(tree.TopCount(), 0);
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_EQ(changes.last(), nullptr);
}

TEST_F(TreeViews, ReadOnlyKeepsTextsFromEditing)
{
    tree.SetSelected(second);
    tree.setFocus();
    tree.SetReadOnly(true);
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_EQ(tree.findChild<QLineEdit*>(), nullptr);
    tree.SetReadOnly(false);
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_NE(tree.findChild<QLineEdit*>(), nullptr) << "F2 edits a text that is not read-only";
}

TEST_F(TreeViews, PicturesFollowSelectionAndUpdatesNest)
{
    ImageList images;
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    images.Add(red);
    images.Add(blue);
    tree.SetImages(&images);
    second->SetImageIndex(0);
    second->SetSelectedIndex(1);
    auto colourShown = [&] {
        const QIcon icon = second->data(0, Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(colourShown(), QColor(Qt::red));
    tree.SetSelected(second);
    EXPECT_EQ(colourShown(), QColor(Qt::blue));
    second->SetSelectedIndex(5);
    EXPECT_TRUE(second->data(0, Qt::DecorationRole).isNull()) << "an index beyond the list shows nothing";

    tree.BeginUpdate();
    tree.BeginUpdate();
    EXPECT_FALSE(tree.updatesEnabled());
    tree.EndUpdate();
    EXPECT_TRUE(tree.Updating());
    EXPECT_FALSE(tree.updatesEnabled());
    tree.EndUpdate();
    EXPECT_FALSE(tree.Updating());
    EXPECT_TRUE(tree.updatesEnabled());
}
