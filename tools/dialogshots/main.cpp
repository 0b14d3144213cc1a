// qvn-dialog-shots OUT [INI]: shows each of the add-in's dialogs, made as the
// add-in makes them and filled with sample values, and saves a picture of
// each into OUT (PNG, named after the form's class). INI is the SrcSafe.ini
// the log-on and database dialogs name. Run under a display (make shots).
#include "SampleItems.h"
#include "QVNExecute.h"
#include "QVNListView.h"
#include "uFrmAdvancedCheckout.h"
#include "uFrmAdvancedUndo.h"
#include "uFrmExecuteLog.h"
#include "uFrmItemListViewAdd.h"
#include "uFrmItemListViewSyncClose.h"
#include "uFrmItemListViewSyncOpen.h"
#include "uQVNExecuteFactory.h"
#include "uFrmExecuteProgress.h"
#include "uFrmLogin.h"
#include "uFrmSelectDB.h"
#include "uFrmSyncOptions.h"
#include "uFrmTip.h"
#include "uFrmWait.h"
#include "uQVNForm.h"
#include "uQVNFormFactory.h"

#include "vcl/Component.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

bool shoot(TQVNForm* form, const QString& folder, const QString& name = QString())
{
    std::unique_ptr<TQVNForm> owned(form);
    form->show();
    // No window manager under Xvfb: the new window is made the active one, so its focus shows.
    form->activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(folder).filePath((name.isEmpty() ? vcl::className(form) : name) + QStringLiteral(".png"));
    if (form->grab().save(file, "PNG"))
        return true;
    std::fprintf(stderr, "qvn-dialog-shots: cannot write %s\n", qPrintable(file));
    return false;
}

