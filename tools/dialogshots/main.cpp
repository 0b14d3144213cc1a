// qvn-dialog-shots OUT [INI]: shows each of the add-in's dialogs, made as the
// add-in makes them and filled with sample values, and saves a picture of
// each into OUT (PNG, named after the form's class). INI is the SrcSafe.ini
// the log-on and database dialogs name. Run under a display (make shots).
#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uFrmLogin.h"
#include "uFrmSelectDB.h"
#include "uFrmSyncOptions.h"
#include "uFrmTip.h"
#include "uFrmWait.h"
#include "uQVNForm.h"
#include "uQVNFormFactory.h"

#include "vcl/Component.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>

namespace {

bool shoot(TQVNForm* form, const QString& folder)
{
    std::unique_ptr<TQVNForm> owned(form);
    form->show();
    // No window manager under Xvfb: the new window is made the active one, so its focus shows.
    form->activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(folder).filePath(vcl::className(form) + QStringLiteral(".png"));
    if (form->grab().save(file, "PNG"))
        return true;
    std::fprintf(stderr, "qvn-dialog-shots: cannot write %s\n", qPrintable(file));
    return false;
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
    return ok ? 0 : 1;
}
