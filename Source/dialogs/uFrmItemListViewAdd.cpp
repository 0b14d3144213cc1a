#include "uFrmItemListViewAdd.h"

#include "QVNExecute.h"
#include "QVNGlobals.h"
#include "QVNListView.h"
#include "QVNTypes.h"
#include "QVNVssUtils.h"
#include "uQVNConsts.h"

#include "vcl/Menus.h"
#include "vcl/Prompts.h"
#include "vcl/StdCtrls.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

TFrmItemListViewAdd::TFrmItemListViewAdd(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TFrmItemListViewCheckin(std::move(Project), {{QStringLiteral("Name"), 200}, {QStringLiteral("Add To"), 150}},
                              Owner)
{
    btnDiff->hide();
    acShowDiff->setVisible(false);
}

void TFrmItemListViewAdd::GetItemCaption(const std::shared_ptr<IQVNItem>& Item, QString& Caption)
{
    Caption = Item->GetLocalFileName();
    if (FProject)
        Caption = QDir::toNativeSeparators(QFileInfo(FProject->GetFileName()).absoluteDir().relativeFilePath(Caption));
}

void TFrmItemListViewAdd::GetItemStatus(const std::shared_ptr<IQVNItem>&, QString& Status) { Status.clear(); }

void TFrmItemListViewAdd::FillSubItems(const std::shared_ptr<IQVNItem>& Item, int, QStringList& SubItems)
{
    const QString project = ParentWithSlash(Item->GetSpec());
    SubItems.append(project.isEmpty() ? QStringLiteral("(Unknown)") : project);
}

void TFrmItemListViewAdd::btnOtherClick()
{
    vcl::FileDialogOptions options;
    options.title = QStringLiteral("Add Files");
    options.filter = QVNConsts()->FileFilter;
    options.multiSelect = true;
    const QStringList files = vcl::prompts().openFileDialog(options);
    if (files.isEmpty())
        return;
    lvFileList->setUpdatesEnabled(false);
    for (const QString& file : files) {
        std::shared_ptr<IQVNItem> item;
        ItemsManager->GetProjectFileItem(file, FProject ? FProject->GetFileName() : QString(), item);
        if (item && FExecute->AcceptItem(item))
            AddOrCheckItem(item);
    }
    lvFileList->setUpdatesEnabled(true);
}

void TFrmItemListViewAdd::FormShow()
{
    TFrmItemListViewCheckin::FormShow();
    chkbKeepCheckedOut->setChecked(true);
}
