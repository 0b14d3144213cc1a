#pragma once
// The settings store: registry access (TQVNRegistry), one short-lived settings
// class per registry subkey (TReg and its descendants), the classes over the
// add-in's ini files, and the factory that creates all of them. Settings are
// read with their defaults every time; nothing is cached between objects.
#include "QVNIniFile.h"
#include "win/Registry.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;
class TQVNFlags;

// A stored setting: its value name and what it reads as when missing. Each
// settings class keeps the table of its settings beside its code, so a name
// and its default are written once. Tables are made on first use: some names
// come from QVNConsts, which must not be made before the host is known.
template <typename T>
struct TRegSetting {
    QString Name;
    T Default;
};

// One registry key: root (HKEY_CURRENT_USER unless changed) + base key + an
// optional subkey suffix. Every operation opens the key (creating it when it
// is missing and the root allows it) and closes it again. Reads never fail:
// a missing value, a value of another type or an unreadable store gives the
// default. Writes throw win::RegistryError.
class TQVNRegistry {
public:
    TQVNRegistry();
    explicit TQVNRegistry(const QString& BaseKey);
    virtual ~TQVNRegistry();

    void SetRoot(win::RootKey Root);
    win::RootKey GetRoot() const { return FRoot; }
    void SetBaseKey(const QString& Path);
    QString GetBaseKey() const { return FBaseKey; }
    // The suffix becomes "\" + Name (nothing for an empty name).
    void SetSubKey(const QString& Name);
    // Base key + suffix: the key every operation works on.
    QString KeyPath() const;

    QString ReadString(const QString& Name, const QString& Default = QString()) const;
    // A missing or empty value gives Default; two stored characters or fewer read as empty.
    QString ReadScrambled(const QString& Name, const QString& Default = QString()) const;
    int ReadInteger(const QString& Name, int Default) const;
    // Booleans are integers 0/1; any integer other than 0 is true.
    bool ReadBool(const QString& Name, bool Default) const;

    void WriteString(const QString& Name, const QString& Value);
    void WriteScrambled(const QString& Name, const QString& Text);
    void WriteInteger(const QString& Name, int Value);
    void WriteBool(const QString& Name, bool Value);

    bool Read(const TRegSetting<bool>& Setting) const { return ReadBool(Setting.Name, Setting.Default); }
    int Read(const TRegSetting<int>& Setting) const { return ReadInteger(Setting.Name, Setting.Default); }
    QString Read(const TRegSetting<QString>& Setting) const { return ReadString(Setting.Name, Setting.Default); }
    void Write(const TRegSetting<bool>& Setting, bool Value) { WriteBool(Setting.Name, Value); }
    void Write(const TRegSetting<int>& Setting, int Value) { WriteInteger(Setting.Name, Value); }
    void Write(const TRegSetting<QString>& Setting, const QString& Value) { WriteString(Setting.Name, Value); }

    QStringList GetValueNames() const;
    bool ValueExists(const QString& Name) const;
    void DeleteValue(const QString& Name);
    // Deletes the key (base key + suffix) with its values and subkeys.
    void DeleteKey();

    // The password scramble; exposed for its tests.
    static QString Scramble(const QString& Text, quint16 Key);
    static QString Unscramble(const QString& Stored);

private:
    std::optional<win::RegValue> Value(const QString& Name) const;
    void OpenForRead() const;

    win::RootKey FRoot = win::RootKey::CurrentUser;
    QString FBaseKey;
    QString FSubKey;
};

// Base of the registry settings classes: one owned TQVNRegistry whose key is
// the add-in root (the host's key under the product key) + "\" + the subkey
// named after the class.
class TReg {
public:
    virtual ~TReg();
    TQVNRegistry& Registry() { return *FRegistry; }
    const TQVNRegistry& Registry() const { return *FRegistry; }

