#include "uQVNViewCommands.h"

#include "QVNDiffMergeDialog.h"
#include "uQVNUtils.h"

TQVNViewCommands::TQVNViewCommands()
    : FMergeDialog(std::make_unique<TQVNDiffMergeDialog>())
{
}

TQVNViewCommands::~TQVNViewCommands() = default;

void TQVNViewCommands::Merge(const QString&, const std::shared_ptr<IVSSItem>&, QString&, const std::shared_ptr<IVSSItem>&)
{
    throw EQVNException(QStringLiteral("The SourceSafe merge control is not available"));
}

bool TQVNViewCommands::InternalMerge(const QString& SavedCopy, const QString&, const std::shared_ptr<IQVNItem>&)
{
    throw EQVNException(QStringLiteral("The merge window is not available yet; the file holds the conflict markers and "
                                       "your text is in ") +
                        SavedCopy);
}
