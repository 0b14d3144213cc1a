#pragma once
// The Open Tools API: the interfaces the host IDE offers its add-ins, by the
// names the API gives them, each with the operations add-ins rely on.
// Services are reached from BorlandIDEServices with Supports<T>(); every
// interface is an abstract class held by std::shared_ptr, and "supports" is a
// dynamic cast, so an object offers several interfaces by deriving from them.
// The interfaces derive virtually from IOTANotifier where the API has them
// share it, so one object can be a wizard, a notifier and a keyboard binding.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;
class QMenuBar;
class QObject;
class QPainter;
class QRect;
class QWidget;
class QPixmap;

namespace vcl {
class ActionList;
class ImageList;
class ToolBar;
} // namespace vcl

class IBorlandIDEServices {
public:
    virtual ~IBorlandIDEServices();
};

// Raised by a host call that failed the way a bad pointer fails on Windows
// (some modules answer an editor index that way).
class EAccessViolation : public std::runtime_error {
public:
    explicit EAccessViolation(const QString& message);
};

// ---------------------------------------------------------------- notifiers

class IOTANotifier {
public:
    virtual ~IOTANotifier();
    virtual void AfterSave() = 0;
    virtual void BeforeSave() = 0;
    // The object the notifier is attached to is going away.
    virtual void Destroyed() = 0;
    virtual void Modified() = 0;
};

// The four IOTANotifier operations doing nothing; base of add-ins' notifiers.
class TNotifierObject : public virtual IOTANotifier {
public:
    void AfterSave() override {}
    void BeforeSave() override {}
    void Destroyed() override {}
    void Modified() override {}
};

enum TOTAFileNotification {
    ofnFileOpening = 0,
    ofnFileOpened = 1,
    ofnFileClosing = 2,
    ofnDefaultDesktopLoad = 3,
    ofnDefaultDesktopSave = 4,
    ofnProjectDesktopLoad = 5,
    ofnProjectDesktopSave = 6,
    ofnPackageInstalled = 7,
    ofnPackageUninstalled = 8,
};

class IOTAProject;
class IOTAModule;

class IOTAIDENotifier : public virtual IOTANotifier {
public:
    virtual void FileNotification(TOTAFileNotification NotifyCode, const QString& FileName, bool& Cancel) = 0;
    virtual void BeforeCompile(const std::shared_ptr<IOTAProject>& Project, bool& Cancel) = 0;
    virtual void AfterCompile(bool Succeeded) = 0;
};

// Attached to a module (a project, a unit): Destroyed when it closes,
// ModuleRenamed when it is saved under a new name.
class IOTAModuleNotifier : public virtual IOTANotifier {
public:
    virtual bool CheckOverwrite() = 0;
    virtual void ModuleRenamed(const QString& NewName) = 0;
};

// ---------------------------------------------------------------- services

class IOTAServices {
public:
    virtual ~IOTAServices();
    // For example "Software\Borland\Delphi\5.0".
    virtual QString GetBaseRegistryKey() = 0;
    // "Delphi" or "C++Builder".
    virtual QString GetProductIdentifier() = 0;
    // Returns the index to give RemoveNotifier.
    virtual int AddNotifier(const std::shared_ptr<IOTAIDENotifier>& Notifier) = 0;
    virtual void RemoveNotifier(int Index) = 0;
};

enum TWizardStateFlag : unsigned { wsEnabled = 1, wsChecked = 2 };
using TWizardState = unsigned; // a set of TWizardStateFlag

class IOTAWizard : public virtual IOTANotifier {
public:
    virtual QString GetIDString() = 0;
    virtual QString GetName() = 0;
    virtual TWizardState GetState() = 0;
    virtual void Execute() = 0;
};

class IOTAWizardServices {
public:
    virtual ~IOTAWizardServices();
    // The wizard's index, or -1 when it was refused (same id registered).
    virtual int AddWizard(const std::shared_ptr<IOTAWizard>& Wizard) = 0;
    // Releases the host's reference.
    virtual void RemoveWizard(int Index) = 0;
};

