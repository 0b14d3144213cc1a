#pragma once
// The bindings between the IDE's projects and SourceSafe projects, one per
// project the add-in has met, found again by the project file name.
class IQVNProjectManager {
public:
    virtual ~IQVNProjectManager();
};

class TQVNProjectManagerImpl : public IQVNProjectManager {
};
