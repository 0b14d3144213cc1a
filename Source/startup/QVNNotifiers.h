#pragma once
// The add-in's notifiers on the IDE: the common base that counts its live
// instances and registers with the notifiers manager, the manager that
// detaches them all at shut-down, and the notifier that hears files removed
// from the project.
#include "ota/ToolsAPI.h"

#include <QList>
#include <memory>
#include <utility>

class TQVNNotifier : public TNotifierObject, public std::enable_shared_from_this<TQVNNotifier> {
public:
    ~TQVNNotifier() override;
    TQVNNotifier(const TQVNNotifier&) = delete;
    TQVNNotifier& operator=(const TQVNNotifier&) = delete;

    // A new notifier, registered with NotifiersManager (when there is one),
    // which holds it until it unregisters.
    template <class T, class... Args>
    static std::shared_ptr<T> Create(Args&&... args)
    {
        auto notifier = std::shared_ptr<T>(new T(std::forward<Args>(args)...));
        notifier->RegisterNotifier();
        return notifier;
    }

    // Checked when the add-in goes: every notifier must be gone by then.
    static int LiveInstances();

protected:
    TQVNNotifier();
    // Called by the derived class when it is done; the manager lets go of it.
    void UnregisterNotifier();

private:
    void RegisterNotifier();
};

class TQVNNotifiersManager {
public:
    TQVNNotifiersManager() = default;
    // Tells every notifier still registered, the last first, that what it is
    // attached to is going (Destroyed), so each detaches itself from the IDE.
    virtual ~TQVNNotifiersManager();
    TQVNNotifiersManager(const TQVNNotifiersManager&) = delete;
    TQVNNotifiersManager& operator=(const TQVNNotifiersManager&) = delete;

    void Add(const std::shared_ptr<IOTANotifier>& Notifier);
    void Remove(const IOTANotifier* Notifier);
    int Count() const;

private:
    QList<std::shared_ptr<IOTANotifier>> FNotifiers;
};

class TQVNFileRemoveNotifier : public TIAddInNotifier {
public:
    void FileNotification(TFileNotification NotifyCode, const QString& FileName, bool& Cancel) override;
    void EventNotification(TEventNotification NotifyCode, bool& Cancel) override;
};
