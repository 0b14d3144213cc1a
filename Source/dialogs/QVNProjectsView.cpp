#include "QVNProjectsView.h"

#include "QVNMappers.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uQVNUtils.h"

#include <algorithm>

namespace {

const QString RootSpec = QStringLiteral("$/");

// Drawing stops while the tree changes.
class TUpdateGuard {
public:
    explicit TUpdateGuard(vcl::CustomTreeView& View) : FView(View) { FView.BeginUpdate(); }
    ~TUpdateGuard() { FView.EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    vcl::CustomTreeView& FView;
};

bool IsProject(const std::shared_ptr<IVSSItem>& Item) { return Item->Type() == VSSITEM_PROJECT; }

QString WithoutTrailingSlash(const QString& Path)
{
    return Path.endsWith(QLatin1Char('/')) && Path != RootSpec ? Path.chopped(1) : Path;
}

} // namespace

TQVNProjectsView::TQVNProjectsView(QWidget* Owner)
    : vcl::CustomTreeView(Owner), FDatabaseLink(this, [this] {
          FRootItem.reset();
          Rebuild();
      })
{
    SetReadOnly(true);
}

void TQVNProjectsView::SetRootPath(const QString& Value)
{
    const QString path = Value.isEmpty() || Value == QLatin1String("/") || Value == QLatin1String("$") ? RootSpec : Value;
    if (path == FRootPath)
        return;
    FRootPath = path;
    FRootItem.reset();
    Rebuild();
}

void TQVNProjectsView::Rebuild()
{
    TUpdateGuard updating(*this);
    ClearNodes();
    auto root = RootItem();
    if (!root)
        return;
    SetSelected(nullptr);
    AddProjectNode(nullptr, root, FRootPath)->Expand(false);
}

std::shared_ptr<IVSSItem> TQVNProjectsView::RootItem()
{
    if (!FRootItem) {
        auto database = FDatabaseLink.ActiveDatabase();
        if (FRootPath.isEmpty() || !database)
            return nullptr;
        try {
            FRootItem = database->VSSItem(FRootPath.toStdString(), false);
        } catch (const VSSError&) {
            // Missing, or the database is offline: an empty tree.
            return nullptr;
        }
        if (!IsProject(FRootItem)) {
            FRootItem.reset();
            throw EVSSTreeError("Root item must be a project");
        }
    }
    return FRootItem;
}

TQVNTreeNode* TQVNProjectsView::AddProjectNode(TQVNTreeNode* Parent, const std::shared_ptr<IVSSItem>& Project,
                                               const QString& Text)
{
    auto* node = static_cast<TQVNTreeNode*>(
        AddChild(Parent, Text.isEmpty() ? QString::fromStdString(Project->Name()) : Text));
    node->SetImageIndex(FFolderImageIndex);
    node->SetSelectedIndex(FSelectedImageIndex);
    if (CacheVSSItems)
        node->VSSItem = Project;
    node->SetHasChildren(ShowsExpandButton(Project));
    return node;
}

bool TQVNProjectsView::ShowsExpandButton(const std::shared_ptr<IVSSItem>& Project) const
{
    if (!ReadAhead)
        return true;
    auto children = Project->Items(false);
    const int count = children->Count();
    const int looked = ReadAheadCount > 0 ? std::min(count, ReadAheadCount) : count;
    for (int i = 1; i <= looked; ++i)
        if (IsProject(children->Item(i)))
            return true;
    return looked < count;
}

bool TQVNProjectsView::CanExpand(vcl::TreeNode* Node)
{
    if (!vcl::CustomTreeView::CanExpand(Node))
        return false;
    auto* node = static_cast<TQVNTreeNode*>(Node);
    if (!node->Loaded)
        LoadChildren(node);
    return true;
}

void TQVNProjectsView::LoadChildren(TQVNTreeNode* Node)
{
    auto wait = ShowWaitCursor();
    TUpdateGuard updating(*this);
    if (auto project = ItemOfNode(Node)) {
        auto children = project->Items(false);
        const int count = children->Count();
        for (int i = 1; i <= count; ++i) {
            auto child = children->Item(i);
            if (IsProject(child))
                AddProjectNode(Node, child, QString());
        }
    }
    Node->Loaded = true;
    Node->SetHasChildren(Node->Count() > 0);
}

std::shared_ptr<IVSSItem> TQVNProjectsView::ItemOfNode(TQVNTreeNode* Node)
{
    if (Node->VSSItem)
        return Node->VSSItem;
    if (Node == GetFirstNode())
        return RootItem();
    auto database = FDatabaseLink.ActiveDatabase();
    return database ? database->VSSItem(PathOfNode(Node).toStdString(), false) : nullptr;
}

void TQVNProjectsView::RefreshNode(TQVNTreeNode* Node)
{
    auto wait = ShowWaitCursor();
    TUpdateGuard updating(*this);
    // The view keeps the node open or closed while its children are replaced.
    Node->DeleteChildren();
    Node->VSSItem.reset();
    Node->Loaded = false;
    LoadChildren(Node);
}

QString TQVNProjectsView::PathOfNode(const vcl::TreeNode* Node) const
{
    QString path;
    for (const vcl::TreeNode* node = Node; node; node = node->Parent())
        path.prepend(node->Text() == RootSpec ? node->Text() : node->Text() + QLatin1Char('/'));
    return path;
}

TQVNTreeNode* TQVNProjectsView::NodeOfPath(const QString& Path)
{
    if (Path.isEmpty() || Path == RootSpec)
        return GetFirstNode();
    return Locate(WithoutTrailingSlash(Path)).first;
}

std::pair<TQVNTreeNode*, bool> TQVNProjectsView::Locate(const QString& Path)
{
    TQVNTreeNode* first = GetFirstNode();
    if (!first)
        return {nullptr, false};
    const QString root = WithoutTrailingSlash(PathOfNode(first));
    if (Path == root || (root == RootSpec && Path == QLatin1String("$")))
        return {first, true};
    const QString parentPath = ParentProject(Path);
    if (parentPath.isEmpty())
        // Outside the root node's project: the tree does not hold it.
        return {first, false};
    auto [parent, exact] = Locate(parentPath);
    // Below a fallback, a child of the same name would be another project.
    if (!exact)
        return {parent, false};
    if (!parent->Loaded)
        LoadChildren(parent);
    const QString name = ProjectName(Path);
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == name)
            return {static_cast<TQVNTreeNode*>(parent->Item(i)), true};
    return {parent, false};
}

std::shared_ptr<IVSSItem> TQVNProjectsView::SelectedItem()
{
    TQVNTreeNode* node = Selected();
    return node ? ItemOfNode(node) : nullptr;
}

QString TQVNProjectsView::SelectedPath() const
{
    const TQVNTreeNode* node = Selected();
    return node ? PathOfNode(node) : QString();
}

void TQVNProjectsView::KeyDown(int& Key, vcl::ShortCut Shift)
{
    vcl::CustomTreeView::KeyDown(Key, Shift);
    if (Key == vcl::VK_F5 && HandleF5 && Selected()) {
        RefreshNode(Selected());
        Key = 0;
    }
}