// ---------------------------------------------------------------- editors

// Positions in a buffer. Lines and columns are 1-based; a character position
// counts characters from the line's start, 0-based.
struct TOTAEditPos {
    int Col = 1;
    int Line = 1;
    bool operator==(const TOTAEditPos&) const = default;
};

struct TOTACharPos {
    int CharIndex = 0;
    int Line = 1;
    bool operator==(const TOTACharPos&) const = default;
};

enum TOTABlockType { btNonBlock = 0, btInclusive = 1, btLine = 2, btColumn = 3 };

class IOTAEditor;
class IOTAEditBuffer;

class IOTAEditReader {
public:
    virtual ~IOTAEditReader();
    // Up to Count characters of the buffer from the offset Position; the
    // number of characters read (fewer at the end, 0 past it).
    virtual int GetText(int Position, QString& Buffer, int Count) = 0;
};

// Rewrites a buffer front to back: copy the original text up to an offset,
// skip (delete) up to an offset, insert text. Offsets are those of the text
// before any change. The whole rewrite is one undo step, applied when the
// writer is released (the rest of the text is copied).
class IOTAEditWriter {
public:
    virtual ~IOTAEditWriter();
    virtual void CopyTo(int Pos) = 0;
    virtual void DeleteTo(int Pos) = 0;
    virtual void Insert(const QString& Text) = 0;
    // The offset in the original text reached so far.
    virtual int CurrentPos() = 0;
};

class IOTAEditView {
public:
    virtual ~IOTAEditView();
    virtual TOTAEditPos GetCursorPos() = 0;
    virtual void SetCursorPos(const TOTAEditPos& Pos) = 0;
    // Edit position (column with tabs expanded) to character position and back.
    virtual TOTACharPos EditPosToCharPos(const TOTAEditPos& Pos) = 0;
    virtual TOTAEditPos CharPosToEditPos(const TOTACharPos& Pos) = 0;
    // Character position to offset in the buffer, and back.
    virtual int CharPosToPos(const TOTACharPos& Pos) = 0;
    virtual TOTACharPos PosToCharPos(int Pos) = 0;
    virtual int GetTopRow() = 0;
    virtual std::shared_ptr<IOTAEditBuffer> GetBuffer() = 0;
    virtual void Paint() = 0;
};

class IOTAModule;

class IOTAEditor {
public:
    virtual ~IOTAEditor();
    virtual QString GetFileName() = 0;
    virtual bool GetModified() = 0;
    virtual std::shared_ptr<IOTAModule> GetModule() = 0;
    // Brings the editor to the front.
    virtual void Show() = 0;
};

class IOTASourceEditor : public virtual IOTAEditor {
public:
    // 0 when the source is not shown in any edit window.
    virtual int GetEditViewCount() = 0;
    virtual std::shared_ptr<IOTAEditView> GetEditView(int Index) = 0;
    virtual std::unique_ptr<IOTAEditReader> CreateReader() = 0;
    virtual std::unique_ptr<IOTAEditWriter> CreateUndoableWriter() = 0;
    // The selection: start and end (the character after it) and its kind.
    virtual TOTACharPos GetBlockStart() = 0;
    virtual void SetBlockStart(const TOTACharPos& Pos) = 0;
    virtual TOTACharPos GetBlockAfter() = 0;
    virtual void SetBlockAfter(const TOTACharPos& Pos) = 0;
    virtual TOTABlockType GetBlockType() = 0;
    virtual void SetBlockType(TOTABlockType Type) = 0;
    virtual bool GetBlockVisible() = 0;
    virtual void SetBlockVisible(bool Visible) = 0;
    virtual int GetLinesInBuffer() = 0;
};

class IOTAEditBuffer : public virtual IOTASourceEditor {
public:
    virtual bool GetIsReadOnly() = 0;
    virtual void SetIsReadOnly(bool ReadOnly) = 0;
    virtual std::shared_ptr<IOTAEditView> GetTopView() = 0;
};

