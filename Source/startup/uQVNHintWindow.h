#pragma once
// Takes over the application's hint event so the add-in's windows and the
// editor status panel can supply their own hints.
class TQVNHintManager {
public:
    virtual ~TQVNHintManager();
};
