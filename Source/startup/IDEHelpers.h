#pragma once
// Every question the add-in asks the IDE about files, modules, editors and
// projects. TIDE hands out the IDE's service interfaces; TIDEHelper answers
// the higher-level questions on top of them. Both are stateless: all
// operations are static and neither class is instantiated.
#include "ota/ToolsAPI.h"

#include <QString>
#include <memory>

class QWidget;

class TIDE {
public:
    TIDE() = delete;
    // Each is null when the IDE does not offer the service.
    static std::shared_ptr<IOTAActionServices> ActionServices();
    static std::shared_ptr<IOTAEditorServices> EditorServices();
    static std::shared_ptr<IOTAModuleServices> ModuleServices();
    static std::shared_ptr<INTAServices> NTAServices();
    static std::shared_ptr<IOTAServices> Services();
};

class TIDEHelper {
public:
    TIDEHelper() = delete;

    // The file being edited. A C++Builder unit reports its .cpp file while its
    // header may be in front, so for a .cpp the front buffer's name is taken.
    static QString GetCurrentFileName();
    static QString GetCurrentModuleFileName();
    static std::shared_ptr<IOTAProjectGroup> GetProjectGroup();
    static std::shared_ptr<IOTAProject> GetActiveProject();
    static QString GetActiveProjectFileName();

    // The IDE's answer when its name matches ignoring case; else the last
    // module whose name matches exactly.
    static std::shared_ptr<IOTAModule> FindModule(const QString& FileName);
    static std::shared_ptr<IOTAProject> FindProject(const QString& FileName);
    static std::shared_ptr<IOTAEditor> FindModuleEditor(const std::shared_ptr<IOTAModule>& Module,
                                                        const QString& FileName);
    // Through the file's module, then through its unit's module (a form or a
    // header), then through every module.
    static std::shared_ptr<IOTAEditor> FindEditor(const QString& FileName);
    // Some modules fail for an editor index the way a bad pointer fails: the
    // next index is tried once, then null.
    static std::shared_ptr<IOTAEditor> GetModuleFileEditor(const std::shared_ptr<IOTAModule>& Module, int Index);
    static std::shared_ptr<IOTAFormEditor> GetFormEditor(const std::shared_ptr<IOTAModule>& Module);
    static std::shared_ptr<IOTASourceEditor> GetSourceEditor(const std::shared_ptr<IOTAModule>& Module);
    static std::shared_ptr<IOTAEditor> GetCurrentEditor();
    static QString GetTopBufferFileName();
    static int GetModuleOwnerCount(const std::shared_ptr<IOTAModule>& Module);
    static std::shared_ptr<IOTAModule> GetModuleOwner(const std::shared_ptr<IOTAModule>& Module, int Index);

    static bool SaveFile(const QString& FileName);
    // Reloads the file in the IDE (a type library by closing and reopening
    // it). On failure a file that still exists gets its buffer's read-only
    // state from the disk and the error is raised again; a file that no
    // longer exists is closed without an error.
    static void ReloadFile(const QString& FileName);
    // Brings the file's editor to the front; with OnlyIfVisible a source that
    // is in no edit window stays hidden.
    static void ShowFile(const QString& FileName, bool OnlyIfVisible);
    static void SetReadOnly(const QString& FileName, bool ReadOnly);
    static QWidget* FindTypeLibEditForm();
    // Closes and reopens a type library with the desktop's drawing frozen,
    // leaving its source and editor window as they were.
    static void ReopenModule(const std::shared_ptr<IOTAModule>& Module);
};