// The form being designed, as its designer shows it.
class IDesignerForm {
public:
    virtual ~IDesignerForm();
    virtual QString GetName() = 0;
    virtual int GetLeft() = 0;
    virtual int GetTop() = 0;
};

class IDesigner {
public:
    virtual ~IDesigner();
    virtual std::shared_ptr<IDesignerForm> GetForm() = 0;
};

class IOTAComponent {
public:
    virtual ~IOTAComponent();
    virtual QString GetComponentType() = 0;
    // The property's value as the form file writes it; false when there is none.
    virtual bool GetPropValueByName(const QString& Name, QString& Value) = 0;
    virtual std::shared_ptr<IDesigner> GetDesigner() = 0;
};

class IOTAFormEditor : public virtual IOTAEditor {
public:
    virtual std::shared_ptr<IOTAComponent> GetRootComponent() = 0;
};

// The native side of a form editor.
class INTAFormEditor {
public:
    virtual ~INTAFormEditor();
    // Writes the form as a binary form resource (what a binary .dfm holds).
    virtual void WriteFormResource(QIODevice& Stream) = 0;
};

class IOTAEditorServices {
public:
    virtual ~IOTAEditorServices();
    // The buffer of the front edit window; null when none is open.
    virtual std::shared_ptr<IOTAEditBuffer> TopBuffer() = 0;
    virtual std::shared_ptr<IOTAEditView> TopView() = 0;
};

// ---------------------------------------------------------------- modules

class IOTAModuleInfo {
public:
    virtual ~IOTAModuleInfo();
    virtual QString GetFileName() = 0;
    virtual QString GetName() = 0;
    virtual QString GetFormName() = 0;
};

class IOTAModule {
public:
    virtual ~IOTAModule();
    virtual QString GetFileName() = 0;
    // The files of the module (unit source, header, form) and their editors.
    virtual int GetModuleFileCount() = 0;
    virtual std::shared_ptr<IOTAEditor> GetModuleFileEditor(int Index) = 0;
    // The projects holding the module.
    virtual int GetOwnerCount() = 0;
    virtual std::shared_ptr<IOTAProject> GetOwner(int Index) = 0;
    // Closes the module; with Force, unsaved changes are dropped without asking.
    virtual bool CloseModule(bool ForceClosed) = 0;
    virtual bool Save(bool ChangeName, bool ForceSave) = 0;
    virtual int AddNotifier(const std::shared_ptr<IOTAModuleNotifier>& Notifier) = 0;
    virtual void RemoveNotifier(int Index) = 0;
};

class IOTAProject : public virtual IOTAModule {
public:
    virtual int GetModuleCount() = 0;
    virtual std::shared_ptr<IOTAModuleInfo> GetModule(int Index) = 0;
    virtual void AddFile(const QString& FileName, bool IsUnitOrForm) = 0;
    virtual void RemoveFile(const QString& FileName) = 0;
};

class IOTAProjectGroup : public virtual IOTAModule {
public:
    virtual std::shared_ptr<IOTAProject> GetActiveProject() = 0;
    virtual void SetActiveProject(const std::shared_ptr<IOTAProject>& Project) = 0;
    virtual int GetProjectCount() = 0;
    virtual std::shared_ptr<IOTAProject> GetProject(int Index) = 0;
};

// A type library; it cannot be reloaded in place, only closed and reopened.
class IOTATypeLibModule : public virtual IOTAModule {
};

class IOTAModuleServices {
public:
    virtual ~IOTAModuleServices();
    virtual std::shared_ptr<IOTAModule> CurrentModule() = 0;
    virtual std::shared_ptr<IOTAModule> FindModule(const QString& FileName) = 0;
    virtual int GetModuleCount() = 0;
    virtual std::shared_ptr<IOTAModule> GetModule(int Index) = 0;
};

class IOTAActionServices {
public:
    virtual ~IOTAActionServices();
    virtual bool CloseFile(const QString& FileName) = 0;
    virtual bool OpenFile(const QString& FileName) = 0;
    virtual bool ReloadFile(const QString& FileName) = 0;
    virtual bool SaveFile(const QString& FileName) = 0;
};

