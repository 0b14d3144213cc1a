#pragma once
// Destroying SourceSafe files for good and recovering deleted ones; run by
// the SourceSafe explorer on the items the user selected there.
#include "QVNExecute.h"

class TQVNExecutePurge : public TQVNExecute {
public:
    // Only run on explicit lists.
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    void GetTitle(QString& Title) override;
};

class TQVNExecuteRecover : public TQVNExecute {
public:
    // Only run on explicit lists.
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    void GetTitle(QString& Title) override;
};