    // "Software\Brindlecote\Quorvane\2.0", and the add-in root for this host.
    static QString ProductKey();
    static QString AddinRoot();

protected:
    // An empty subkey is the add-in root itself.
    explicit TReg(const QString& SubKey);
    // A key outside the add-in root.
    TReg(win::RootKey Root, const QString& Key);

private:
    std::unique_ptr<TQVNRegistry> FRegistry;
};

// The add-in root: data folder, library path, associations switch, and the
// user's name and e-mail (under the product key) for the web forms.
class TRegQVN : public TReg {
public:
    TRegQVN();
    // "PATH": the add-in's data folder (no default).
    QString GetPath() const;
    void SetPath(const QString& Path);
    // "DllName": the add-in library's own path.
    QString GetDllName() const;
    void SetDllName(const QString& Path);
    bool GetDisableAssoc() const;
    void SetDisableAssoc(bool Value);
    // Empty values come from the default mail account of the Internet Account
    // Manager; every failure gives an empty text.
    QString GetUserName() const;
    void SetUserName(const QString& Value);
    QString GetUserEmail() const;
    void SetUserEmail(const QString& Value);

private:
    QString ReadUserValue(const QString& Name, const QString& AccountValue) const;
};

// Log-on data per database (its ini path). The user name is a registry value;
// the password is a secret kept only in the desktop's credential store, keyed
// by ini path and user name. Without a reachable store it is not saved.
class TRegUser : public TReg {
public:
    TRegUser();
    // The stored name, else the login name of the process owner.
    QString GetUserName(const QString& IniPath) const;
    void SetUserName(const QString& IniPath, const QString& Name);
    // The password saved for the stored user of IniPath; empty when none.
    QString GetPassword(const QString& IniPath) const;
    // An empty password removes the saved one.
    void SetPassword(const QString& IniPath, const QString& Password);
};

// Window placements and per-form values, one subkey per form class under "Window".
class TRegWindow : public TReg {
public:
    enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

    // FormName picks the subkey of the per-form values; RestoreForm and
    // SaveForm switch it to the form's own class name.
    explicit TRegWindow(const QString& FormName = QString());
    void SetFormName(const QString& FormName);

    // Only for a sizeable form: without a stored "State" it is centred on its
    // screen; otherwise the state is restored and, in the normal state, the
    // size, plus the position when the form has a minimize button (else it is
    // centred). A negative stored top or left becomes 0.
    void RestoreForm(QWidget* Form);
    // "State", and in the normal state "Width", "Height", "Top", "Left".
    void SaveForm(QWidget* Form);

    // The class name the system uses for a form: its "vclClassName" property,
    // else its C++ class name.
    static QString FormClassName(const QWidget* Form);
    static bool IsSizeable(const QWidget* Form);
    static void CenterOnScreen(QWidget* Form);

    int ReadInteger(const QString& Name, int Default) const { return Registry().ReadInteger(Name, Default); }
    void WriteInteger(const QString& Name, int Value) { Registry().WriteInteger(Name, Value); }

    // Per-form values; widths and heights default to the caller's current one.
    int GetSavePass() const;              // TFrmLogin
    void SetSavePass(int Value);
    int GetShowOnlyWithShift() const;     // TFrmShowWithShift
    void SetShowOnlyWithShift(int Value);
    int GetColumnWidth(int Index, int Current) const;
    void SetColumnWidth(int Index, int Width);
    int GetFileListWidth(int Current) const; // TFrmTreeList
    void SetFileListWidth(int Width);
    int GetListsHeight(int Current) const;   // TFrmMerge
    void SetListsHeight(int Height);
    int GetProjectsWidth(int Current) const; // TFrmExplorer
    void SetProjectsWidth(int Width);
    int GetShowDeleted() const;
    void SetShowDeleted(int Value);
    int GetFilesWidth(int Current) const;    // TFrmHistory
    void SetFilesWidth(int Width);
    int GetLabelsOnly() const;
    void SetLabelsOnly(int Value);
    QString GetOpenedProjects() const;       // TFrmExploreProj
    void SetOpenedProjects(const QString& Value);
};