// ---------------------------------------------------------------- user interface

class INTAServices {
public:
    virtual ~INTAServices();
    virtual QMenuBar* GetMainMenu() = 0;
    virtual vcl::ActionList* GetActionList() = 0;
    virtual vcl::ImageList* GetImageList() = 0;
    // Adds a 16x16 picture whose pixels of MaskColor are transparent; its index.
    virtual int AddMasked(const QPixmap& Image, unsigned MaskColor) = 0;
    // The tool bar of that name ("StandardToolBar"...), or null.
    virtual vcl::ToolBar* ToolBar(const QString& Name) = 0;
};

// Shortcuts in the VCL encoding: the key code in the low byte, scShift,
// scCtrl and scAlt above it.
using TShortCut = std::uint16_t;

enum TBindingType { btComplete = 0, btPartial = 1 };

enum TKeyBindingFlag { kfImplicitShift = 1, kfImplicitModifier = 2, kfImplicitKeypad = 4 };

enum TKeyBindingResult { krUnhandled = 0, krHandled = 1, krNextProc = 2 };

class IOTAKeyContext {
public:
    virtual ~IOTAKeyContext();
    virtual std::shared_ptr<IOTAEditBuffer> GetEditBuffer() = 0;
};

using TKeyBindingProc = std::function<void(IOTAKeyContext& Context, TShortCut KeyCode, TKeyBindingResult& Result)>;

class IOTAKeyBindingServices {
public:
    virtual ~IOTAKeyBindingServices();
    // Binds the key sequence to KeyProc, or (without one) to the menu item
    // named MenuItemName, which the key then runs.
    virtual bool AddKeyBinding(const QList<TShortCut>& Keys, const TKeyBindingProc& KeyProc, int Flags,
                               const QString& Keyboard, const QString& MenuItemName) = 0;
};

class IOTAKeyboardBinding : public virtual IOTANotifier {
public:
    virtual TBindingType GetBindingType() = 0;
    virtual QString GetDisplayName() = 0;
    virtual QString GetName() = 0;
    virtual void BindKeyboard(IOTAKeyBindingServices& BindingServices) = 0;
};

class IOTAKeyboardServices {
public:
    virtual ~IOTAKeyboardServices();
    virtual int AddKeyboardBinding(const std::shared_ptr<IOTAKeyboardBinding>& Binding) = 0;
    virtual void RemoveKeyboardBinding(int Index) = 0;
};

// ---------------------------------------------------------------- to-do list

enum TOTAToDoPriority { tpHighest = 1, tpHigh = 2, tpMedium = 3, tpLow = 4, tpLowest = 5 };

class IOTAToDoItem {
public:
    virtual ~IOTAToDoItem();
    virtual bool CanDelete() = 0;
    virtual bool CanEdit() = 0;
    virtual bool CanShow() = 0;
    virtual void Delete() = 0;
    virtual void DrawImage(QPainter& Canvas, const QRect& Rect) = 0;
    virtual void DoubleClicked() = 0;
    virtual void Edit() = 0;
    virtual QString GetText() = 0;
    virtual int GetPriority() = 0;
    virtual QString GetCategory() = 0;
    virtual bool GetChecked() = 0;
    virtual QString GetModuleName() = 0;
    virtual QString GetKind() = 0;
    virtual int GetData() = 0;
    virtual QString GetOwner() = 0;
    virtual bool IsValid() = 0;
    virtual void SetChecked(bool Value) = 0;
    virtual void Show() = 0;
};

class IOTAToDoManager : public virtual IOTANotifier {
public:
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Name) = 0;
    virtual std::shared_ptr<IOTAToDoItem> GetItem(int Index) = 0;
    virtual int GetItemCount() = 0;
    virtual void ProjectChanged() = 0;
};

class IOTAToDoServices {
public:
    virtual ~IOTAToDoServices();
    virtual int AddManager(const std::shared_ptr<IOTAToDoManager>& Manager) = 0;
    virtual void RemoveManager(int Index) = 0;
    // The to-do list asks every manager for its items again.
    virtual void UpdateList() = 0;
};

