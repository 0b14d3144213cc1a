#pragma once
// Hears the IDE's file notifications while it is registered with IOTAServices.
#include "QVNTypes.h"
#include "ota/ToolsAPI.h"

#include <memory>

class TQVNIDENotifier : public TNotifierObject,
                        public IQVNIDENotifier,
                        public IOTAIDENotifier,
                        public std::enable_shared_from_this<TQVNIDENotifier> {
public:
    void Register() override;
    void Unregister() override;

    void FileNotification(TOTAFileNotification NotifyCode, const QString& FileName, bool& Cancel) override;
    void BeforeCompile(const std::shared_ptr<IOTAProject>& Project, bool& Cancel) override;
    void AfterCompile(bool Succeeded) override;

private:
    int FNotifierIndex = -1;
};
