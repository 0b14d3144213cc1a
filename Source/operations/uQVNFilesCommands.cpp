#include "uQVNFilesCommands.h"

#include "IDEHelpers.h"
#include "QVNExecute.h"
#include "QVNFileListBuilder.h"
#include "QVNTypes.h"
#include "uFrmAdvancedGet.h"
#include "uFrmItemListViewSyncClose.h"
#include "uFrmItemListViewSyncOpen.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNUtils.h"

#include "vcl/Prompts.h"

#include <utility>

TQVNFilesCommands::~TQVNFilesCommands() = default;

void TQVNFilesCommands::SetProject(std::shared_ptr<IQVNProject> Project) { FProject = std::move(Project); }

void TQVNFilesCommands::SetCurrentItem(std::shared_ptr<IQVNItem> Item)
{
    FCurrentItem = std::move(Item);
    FSelectMode = smCurrentItem;
}

void TQVNFilesCommands::SetSelectMode(std::uint8_t Mode) { FSelectMode = Mode; }

bool TQVNFilesCommands::SynchronizeOnOpen()
{
    return RunSynchronize([this] {
        TSyncParts parts{QVNFileListBuilderFactory->CreateSyncOpen(), QVNExecuteFactory->CreateGet(),
                         std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateSyncOpenItemList(FProject))};
        parts.Form->SetAdvancedFrameClass(AdvancedFrameClass<TFrmAdvancedGet>());
        return parts;
    });
}

bool TQVNFilesCommands::SynchronizeOnClose()
{
    return RunSynchronize([this] {
        return TSyncParts{QVNFileListBuilderFactory->CreateSyncClose(), QVNExecuteFactory->CreateSyncClose(),
                          std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateSyncCloseItemList(FProject))};
    });
}

bool TQVNFilesCommands::RunSynchronize(const std::function<TSyncParts()>& CreateParts)
{
    if (!FProject)
        throw EAssertionFailed(QStringLiteral("A project is required"));
    FSavedEditorFile = TIDEHelper::GetCurrentFileName();
    try {
        const auto cursor = ShowWaitCursor();
        const TSyncParts parts = CreateParts();
        parts.Form->SetTitle(QStringLiteral("Synchronize %1").arg(FProject->GetName()));
        FSelectMode = smAll;
        const bool confirmed = ShowListDialog(*parts.Builder, *parts.Execute, *parts.Form);
        EndCommand();
        return confirmed;
    } catch (...) {
        EndCommand();
        throw;
    }
}

bool TQVNFilesCommands::ShowListDialog(TQVNFileListBuilder& Builder, TQVNExecute& Execute, TFrmItemListView& Form)
{
    TQVNItemList list;
    Builder.SetContext(FProject, FCurrentItem);
    Builder.SetExecute(&Execute);
    Builder.Build(list);
    if (list.Count() == 0 && !Form.ShowWhenEmpty())
        return false;
    Form.Initialize(list, Execute);
    if (FSelectMode == smCurrentItem && FCurrentItem) {
        TQVNItemList current;
        current.Add(FCurrentItem);
        Form.CheckItems(current);
    } else if (FSelectMode == smAll) {
        Form.CheckAll(true);
    }
    return Form.ShowModal() == vcl::mrOk;
}

void TQVNFilesCommands::EndCommand()
{
    FProject.reset();
    FCurrentItem.reset();
    if (!FSavedEditorFile.isEmpty())
        TIDEHelper::ShowFile(std::exchange(FSavedEditorFile, QString()), true);
}