// "IDE": what the add-in learned about the IDE, and the IDE's editor font.
class TRegIDE : public TReg {
public:
    TRegIDE();
    QString GetOpenProject() const;
    void SetOpenProject(const QString& Caption);
    // From the IDE's own key + "\Editor\Options".
    QString GetEditorFont() const;
    int GetFontSize() const;

private:
    QString EditorOptionsKey() const;
};

// "Options": the options dialog's values and the stored flag options.
class TRegOptions : public TReg {
public:
    TRegOptions();
    bool GetSyncOnOpen() const;
    void SetSyncOnOpen(bool Value);
    bool GetSyncOnClose() const;
    void SetSyncOnClose(bool Value);
    QString GetAsciiViewer() const;
    void SetAsciiViewer(const QString& Value);
    // Empty: the internal viewer.
    QString GetDifferenceViewer() const;
    void SetDifferenceViewer(const QString& Value);
    // "ShortCut" + the menu item's component name; 0 none.
    int GetShortCut(const QString& MenuItemName) const;
    void SetShortCut(const QString& MenuItemName, int ShortCut);
    QString GetDontCheckIn() const;
    void SetDontCheckIn(const QString& Masks);
    bool GetCheckoutExclusive() const;
    void SetCheckoutExclusive(bool Value);
    bool GetCheckPinned() const;
    void SetCheckPinned(bool Value);
    bool GetUseEI() const;
    void SetUseEI(bool Value);
    bool GetPopupComment() const;
    void SetPopupComment(bool Value);
    bool GetAutoCheckComment() const;
    void SetAutoCheckComment(bool Value);
    bool GetShowDisableMessage() const;
    void SetShowDisableMessage(bool Value);
    bool GetWarningOnFormChange() const;
    void SetWarningOnFormChange(bool Value);
    bool GetWarningOnFormMove() const;
    void SetWarningOnFormMove(bool Value);
    bool GetForceCheckInComments() const;
    void SetForceCheckInComments(bool Value);
    bool GetInternalMerge() const;
    void SetInternalMerge(bool Value);
    bool GetHideMenus() const;
    void SetHideMenus(bool Value);
    bool GetProjectCache() const;
    void SetProjectCache(bool Value);
    // Days between update checks; 0 or less: never.
    int GetCheckEvery() const;
    void SetCheckEvery(int Days);
    // Day number of the last update check (see DayNumber).
    int GetLastCheck() const;
    void SetLastCheck(int Day);

    // Fills options 1 to 7 and 9 from the stored automation values, with
    // KeepCheckedOut false and GetLocalCopy true.
    void ReadFlags(TQVNFlags& Flags) const;
    // Stores options 1 to 7 and 9 as their automation values.
    void WriteFlags(const TQVNFlags& Flags);

    // Days since 1899-12-30, as the IDE counts dates.
    static int DayNumber(const QDate& Date);
    static int TodayDayNumber();
    // "CheckEvery" is at least 1 and Today - "LastCheck" at least "CheckEvery".
    bool UpdateCheckDue(int Today) const;
};

// "SyncOptions": which groups the synchronize dialog shows.
class TRegSyncOptions : public TReg {
public:
    TRegSyncOptions();
    bool GetShowDeleted() const;
    void SetShowDeleted(bool Value);
    bool GetShowDiff() const;
    void SetShowDiff(bool Value);
    bool GetShowInVSS() const;
    void SetShowInVSS(bool Value);
    bool GetShowLocal() const;
    void SetShowLocal(bool Value);
};

