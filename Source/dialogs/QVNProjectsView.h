#pragma once
// The SourceSafe project tree of every tree-based dialog. A project's
// subprojects are read only when its node first opens; whether a node shows
// an expand button before that is decided by looking at no more than
// ReadAheadCount of its children, since every question to SourceSafe is slow.
#include "QVNVSSDb.h"
#include "vcl/TreeViews.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <utility>

class IVSSItem;

class EVSSTreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TQVNTreeNode : public vcl::TreeNode {
public:
    // The subprojects have been read.
    bool Loaded = false;
    // The project's automation item, kept only when the view caches items.
    std::shared_ptr<IVSSItem> VSSItem;
};

class TQVNProjectsView : public vcl::CustomTreeView {
    Q_OBJECT
    // Settable from a form's layout.
    Q_PROPERTY(QString RootPath READ GetRootPath WRITE SetRootPath)
    Q_PROPERTY(int FolderImageIndex READ GetFolderImageIndex WRITE SetFolderImageIndex)
    Q_PROPERTY(int SelectedImageIndex READ GetSelectedImageIndex WRITE SetSelectedImageIndex)
    Q_PROPERTY(bool CacheVSSItems MEMBER CacheVSSItems)
    Q_PROPERTY(bool HandleF5 MEMBER HandleF5)
    Q_PROPERTY(bool ReadAhead MEMBER ReadAhead)
    Q_PROPERTY(int ReadAheadCount MEMBER ReadAheadCount)
public:
    explicit TQVNProjectsView(QWidget* Owner = nullptr);

    TVSSDatabase* GetVSSDatabase() const { return FDatabaseLink.Get(); }
    void SetVSSDatabase(TVSSDatabase* Value) { FDatabaseLink.Set(Value); }
    QString GetRootPath() const { return FRootPath; }
    // "/", "$" and empty mean "$/". Rebuilds the tree; a file's path raises EVSSTreeError.
    void SetRootPath(const QString& Value);
    int GetFolderImageIndex() const { return FFolderImageIndex; }
    void SetFolderImageIndex(int Value) { FFolderImageIndex = Value; }
    int GetSelectedImageIndex() const { return FSelectedImageIndex; }
    void SetSelectedImageIndex(int Value) { FSelectedImageIndex = Value; }
    bool CacheVSSItems = false;
    bool HandleF5 = false;
    bool ReadAhead = true;
    // 0: every child.
    int ReadAheadCount = 20;

    TQVNTreeNode* GetFirstNode() const { return static_cast<TQVNTreeNode*>(CustomTreeView::GetFirstNode()); }
    TQVNTreeNode* Selected() const { return static_cast<TQVNTreeNode*>(CustomTreeView::Selected()); }

    // Reads the node's subprojects again, keeping it open when it was.
    void RefreshNode(TQVNTreeNode* Node);
    // The node of a project path, its children read on the way; the deepest
    // existing ancestor's node for a project that is not there; the first
    // node for an empty path or "$/".
    TQVNTreeNode* NodeOfPath(const QString& Path);
    // The project path of a node, ending with "/".
    QString PathOfNode(const vcl::TreeNode* Node) const;
    // The automation item of the selected node (null when none is selected).
    std::shared_ptr<IVSSItem> SelectedItem();
    QString SelectedPath() const;

protected:
    vcl::TreeNode* CreateNode() override { return new TQVNTreeNode; }
    bool CanExpand(vcl::TreeNode* Node) override;
    void KeyDown(int& Key, vcl::ShortCut Shift) override;

private:
    void Rebuild();
    std::shared_ptr<IVSSItem> RootItem();
    TQVNTreeNode* AddProjectNode(TQVNTreeNode* Parent, const std::shared_ptr<IVSSItem>& Project, const QString& Text);
    bool ShowsExpandButton(const std::shared_ptr<IVSSItem>& Project) const;
    void LoadChildren(TQVNTreeNode* Node);
    std::shared_ptr<IVSSItem> ItemOfNode(TQVNTreeNode* Node);
    // The node of Path and whether it is that project's own (not a fallback).
    std::pair<TQVNTreeNode*, bool> Locate(const QString& Path);

    TVSSDatabaseLink FDatabaseLink;
    QString FRootPath = QStringLiteral("$/");
    std::shared_ptr<IVSSItem> FRootItem;
    int FFolderImageIndex = -1;
    int FSelectedImageIndex = -1;
};
