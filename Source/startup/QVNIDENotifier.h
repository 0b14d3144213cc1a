#pragma once
// Hears the IDE's file notifications while it is registered with
// IOTAServices: a project opened gets its binding from the project manager.
#include "QVNTypes.h"
#include "ota/ToolsAPI.h"

#include <memory>

class IQVNProjectManagerImpl;

class TQVNIDENotifier : public TNotifierObject,
                        public IQVNIDENotifier,
                        public IOTAIDENotifier,
                        public std::enable_shared_from_this<TQVNIDENotifier> {
public:
    TQVNIDENotifier();
    void Register() override;
    void Unregister() override;

    void FileNotification(TOTAFileNotification NotifyCode, const QString& FileName, bool& Cancel) override;
    void BeforeCompile(const std::shared_ptr<IOTAProject>& Project, bool& Cancel) override;
    void AfterCompile(bool Succeeded) override;

private:
    int FNotifierIndex = -1;
    std::shared_ptr<IQVNProjectManagerImpl> FProjectManagerImpl;
};