// The demo project's files as an item list dialog shows them: changed,
// current, missing, outside the project.
struct SampleFiles {
    SampleFiles()
    {
        for (const char* name : {"Main.pas", "Main.dfm", "Utils.pas", "About.pas", "Project1.dpr", "Notes.txt"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            file.open(QIODevice::WriteOnly);
        }
    }
    std::shared_ptr<IQVNItem> item(const QString& spec, TQVNCheckOutState state, bool different, const QString& name = {})
    {
        const QString local = folder.filePath(name.isEmpty() ? spec.mid(spec.lastIndexOf(QLatin1Char('/')) + 1) : name);
        return std::make_shared<SampleItem>(spec, local, state, different);
    }
    std::shared_ptr<IQVNProject> project()
    {
        return std::make_shared<SampleProject>(folder.filePath(QStringLiteral("Project1.dpr")),
                                               QStringLiteral("$/Demo"));
    }
    QTemporaryDir folder;
};

// A file SourceSafe holds only as deleted.
struct SampleDeletedItem : SampleItem {
    using SampleItem::SampleItem;
    bool IsDeleted() override { return true; }
};

// A sample file here, read-only as SourceSafe leaves what it fetched.
void makeReadOnlyFile(const QString& fileName)
{
    QFile file(fileName);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Leaves the comment memo, as the user's next click does.
void leaveComment(TFrmItemListViewComment* form)
{
    QFocusEvent leave(QEvent::FocusOut);
    QCoreApplication::sendEvent(form->mmComment, &leave);
}

// A dialog of the family as a command shows it: title, advanced options, list, pre-checked rows.
template <class Form>
bool shootItemList(Form* form, const QString& title, TFrmAdvancedClass advanced, TQVNItemList& list,
                   TQVNExecute& execute, const QList<int>& checked, const QString& folder, const QString& name,
                   const std::function<void(Form*)>& fill = {})
{
    form->SetTitle(title);
    if (advanced)
        form->SetAdvancedFrameClass(advanced);
    form->Initialize(list, execute);
    for (int index : checked)
        form->SetItemChecked(index, true);
    if (advanced)
        form->ShowAdvanced();
    if (fill)
        fill(form);
    return shoot(form, folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: qvn-dialog-shots OUT [SrcSafe.ini]\n", stderr);
        return 2;
    }
    const QString out = arguments.at(1);
    const QString ini = arguments.value(2, QStringLiteral("/srv/vss/SrcSafe.ini"));
    QDir().mkpath(out);
    bool ok = true;

    auto* login = TQVNForm::Create<TFrmLogin>();
    login->SetUserName(QStringLiteral("Admin"));
    login->SetIniPath(ini);
    ok &= shoot(login, out);

    ok &= shoot(TQVNForm::Create<TFrmSelectDB>([](const QString&) { return std::shared_ptr<IQVNDatabase>(); }), out);

    TFrmExecuteProgress* progress = QVNFormFactory->CreateExecuteProgress();
    progress->SetTitle(QStringLiteral("Check In"));
    progress->SetMax(4);
    progress->StepProgress(1);
    progress->SetCurrentFile(QDir(QFileInfo(ini).absolutePath()).filePath(QStringLiteral("Main.pas")));
    ok &= shoot(progress, out);

    TFrmExecuteLog* log = QVNFormFactory->CreateExecuteLog();
    log->AddError(QStringLiteral("Main.pas"), QStringLiteral("File \"$/Demo/Main.pas\" is checked out by Bob"));
    log->AddError(QStringLiteral("About.pas"), QStringLiteral("Access is denied"));
    ok &= shoot(log, out);

    TFrmWait* wait = QVNFormFactory->CreateWait();
    wait->IncreaseMax(10);
    wait->StepProgress(3);
    ok &= shoot(wait, out);

    TFrmTip* tip = QVNFormFactory->CreateTip();
    tip->ShowTip(QStringLiteral("Quorvane now has a mailing list. Join it to hear about new versions, tips and tricks "
                                "as soon as they are out."),
                 QStringLiteral("New: Quorvane's Mailing List"), [](QObject*) {}, nullptr, QStringLiteral("Join now..."));
    ok &= shoot(tip, out);
    ok &= shoot(QVNFormFactory->CreateSyncOptions(), out);

    SampleFiles files;
    TQVNItemList getList;
    getList.Add(files.item(QStringLiteral("$/Demo/Main.pas"), cosNotCheckedOut, true));
    getList.Add(files.item(QStringLiteral("$/Demo/Main.dfm"), cosNotCheckedOut, true));
    getList.Add(files.item(QStringLiteral("$/Demo/Utils.pas"), cosNotCheckedOut, true));
    getList.Add(files.item(QStringLiteral("$/Demo/About.pas"), cosCheckedOutByOther, false));
    getList.Add(files.item(QStringLiteral("$/Demo/Old.pas"), cosNotCheckedOut, false));
    getList.Add(files.item(QStringLiteral("$/Shared/Lib.pas"), cosNotCheckedOut, false, QStringLiteral("Lib.pas")));
    const std::unique_ptr<TQVNExecute> get = QVNExecuteFactory->CreateGet();
    ok &= shootItemList(QVNFormFactory->CreateItemListView(files.project()), QStringLiteral("Get Latest Version"),
                        AdvancedFrameClass<TFrmAdvancedGet>(), getList, *get, {0, 1, 2}, out, QString());

    TQVNItemList undoList;
    undoList.Add(files.item(QStringLiteral("$/Demo/Main.pas"), cosCheckedOutByMe, true));
    undoList.Add(files.item(QStringLiteral("$/Demo/Main.dfm"), cosCheckedOutByMe, false));
    const std::unique_ptr<TQVNExecute> undo = QVNExecuteFactory->CreateUndoCheckOut();
    ok &= shootItemList(QVNFormFactory->CreateItemListView(files.project()), QStringLiteral("Undo Check Out"),
                        AdvancedFrameClass<TFrmAdvancedUndo>(), undoList, *undo, {0}, out,
                        QStringLiteral("TFrmItemListView-Undo"));

    TQVNItemList checkOutList;
    checkOutList.Add(files.item(QStringLiteral("$/Demo/Main.pas"), cosNotCheckedOut, false));
    checkOutList.Add(files.item(QStringLiteral("$/Demo/Main.dfm"), cosNotCheckedOut, false));
    checkOutList.Add(files.item(QStringLiteral("$/Demo/Utils.pas"), cosCheckedOutByOther, false));
    const std::unique_ptr<TQVNExecute> checkOut = QVNExecuteFactory->CreateCheckOut();
    ok &= shootItemList<TFrmItemListViewComment>(
        QVNFormFactory->CreateCommentItemList(files.project()), QStringLiteral("Check Out"),
        AdvancedFrameClass<TFrmAdvancedCheckout>(), checkOutList, *checkOut, {0, 1}, out, QString(),
        [](TFrmItemListViewComment* form) {
            form->mmComment->setPlainText(QStringLiteral("Counting the clicks"));
            leaveComment(form);
        });

    TQVNItemList checkInList;
    checkInList.Add(files.item(QStringLiteral("$/Demo/Main.pas"), cosCheckedOutByMe, true));
    checkInList.Add(files.item(QStringLiteral("$/Demo/Main.dfm"), cosCheckedOutByMe, true));
    checkInList.Add(files.item(QStringLiteral("$/Demo/Utils.pas"), cosCheckedOutByMe, false));
    const std::unique_ptr<TQVNExecute> checkIn = QVNExecuteFactory->CreateCheckIn();
    ok &= shootItemList<TFrmItemListViewCheckin>(
        QVNFormFactory->CreateCheckInItemList(files.project()), QStringLiteral("Check In"), nullptr, checkInList,
        *checkIn, {0, 1, 2}, out, QString(), [](TFrmItemListViewCheckin* form) {
            // The main comment, then Utils.pas with its own.
            form->mmComment->setPlainText(QStringLiteral("Counts the clicks"));
            leaveComment(form);
            form->lvFileList->SetRowSelected(2, true);
            form->rbCustomComment->click();
            form->mmComment->setPlainText(QStringLiteral("Tidied up\nthe helpers"));
            leaveComment(form);
        });

    TQVNItemList addList;
    addList.Add(files.item(QStringLiteral("$/Demo/Notes.txt"), cosNoItem, false));
    addList.Add(files.item(QString(), cosNoItem, false, QStringLiteral("About.pas")));
    const std::unique_ptr<TQVNExecute> add = QVNExecuteFactory->CreateAddFile();
    ok &= shootItemList(QVNFormFactory->CreateAddItemList(files.project()), QStringLiteral("Add Files to SourceSafe"),
                        nullptr, addList, *add, {0}, out, QString());

    // Synchronize: one file of each kind the lists tell apart.
    makeReadOnlyFile(files.folder.filePath(QStringLiteral("Unit2.pas")));
    QFile(files.folder.filePath(QStringLiteral("Old.pas"))).open(QIODevice::WriteOnly);
    const auto deleted = std::make_shared<SampleDeletedItem>(
        QStringLiteral("$/Demo/Old.pas"), files.folder.filePath(QStringLiteral("Old.pas")), cosNoItem, false);
    TQVNItemList syncList;
    syncList.Add(files.item(QStringLiteral("$/Demo/Main.pas"), cosCheckedOutByMe, true));
    syncList.Add(files.item(QStringLiteral("$/Demo/Main.dfm"), cosCheckedOutByMe, false));
    syncList.Add(files.item(QStringLiteral("$/Demo/Utils.pas"), cosNotCheckedOut, true));
    syncList.Add(files.item(QStringLiteral("$/Demo/Unit2.pas"), cosNotCheckedOut, true));
    syncList.Add(files.item(QStringLiteral("$/Demo/Readme.txt"), cosNotCheckedOut, false));
    syncList.Add(files.item(QStringLiteral("$/Demo/Notes.txt"), cosNoItem, false));
    syncList.Add(deleted);
    const std::unique_ptr<TQVNExecute> synchronize = QVNExecuteFactory->CreateSynchronize();
    ok &= shootItemList<TFrmItemListViewSync>(
        QVNFormFactory->CreateSyncItemList(files.project()), QStringLiteral("Synchronize Demo"), nullptr, syncList,
        *synchronize, {0, 1, 2, 3, 4, 5, 6}, out, QString(), [](TFrmItemListViewSync* form) {
            form->mmComment->setPlainText(QStringLiteral("Synchronized before the release"));
            leaveComment(form);
            form->lvFileList->SetRowSelected(0, true);
            form->rbCustomComment->click();
            form->mmComment->setPlainText(QStringLiteral("Counts the clicks"));
            leaveComment(form);
        });

    TQVNItemList openList;
    openList.Add(files.item(QStringLiteral("$/Demo/Readme.txt"), cosNotCheckedOut, false));
    openList.Add(files.item(QStringLiteral("$/Demo/Unit2.pas"), cosNotCheckedOut, true));
    openList.Add(files.item(QStringLiteral("$/Demo/Utils.pas"), cosNotCheckedOut, true));
    ok &= shootItemList(QVNFormFactory->CreateSyncOpenItemList(files.project()), QStringLiteral("Synchronize Demo"),
                        AdvancedFrameClass<TFrmAdvancedGet>(), openList, *get, {0, 1, 2}, out, QString());

    TQVNItemList closeList;
    closeList.Add(files.item(QStringLiteral("$/Demo/Main.pas"), cosCheckedOutByMe, true));
    closeList.Add(files.item(QStringLiteral("$/Demo/Main.dfm"), cosCheckedOutByMe, false));
    closeList.Add(files.item(QStringLiteral("$/Demo/Notes.txt"), cosNoItem, false));
    closeList.Add(deleted);
    const std::unique_ptr<TQVNExecute> close = QVNExecuteFactory->CreateSyncClose();
    ok &= shootItemList(QVNFormFactory->CreateSyncCloseItemList(files.project()), QStringLiteral("Synchronize Demo"),
                        nullptr, closeList, *close, {0, 1, 2, 3}, out, QString());
    return ok ? 0 : 1;
}