// ---------------------------------------------------------------- the older interface

enum TFileNotification {
    fnFileOpening = 0,
    fnFileOpened = 1,
    fnFileClosing = 2,
    fnProjectOpening = 3,
    fnProjectOpened = 4,
    fnProjectClosing = 5,
    fnAddedToProject = 6,
    fnRemovedFromProject = 7,
    fnDefaultDesktopLoad = 8,
    fnDefaultDesktopSave = 9,
    fnProjectDesktopLoad = 10,
    fnProjectDesktopSave = 11,
    fnPackageInstalled = 12,
    fnPackageUninstalled = 13,
};

enum TEventNotification { enBeforeCompile = 0, enAfterCompile = 1 };

enum TNotifyCode {
    ncModuleDeleted = 0,
    ncModuleRenamed = 1,
    ncEditorModified = 2,
    ncFormModified = 3,
    ncEditorSelected = 4,
    ncFormSelected = 5,
    ncBeforeSave = 6,
    ncAfterSave = 7,
    ncFormSaving = 8,
    ncProjResModified = 9,
};

// Hears files opened, closed, added to or removed from the project. Owned by
// whoever created it; registered with ToolServices->AddNotifier.
class TIAddInNotifier {
public:
    virtual ~TIAddInNotifier();
    virtual void FileNotification(TFileNotification NotifyCode, const QString& FileName, bool& Cancel) = 0;
    virtual void EventNotification(TEventNotification NotifyCode, bool& Cancel) = 0;
};

// Hears one module's events. Owned by whoever created it; it may delete
// itself inside Notify (ncModuleDeleted); its module interface copes.
class TIModuleNotifier {
public:
    virtual ~TIModuleNotifier();
    virtual void Notify(TNotifyCode NotifyCode) = 0;
    virtual void ComponentRenamed(const QString& ComponentName, const QString& OldName, const QString& NewName) = 0;
};

class TIEditorInterface {
public:
    virtual ~TIEditorInterface();
    virtual QString FileName() = 0;
};

class TIModuleInterface {
public:
    virtual ~TIModuleInterface();
    virtual std::shared_ptr<TIEditorInterface> GetEditorInterface() = 0;
    virtual bool AddNotifier(TIModuleNotifier* Notifier) = 0;
    virtual bool RemoveNotifier(TIModuleNotifier* Notifier) = 0;
};

class TIToolServices {
public:
    virtual ~TIToolServices();
    // The file of the front editor tab; empty when none.
    virtual QString GetCurrentFile() = 0;
    // The module interface of an open module's file, or null.
    virtual std::shared_ptr<TIModuleInterface> GetModuleInterface(const QString& FileName) = 0;
    virtual bool AddNotifier(TIAddInNotifier* Notifier) = 0;
    virtual bool RemoveNotifier(TIAddInNotifier* Notifier) = 0;
};

// ---------------------------------------------------------------- globals and entry

// Set by the host before add-ins are entered; cleared when it shuts down.
extern std::shared_ptr<IBorlandIDEServices> BorlandIDEServices;
extern TIToolServices* ToolServices;

// The service interface T of an object, or null when it does not offer it.
template <class T, class U>
std::shared_ptr<T> Supports(const std::shared_ptr<U>& object)
{
    return std::dynamic_pointer_cast<T>(object);
}

// An add-in library's entry point, exported as extern "C" QVNENTRY (or any
// name the host is told). The host passes its services and a register
// procedure (which add-ins may ignore, registering through
// IOTAWizardServices); the add-in sets Terminate to the procedure the host
// calls when it closes and returns true, or false when it failed to start.
using TWizardRegisterProc = bool (*)(const std::shared_ptr<IOTAWizard>& Wizard);
using TWizardTerminateProc = void (*)();
using TWizardInitProc = bool (*)(const std::shared_ptr<IBorlandIDEServices>& Services,
                                 TWizardRegisterProc RegisterProc, TWizardTerminateProc& Terminate);
constexpr const char* WizardEntryPoint = "QVNENTRY";
