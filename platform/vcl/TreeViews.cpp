/*
 * Builds a tree whose expand buttons, pictures and opening are controlled by the program as well
 * as by Qt. Opening by code goes from SetExpanded to expandNode, which asks CanExpand before Qt
 * opens anything; opening by the view arrives afterwards in nodeExpandedByView, which asks the
 * same question and closes the node on a refusal. m_agreed tells the two paths apart, so one
 * opening asks once. Nodes keep only picture indexes and look the picture up in the view's image
 * list when Qt asks for it. Selection changes and key presses pass through virtual methods to the
 * events.
 */
#include "TreeViews.h"

#include "Application.h"
#include "ImageList.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vcl {

TreeNode::TreeNode()
{
    // Editable here only permits it; whether editing starts is up to the view's edit triggers, set
    // in SetReadOnly.
    setFlags(flags() | Qt::ItemIsEditable);
    // Replaces Qt's default, which shows the button according to the children, so that HasChildren
    // alone decides.
    setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

CustomTreeView* TreeNode::TreeView() const { return qobject_cast<CustomTreeView*>(treeWidget()); }

void TreeNode::SetImageIndex(int index)
{
    m_imageIndex = index;
    emitDataChanged();
}

void TreeNode::SetSelectedIndex(int index)
{
    m_selectedIndex = index;
    emitDataChanged();
}

bool TreeNode::HasChildren() const { return childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator; }

void TreeNode::SetHasChildren(bool value)
{
    setChildIndicatorPolicy(value ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
}

TreeNode* TreeNode::Parent() const { return static_cast<TreeNode*>(parent()); }

TreeNode* TreeNode::Item(int index) const { return static_cast<TreeNode*>(child(index)); }

TreeNode* TreeNode::GetNextSibling() const
{
    // Past the last sibling Qt's child and topLevelItem return null, which ends a walk through the
    // siblings.
    const int next = Index() + 1;
    if (auto* up = parent())
        return static_cast<TreeNode*>(up->child(next));
    auto* view = treeWidget();
    return view ? static_cast<TreeNode*>(view->topLevelItem(next)) : nullptr;
}

int TreeNode::Index() const
{
    if (auto* up = parent())
        return up->indexOfChild(const_cast<TreeNode*>(this));
    auto* view = treeWidget();
    return view ? view->indexOfTopLevelItem(const_cast<TreeNode*>(this)) : -1;
}

int TreeNode::Level() const
{
    int level = 0;
    for (auto* up = parent(); up; up = up->parent())
        ++level;
    return level;
}

void TreeNode::SetExpanded(bool value)
{
    if (value == isExpanded())
        return;
    auto* view = TreeView();
    if (value && view)
        view->expandNode(this);
    else
        setExpanded(value);
}

void TreeNode::Expand(bool recurse)
{
    SetExpanded(true);
    // A refused node is not descended into. The child count is read after the opening, so children
    // that CanExpand has just added are opened too.
    if (recurse && isExpanded())
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Expand(true);
}

void TreeNode::Collapse(bool recurse)
{
    SetExpanded(false);
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Collapse(true);
}

bool TreeNode::Selected() const
{
    auto* view = treeWidget();
    return view && view->currentItem() == this;
}

void TreeNode::MakeVisible()
{
    for (TreeNode* up = Parent(); up; up = up->Parent())
        up->SetExpanded(true);
    if (auto* view = treeWidget())
        view->scrollToItem(this);
}

void TreeNode::DeleteChildren() { qDeleteAll(takeChildren()); }

QVariant TreeNode::data(int column, int role) const
{
    if (role == Qt::DecorationRole && column == 0) {
        auto* view = TreeView();
        ImageList* images = view ? view->Images() : nullptr;
        // An index outside the list draws no picture: with 3 images, -1 and 3 both end at the
        // empty value. A selected node whose m_selectedIndex is -1 does not fall back to
        // m_imageIndex.
        const int index = Selected() ? m_selectedIndex : m_imageIndex;
        if (images && index >= 0 && index < images->Count())
            return images->Icon(index);
        return {};
    }
    return QTreeWidgetItem::data(column, role);
}

CustomTreeView::CustomTreeView(QWidget* owner) : QTreeWidget(owner)
{
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    SetReadOnly(false);
    connect(this, &QTreeWidget::itemExpanded, this, &CustomTreeView::nodeExpandedByView);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        guarded(this, [&] { Change(static_cast<TreeNode*>(current)); });
    });
}

TreeNode* CustomTreeView::AddChild(TreeNode* parent, const QString& text)
{
    TreeNode* node = CreateNode();
    node->SetText(text);
    if (parent) {
        parent->addChild(node);
        parent->SetHasChildren(true);
    } else {
        addTopLevelItem(node);
    }
    return node;
}

TreeNode* CustomTreeView::AddChildObject(TreeNode* parent, const QString& text, void* data)
{
    TreeNode* node = AddChild(parent, text);
    node->Data = data;
    return node;
}

TreeNode* CustomTreeView::GetFirstNode() const { return static_cast<TreeNode*>(topLevelItem(0)); }

void CustomTreeView::ClearNodes() { clear(); }

void CustomTreeView::BeginUpdate()
{
    // Calls nest: after two BeginUpdate calls the first EndUpdate brings the count from 2 to 1 and
    // drawing stays off.
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void CustomTreeView::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        setUpdatesEnabled(true);
}

TreeNode* CustomTreeView::Selected() const { return static_cast<TreeNode*>(currentItem()); }

void CustomTreeView::SetSelected(TreeNode* node) { setCurrentItem(node); }

void CustomTreeView::SetReadOnly(bool value)
{
    m_readOnly = value;
    setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                          : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void CustomTreeView::SetImages(ImageList* images)
{
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    if (m_images)
        connect(m_images, &ImageList::changed, viewport(), qOverload<>(&QWidget::update));
    viewport()->update();
}

TreeNode* CustomTreeView::CreateNode() { return new TreeNode; }

bool CustomTreeView::CanExpand(TreeNode* node)
{
    bool allow = true;
    OnExpanding(this, node, allow);
    return allow;
}

void CustomTreeView::Change(TreeNode* node) { OnChange(this, node); }

void CustomTreeView::KeyDown(int& key, ShortCut shift) { OnKeyDown(this, key, shift); }

void CustomTreeView::keyPressEvent(QKeyEvent* event)
{
    int key = virtualKey(*event);
    guarded(this, [&] { KeyDown(key, shiftBits(event->modifiers())); });
    // KeyDown gets the key by reference; 0 means it was handled, and accepting the event keeps it
    // from going on to the parent widget.
    if (key == 0) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CustomTreeView::expandNode(TreeNode* node)
{
    if (!CanExpand(node))
        return;
    // Qt emits itemExpanded within setExpanded; the flag stops nodeExpandedByView from asking
    // again. CanExpand runs before the flag is set, so an exception from it cannot leave the flag
    // on.
    m_agreed = true;
    node->setExpanded(true);
    m_agreed = false;
}

void CustomTreeView::nodeExpandedByView(QTreeWidgetItem* item)
{
    if (m_agreed)
        return;
    // The view has opened it already, before anything was drawn: a refusal
    // (or a failure while asking) closes it again.
    bool allow = false;
    guarded(this, [&] { allow = CanExpand(static_cast<TreeNode*>(item)); });
    if (!allow)
        item->setExpanded(false);
}

} // namespace vcl