// "DiffView": the difference viewer; colours are Windows colour values
// (0x00BBGGRR). The words of SourceSafe's difference report live under the
// product key + "\SourceSafe".
class TRegDiffView : public TReg {
public:
    TRegDiffView();
    bool GetSyntax() const;
    void SetSyntax(bool Value);
    bool GetIgnoreSpaces() const;
    void SetIgnoreSpaces(bool Value);
    int GetChangeColor() const;
    void SetChangeColor(int Color);
    int GetInsertColor() const;
    void SetInsertColor(int Color);
    int GetDeleteColor() const;
    void SetDeleteColor(int Color);
    int GetConflictColor() const;
    void SetConflictColor(int Color);
    QString GetMergeExt() const;
    void SetMergeExt(const QString& Ext);

    QString GetChangeWord() const;
    void SetChangeWord(const QString& Word);
    QString GetDelWord() const;
    void SetDelWord(const QString& Word);
    QString GetInsWord() const;
    void SetInsWord(const QString& Word);
    bool GetLanguageConfigured() const;
    void SetLanguageConfigured(bool Value);

private:
    TQVNRegistry FSourceSafe;
};

// "DiffMerge": the merge window's placement.
class TRegDiffMerge : public TReg {
public:
    TRegDiffMerge();
    bool GetMaximized() const;
    void SetMaximized(bool Value);
    int GetTop() const;
    void SetTop(int Value);
    int GetLeft() const;
    void SetLeft(int Value);
    int GetRight() const;
    void SetRight(int Value);
    int GetBottom() const;
    void SetBottom(int Value);
};

// "Performance": cache limits and read-ahead of the lists and trees.
class TRegPerformance : public TReg {
public:
    TRegPerformance();
    int GetDirMapCacheSize() const;
    void SetDirMapCacheSize(int Value);
    int GetFileMapCacheSize() const;
    void SetFileMapCacheSize(int Value);
    bool GetHistoryFetchAsNeeded() const;
    void SetHistoryFetchAsNeeded(bool Value);
    bool GetTreeViewReadAhead() const;
    void SetTreeViewReadAhead(bool Value);
    int GetTreeViewReadCount() const;
    void SetTreeViewReadCount(int Value);
};

// "CheckInComment": read once when created; the setters write and update.
class TRegCheckInComment : public TReg {
public:
    TRegCheckInComment();
    bool GetAddCheckoutComments() const { return FAddCheckoutComments; }
    void SetAddCheckoutComments(bool Value);
    QString GetCommentTemplate() const { return FCommentTemplate; }
    void SetCommentTemplate(const QString& Value);
    bool GetEnableCheckInComments() const { return FEnableCheckInComments; }
    void SetEnableCheckInComments(bool Value);
    bool GetEnableToDoIntegration() const { return FEnableToDoIntegration; }
    void SetEnableToDoIntegration(bool Value);

private:
    bool FAddCheckoutComments;
    QString FCommentTemplate;
    bool FEnableCheckInComments;
    bool FEnableToDoIntegration;
};

// "Assoc": per main extension (".pas") a comma-separated list of associated
// masks, "*" standing for the main file's name ("*.dfm"). Loaded when created;
// Save deletes the key and writes every association again.
class TRegAssoc : public TReg {
public:
    TRegAssoc();
    QStringList GetExtensions() const;
    // The masks text of an extension (ignoring case); empty when none.
    QString GetAssoc(const QString& Ext) const;
    // An empty masks text removes the extension.
    void SetAssoc(const QString& Ext, const QString& Masks);
    void Clear();
    void Save();

private:
    QList<QPair<QString, QString>> FAssocs;
};

// "WriteableFiles": masks of files kept writeable, loaded into a sorted list
// when created and written back when freed (when changed).
class TRegWriteableFiles : public TReg {
public:
    TRegWriteableFiles();
    ~TRegWriteableFiles() override;
    QStringList GetMasks() const { return FMasks; }
    void SetMasks(const QStringList& Masks);
    bool GetUseWriteable() const;
    void SetUseWriteable(bool Value);
    // The name matches one of the masks ("*", "?", "[set]", ignoring case).
    bool Matches(const QString& FileName) const;
    // Writes the masks now (the destructor does it when they changed).
    void Save();

private:
    QStringList FMasks;
    bool FChanged = false;
};

