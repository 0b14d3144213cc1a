#pragma once
// The add-in's notifiers on the IDE: the common base that counts its live
// instances, the manager that detaches them all at shut-down, and the
// notifier that hears files removed from the project.
#include "ota/ToolsAPI.h"

class TQVNNotifier : public TNotifierObject {
public:
    TQVNNotifier();
    ~TQVNNotifier() override;
    TQVNNotifier(const TQVNNotifier&) = delete;
    TQVNNotifier& operator=(const TQVNNotifier&) = delete;
    // Checked when the add-in goes: every notifier must be gone by then.
    static int LiveInstances();
};

class TQVNNotifiersManager {
public:
    virtual ~TQVNNotifiersManager();
};

class TQVNFileRemoveNotifier : public TIAddInNotifier {
public:
    void FileNotification(TFileNotification NotifyCode, const QString& FileName, bool& Cancel) override;
    void EventNotification(TEventNotification NotifyCode, bool& Cancel) override;
};
