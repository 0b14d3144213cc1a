#include "uQVNWebCommands.h"

#include "QVNEntry.h"
#include "uQVNConsts.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

TQVNWebCommands::~TQVNWebCommands() = default;

void TQVNWebCommands::CheckUpdates(bool Quiet)
{
    try {
        const auto cursor = ShowWaitCursor();
        const TQVNConsts& consts = *QVNConsts();
        QString arguments = consts.HostKey + QStringLiteral(" QVN") + consts.HostTag;
        if (Quiet)
            arguments += QStringLiteral(" Quiet");
        RunProgram(AddInFolder() + QStringLiteral("/QVNUpd.exe"), arguments, rwWaitIdle, false);
        if (Quiet)
            QVNRegFactory->CreateRegOptions()->SetLastCheck(TRegOptions::TodayDayNumber());
    } catch (...) {
        if (!Quiet)
            HandleAddInException(nullptr);
    }
}

void TQVNWebCommands::JoinMailingList()
{
    const auto cursor = ShowWaitCursor();
    OpenDocument(QVNConsts()->WebSite + QStringLiteral("/mailing-list"), 0, 0);
}