// "Tips": one flag per tip, true (show it) by default.
class TRegTips : public TReg {
public:
    TRegTips();
    bool GetShowTip(const QString& TipName) const;
    void SetShowTip(const QString& TipName, bool Show);
};

// SourceSafe's own keys: its settings (Registry(): HKEY_LOCAL_MACHINE
// "Software\Microsoft\SourceSafe") and the database list (under
// HKEY_LOCAL_MACHINE for the version 5 automation library, HKEY_CURRENT_USER otherwise).
class TRegVSS : public TReg {
public:
    // What a failed write to SourceSafe's keys does.
    enum class TWriteFailure { ShowMessage, Raise };

    TRegVSS();

    QStringList GetDatabaseNames() const;
    int DatabaseCount() const;
    // The database's folder + "/" when missing + "SrcSafe.ini"; "SrcSafe.ini" for an unknown name.
    QString GetDatabaseIniPath(const QString& Name) const;
    // First name whose ini path equals IniPath ignoring case; empty when none.
    QString GetDatabaseName(const QString& IniPath) const;
    void AddDatabase(const QString& Name, const QString& IniPath);
    // The database of "API Current Database" (else "Current Database"); else
    // the first listed one; empty when the list is empty.
    QString GetCurrentDatabaseName() const;
    void SetCurrentDatabase(const QString& IniPath, TWriteFailure OnFailure = TWriteFailure::Raise);

    // The folder of "SCCServerPath"; when empty or missing on disk, the folder
    // of the registered SSAPI.DLL, which is then written back.
    QString GetProgramFolder();
    // Writes Folder + "/SSSCC.DLL" as "SCCServerPath".
    void SetProgramFolder(const QString& Folder);
    // Program folder + "/SS.EXE"; just "SS.EXE" (found in PATH) without a program folder.
    QString GetSSExe();
    // Folder of the ini + "/Win32/ssadmin.exe", else the same beside an ini
    // named by one of its "#INCLUDE" lines; empty when none exists.
    QString GetAdminExe(const QString& IniPath) const;
    // The ini's "Merge_Backup_Extension" (read through its "#INCLUDE" lines),
    // the extension SourceSafe gives the saved copy of a file whose merge
    // conflicts, with its leading "."; empty when the ini names none.
    QString GetMergeBackupExtension(const QString& IniPath) const;
    // A "KEYWORD_MASKS" line of the ini, or of a file it includes, contains Mask (ignoring case).
    bool KeywordMasksContain(const QString& IniPath, const QString& Mask) const;

    static const QString PermissionMessage;

private:
    // Runs a write to SourceSafe's keys; ShowMessage turns a failure into the permission message.
    template <class Write>
    void WriteVSS(TWriteFailure OnFailure, Write&& write);

    TQVNRegistry Databases() const;
};

// The mapping file "vss.qvn" of a folder: its "Default" section.
class TRegDirMapping {
public:
    explicit TRegDirMapping(const QString& Folder);
    virtual ~TRegDirMapping();
    bool HasMapping() const;
    QString GetDatabase() const;
    QString GetProject() const;
    void SetDatabase(const QString& IniPath);
    void SetProject(const QString& Project);

private:
    TQVNIniFile FIni;
};

// The mapping of one local file: the section named by the file in its
// folder's "vss.qvn" when there is one, else "default". Read only.
class TRegFileMapping {
public:
    explicit TRegFileMapping(const QString& FileName);
    virtual ~TRegFileMapping();
    bool HasMapping() const;
    QString GetDatabase() const;
    // "SCPATH" + "/" + the file name; empty when no project is mapped.
    QString GetSpec() const;

private:
    TQVNIniFile FIni;
    QString FName;
    QString FSection;
};

