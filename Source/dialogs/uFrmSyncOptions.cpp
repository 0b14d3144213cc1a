#include "uFrmSyncOptions.h"

#include "ui_uFrmSyncOptions.h"

#include "uQVNRegistry.h"

#include "vcl/Prompts.h"

TFrmSyncOptions::TFrmSyncOptions(QWidget* Owner)
    : TFrmShowWithShift(Owner)
    , ui(std::make_unique<Ui::TFrmSyncOptions>())
{
    ui->setupUi(pnlClient);
    setWindowTitle(QStringLiteral("Synchronization Options"));
    imgSync = ui->imgSync;
    Bevel1 = ui->Bevel1;
    lblSyncOptions = ui->lblSyncOptions;
    chkOnlyInSS = ui->chkOnlyInSS;
    chkOnlyInLocal = ui->chkOnlyInLocal;
    chkDifferentFiles = ui->chkDifferentFiles;
    chkDeletedInLocal = ui->chkDeletedInLocal;
    btnOK = ui->btnOK;
    btnCancel = ui->btnCancel;
    AddButton(btnOK);
    AddButton(btnCancel);
    SetHelpContext(chkOnlyInSS, 34);
    SetHelpContext(chkOnlyInLocal, 35);
    SetHelpContext(chkDifferentFiles, 36);
    SetHelpContext(chkDeletedInLocal, 37);

    const auto options = QVNRegFactory->CreateRegSyncOptions();
    chkOnlyInSS->setChecked(options->GetShowInVSS());
    chkOnlyInLocal->setChecked(options->GetShowLocal());
    chkDifferentFiles->setChecked(options->GetShowDiff());
    chkDeletedInLocal->setChecked(options->GetShowDeleted());
    for (QCheckBox* box : {chkOnlyInSS, chkOnlyInLocal, chkDifferentFiles, chkDeletedInLocal})
        connect(box, &QCheckBox::toggled, this, [this] { chkOnlyInSSClick(); });
    chkOnlyInSSClick();
    btnOK->setFocus();
    connect(btnOK, &QPushButton::clicked, this, [this] { done(vcl::mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
}

TFrmSyncOptions::~TFrmSyncOptions() = default;

void TFrmSyncOptions::chkOnlyInSSClick()
{
    btnOK->setEnabled(chkOnlyInSS->isChecked() || chkOnlyInLocal->isChecked() || chkDifferentFiles->isChecked() ||
                      chkDeletedInLocal->isChecked());
}

void TFrmSyncOptions::BeforeDestruction()
{
    // result() stays mrNone for a dialog the Shift rule skipped.
    if (result() == vcl::mrOk)
        vcl::guarded(this, [this] {
            const auto options = QVNRegFactory->CreateRegSyncOptions();
            options->SetShowInVSS(chkOnlyInSS->isChecked());
            options->SetShowLocal(chkOnlyInLocal->isChecked());
            options->SetShowDiff(chkDifferentFiles->isChecked());
            options->SetShowDeleted(chkDeletedInLocal->isChecked());
        });
    TFrmShowWithShift::BeforeDestruction();
}
