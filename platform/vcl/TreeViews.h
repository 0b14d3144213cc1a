#pragma once
// Tree views. A node has a text, a picture (another one while it is
// selected), a data pointer, and an expand button of its own: HasChildren is
// independent of the children the node holds, so a node can show its button
// before any child exists and read its children when it opens. Opening a node
// (by the user or by code) first asks CanExpand, which may refuse or fill the
// node. Descendants make their own node class through CreateNode.
#include "Event.h"
#include "ImageList.h"
#include "Keys.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace vcl {

class CustomTreeView;

class TreeNode : public QTreeWidgetItem {
public:
    TreeNode();

    // The view holding the node; null while it is in none.
    CustomTreeView* TreeView() const;

    QString Text() const { return text(0); }
    void SetText(const QString& text) { setText(0, text); }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    void* Data = nullptr;

    // Whether the expand button shows, children or not.
    bool HasChildren() const;
    void SetHasChildren(bool value);

    TreeNode* Parent() const;
    int Count() const { return childCount(); }
    TreeNode* Item(int index) const;
    TreeNode* GetFirstChild() const { return Item(0); }
    TreeNode* GetNextSibling() const;
    // The position among the parent's children (or the view's top nodes).
    int Index() const;
    // 0 for a top node.
    int Level() const;

    bool Expanded() const { return isExpanded(); }
    // Opening asks the view's CanExpand first; a refusal leaves the node closed.
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    // Opens every ancestor and scrolls the node into view.
    void MakeVisible();

    // Frees every child; HasChildren stays as it was.
    void DeleteChildren();
    // Frees the node (and its children).
    void Delete() { delete this; }

    QVariant data(int column, int role) const override;

private:
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
};

class CustomTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CustomTreeView(QWidget* owner = nullptr);

    // A new node (of the view's node class) as the last child of parent, or
    // as the last top node when parent is null; the parent gets HasChildren.
    TreeNode* AddChild(TreeNode* parent, const QString& text);
    TreeNode* AddChildObject(TreeNode* parent, const QString& text, void* data);
    TreeNode* GetFirstNode() const;
    int TopCount() const { return topLevelItemCount(); }
    // Frees every node.
    void ClearNodes();

    // Drawing stops from the first BeginUpdate to the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

    TreeNode* Selected() const;
    void SetSelected(TreeNode* node);

    // No editing of node texts.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);

    ImageList* Images() const { return m_images; }
    void SetImages(ImageList* images);

    // Before a node opens; setting AllowExpansion false keeps it closed.
    Event<void(QObject* Sender, TreeNode* Node, bool& AllowExpansion)> OnExpanding;
    // The selected node changed (null: none).
    Event<void(QObject* Sender, TreeNode* Node)> OnChange;
    // A key pressed in the view; setting Key to 0 keeps it from the view.
    Event<void(QObject* Sender, int& Key, ShortCut Shift)> OnKeyDown;

protected:
    // The class of new nodes.
    virtual TreeNode* CreateNode();
    // Asked before a node opens; runs OnExpanding.
    virtual bool CanExpand(TreeNode* node);
    // Runs OnChange.
    virtual void Change(TreeNode* node);
    // Runs OnKeyDown.
    virtual void KeyDown(int& key, ShortCut shift);

    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TreeNode;
    // Opens the node when CanExpand agrees; exceptions reach the caller.
    void expandNode(TreeNode* node);
    void nodeExpandedByView(QTreeWidgetItem* item);

    QPointer<ImageList> m_images;
    int m_updateCount = 0;
    bool m_readOnly = false;
    // Set while code opens a node CanExpand already agreed to.
    bool m_agreed = false;
};

} // namespace vcl