// The files that belong to an IDE project without its project file listing
// them: section project file name + "-Files" of "vss.qvn" in its folder.
class TRegProject {
public:
    // Throws EQVNException for an empty name.
    explicit TRegProject(const QString& ProjectFile);
    virtual ~TRegProject();
    QStringList GetExtraFiles() const;
    void AddExtraFile(const QString& Name);

private:
    TQVNIniFile FIni;
    QString FSection;
};

// Pending check-in comments in "Todo.ini" of the data folder: section = the
// SourceSafe path up to its last "/", key = the file name, line breaks
// written as "_%13_".
class TPersistentComments {
public:
    // Folder defaults to the add-in's data folder.
    explicit TPersistentComments(const QString& Folder = QString());
    virtual ~TPersistentComments();
    QString GetComment(const QString& Spec) const;
    // An empty text removes the comment, and its section when that empties.
    void SetComment(const QString& Spec, const QString& Text);
    void RemoveComment(const QString& Spec);
    // Every SourceSafe path that has a comment.
    QStringList GetSpecs() const;

    static QString Escape(const QString& Text);
    static QString Unescape(const QString& Stored);

private:
    TQVNIniFile FIni;
};

// The syntax table "Syntax.ini" of the data folder, looked up by a file's extension.
class TRegSyntaxSettings {
public:
    // Folder defaults to the add-in's data folder.
    explicit TRegSyntaxSettings(const QString& FileName, const QString& Folder = QString());
    virtual ~TRegSyntaxSettings();
    bool Supported() const { return !FLanguage.isEmpty(); }
    QString GetLanguage() const { return FLanguage; }
    int GetComments() const;
    bool GetEnableDirective() const;
    int GetStringDelim() const;
    QStringList GetKeywords() const;

private:
    TQVNIniFile FIni;
    QString FLanguage;
};

// Creates every settings object; the caller owns what it gets. A test may put
// a derived factory in QVNRegFactory.
class TQVNRegFactory {
public:
    virtual ~TQVNRegFactory();
    virtual std::unique_ptr<TRegAssoc> CreateRegAssoc();
    virtual std::unique_ptr<TRegWriteableFiles> CreateRegWriteableFiles();
    virtual std::unique_ptr<TRegUser> CreateRegUser();
    virtual std::unique_ptr<TRegQVN> CreateRegQVN();
    virtual std::unique_ptr<TRegIDE> CreateRegIDE();
    virtual std::unique_ptr<TRegVSS> CreateRegVSS();
    virtual std::unique_ptr<TRegWindow> CreateRegWindow(const QString& FormName = QString());
    virtual std::unique_ptr<TRegProject> CreateRegProject(const QString& ProjectFile);
    virtual std::unique_ptr<TRegFileMapping> CreateRegFileMapping(const QString& FileName);
    virtual std::unique_ptr<TRegDirMapping> CreateRegDirMapping(const QString& Folder);
    virtual std::unique_ptr<TRegSyntaxSettings> CreateRegSyntaxSettings(const QString& FileName);
    virtual std::unique_ptr<TRegOptions> CreateRegOptions();
    virtual std::unique_ptr<TRegDiffView> CreateRegDiffView();
    virtual std::unique_ptr<TRegTips> CreateRegTips();
    virtual std::unique_ptr<TRegSyncOptions> CreateRegSyncOptions();
    virtual std::unique_ptr<TPersistentComments> CreatePersistentComments();
    virtual std::unique_ptr<TRegDiffMerge> CreateRegDiffMerge();
    virtual std::unique_ptr<TRegCheckInComment> CreateRegCheckInComment();
    virtual std::unique_ptr<TRegPerformance> CreateRegPerformance();
    // A bare registry object on the add-in root + "\" + SubKey.
    virtual std::unique_ptr<TQVNRegistry> CreateRegistry(const QString& SubKey);
};

extern TQVNRegFactory* QVNRegFactory;
