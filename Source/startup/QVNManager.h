#pragma once
// The composition root: builds every long-lived object of the add-in in a
// fixed order, publishes each in its global (QVNGlobals.h), and frees them in
// nearly the reverse order. When the user chooses at start-up to disable the
// add-in, nothing is built and nothing is freed.
#include <memory>

class IQVNIDENotifier;
class TQVNFileRemoveNotifier;
class TQVNHintManager;
class TQVNOpenDialog;

class TQVNManager {
public:
    // A failure while building frees what was built, then propagates.
    TQVNManager();
    ~TQVNManager();
    TQVNManager(const TQVNManager&) = delete;
    TQVNManager& operator=(const TQVNManager&) = delete;

private:
    void Build();
    void TearDown() noexcept;
    bool AskToDisable();
    void CheckForUpdates();
    void ShowMailingListTip();

    std::unique_ptr<TQVNFileRemoveNotifier> FFileRemoveNotifier;
    std::shared_ptr<IQVNIDENotifier> FIDENotifier;
    bool FDisabled = false;
    std::unique_ptr<TQVNOpenDialog> FOpenDialog;
    std::unique_ptr<TQVNHintManager> FHintManager;
    bool FFileRemoveNotifierAdded = false;
};
