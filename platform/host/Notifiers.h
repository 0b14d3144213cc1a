#pragma once
// The add-ins' file notifiers and their fan-out: the old style
// (TIAddInNotifier, through ToolServices) and the new (IOTAIDENotifier,
// through IOTAServices). A notifier removed while the others are told is not
// told after; an exception in one goes to the application and the rest are
// still told.
#include "ota/ToolsAPI.h"

#include <QList>
#include <QMap>
#include <memory>

namespace host {

class FileNotifiers {
public:
    bool addAddIn(TIAddInNotifier* notifier); // false when null or there already
    bool removeAddIn(TIAddInNotifier* notifier);
    void addIde(int index, const std::shared_ptr<IOTAIDENotifier>& notifier);
    void removeIde(int index);
    void clear();

    // Tells the old-style notifiers (a file about to open tells the new-style
    // ones too); false when one cancelled.
    bool notifyFile(TFileNotification code, const QString& fileName);
    // Tells the new-style notifiers; they cannot cancel.
    void notifyIdeFile(TOTAFileNotification code, const QString& fileName);

private:
    QMap<int, std::shared_ptr<IOTAIDENotifier>> m_ideNotifiers;
    QList<TIAddInNotifier*> m_addInNotifiers;
};

} // namespace host
