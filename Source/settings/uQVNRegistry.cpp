#include "uQVNRegistry.h"

#include "Credentials.h"
#include "System.h"
#include "ToolsAPI.h"
#include "uQVNConsts.h"

#include <QRandomGenerator>

#include <exception>

namespace {

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 16-bit multiplier and addend of the password scramble.
constexpr quint16 ScrambleM = 52845;
constexpr quint16 ScrambleA = 22719;

quint16 nextKey(quint16 key, ushort stored)
{
    return static_cast<quint16>((key + stored) * ScrambleM + ScrambleA);
}

} // namespace

// ---------------------------------------------------------------- TQVNRegistry

TQVNRegistry::TQVNRegistry() = default;

TQVNRegistry::TQVNRegistry(const QString& BaseKey)
    : FBaseKey(BaseKey)
{
}

TQVNRegistry::~TQVNRegistry() = default;

void TQVNRegistry::SetRoot(win::RootKey Root)
{
    FRoot = Root;
}

void TQVNRegistry::SetBaseKey(const QString& Path)
{
    FBaseKey = Path;
}

void TQVNRegistry::SetSubKey(const QString& Name)
{
    FSubKey = Name.isEmpty() ? QString() : QLatin1Char('\\') + Name;
}

QString TQVNRegistry::KeyPath() const
{
    return FBaseKey + FSubKey;
}

void TQVNRegistry::OpenForRead() const
{
    // Opening creates a missing key; a root that refuses it (read-only, a
    // damaged store) still reads, as defaults.
    try {
        win::Registry& store = win::Registry::instance();
        const std::string path = utf8(KeyPath());
        if (!store.keyExists(FRoot, path))
            store.createKey(FRoot, path);
    } catch (const std::exception&) {
    }
}

std::optional<win::RegValue> TQVNRegistry::Value(const QString& Name) const
{
    OpenForRead();
    try {
        return win::Registry::instance().value(FRoot, utf8(KeyPath()), utf8(Name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString TQVNRegistry::ReadString(const QString& Name, const QString& Default) const
{
    const auto value = Value(Name);
    return value && value->type == win::ValueType::String ? fromUtf8(value->text) : Default;
}

QString TQVNRegistry::ReadScrambled(const QString& Name, const QString& Default) const
{
    const QString stored = ReadString(Name);
    return stored.isEmpty() ? Default : Unscramble(stored);
}

int TQVNRegistry::ReadInteger(const QString& Name, int Default) const
{
    const auto value = Value(Name);
    return value && value->type == win::ValueType::DWord ? static_cast<int>(value->number) : Default;
}

bool TQVNRegistry::ReadBool(const QString& Name, bool Default) const
{
    return ReadInteger(Name, Default ? 1 : 0) != 0;
}

void TQVNRegistry::WriteString(const QString& Name, const QString& Value)
{
    win::Registry::instance().setValue(FRoot, utf8(KeyPath()), utf8(Name), win::RegValue::fromString(utf8(Value)));
}

void TQVNRegistry::WriteScrambled(const QString& Name, const QString& Text)
{
    const auto key = static_cast<quint16>(QRandomGenerator::global()->bounded(0x10000));
    WriteString(Name, Text.isEmpty() ? QString() : Scramble(Text, key));
}

void TQVNRegistry::WriteInteger(const QString& Name, int Value)
{
    win::Registry::instance().setValue(FRoot, utf8(KeyPath()), utf8(Name),
                                       win::RegValue::fromDWord(static_cast<std::uint32_t>(Value)));
}

void TQVNRegistry::WriteBool(const QString& Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

QStringList TQVNRegistry::GetValueNames() const
{
    OpenForRead();
    QStringList names;
    try {
        for (const std::string& name : win::Registry::instance().valueNames(FRoot, utf8(KeyPath())))
            names.append(fromUtf8(name));
    } catch (const std::exception&) {
    }
    return names;
}

bool TQVNRegistry::ValueExists(const QString& Name) const
{
    return Value(Name).has_value();
}

void TQVNRegistry::DeleteValue(const QString& Name)
{
    win::Registry::instance().deleteValue(FRoot, utf8(KeyPath()), utf8(Name));
}

void TQVNRegistry::DeleteKey()
{
    win::Registry::instance().deleteKey(FRoot, utf8(KeyPath()));
}

QString TQVNRegistry::Scramble(const QString& Text, quint16 Key)
{
    QString stored;
    stored.reserve(Text.size() + 2);
    stored.append(QChar(static_cast<ushort>(Key & 0xFF)));
    stored.append(QChar(static_cast<ushort>(Key >> 8)));
    for (const QChar c : Text) {
        const auto out = static_cast<ushort>(c.unicode() ^ (Key >> 8));
        stored.append(QChar(out));
        Key = nextKey(Key, out);
    }
    return stored;
}

QString TQVNRegistry::Unscramble(const QString& Stored)
{
    if (Stored.size() <= 2)
        return QString();
    auto key = static_cast<quint16>((Stored[0].unicode() & 0xFF) | ((Stored[1].unicode() & 0xFF) << 8));
    QString text;
    text.reserve(Stored.size() - 2);
    for (qsizetype i = 2; i < Stored.size(); ++i) {
        const ushort in = Stored[i].unicode();
        text.append(QChar(static_cast<ushort>(in ^ (key >> 8))));
        key = nextKey(key, in);
    }
    return text;
}

// ------------------------------------------------------------------------ TReg

TReg::TReg(const QString& SubKey)
    : FRegistry(std::make_unique<TQVNRegistry>(SubKey.isEmpty() ? AddinRoot() : AddinRoot() + QLatin1Char('\\') + SubKey))
{
}

TReg::TReg(win::RootKey Root, const QString& Key)
    : FRegistry(std::make_unique<TQVNRegistry>(Key))
{
    FRegistry->SetRoot(Root);
}

TReg::~TReg() = default;

QString TReg::ProductKey()
{
    return QVNConsts()->ProductRegistryKey;
}

QString TReg::AddinRoot()
{
    return QVNConsts()->HostRegistryKey;
}

// --------------------------------------------------------------------- TRegQVN

namespace {
const QString PathValue = QStringLiteral("PATH");
const QString DllNameValue = QStringLiteral("DllName");
const QString UserNameValue = QStringLiteral("UserName");
const QString UserEmailValue = QStringLiteral("UserEmail");
const QString AccountManagerKey = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
} // namespace

TRegQVN::TRegQVN()
    : TReg(QString())
{
}

QString TRegQVN::GetPath() const { return Registry().ReadString(PathValue); }
void TRegQVN::SetPath(const QString& Path) { Registry().WriteString(PathValue, Path); }

QString TRegQVN::GetDllName() const { return Registry().ReadString(DllNameValue); }
void TRegQVN::SetDllName(const QString& Path) { Registry().WriteString(DllNameValue, Path); }
bool TRegQVN::GetDisableAssoc() const { return Registry().ReadBool(QVNConsts()->DisableAssocValue, false); }
void TRegQVN::SetDisableAssoc(bool Value) { Registry().WriteBool(QVNConsts()->DisableAssocValue, Value); }

QString TRegQVN::ReadUserValue(const QString& Name, const QString& AccountValue) const
{
    try {
        const QString stored = TQVNRegistry(ProductKey()).ReadString(Name);
        if (!stored.isEmpty())
            return stored;
        const QString account = TQVNRegistry(AccountManagerKey).ReadString(QStringLiteral("Default Mail Account"));
        if (account.isEmpty())
            return QString();
        return TQVNRegistry(AccountManagerKey + QStringLiteral("\\Accounts\\") + account).ReadString(AccountValue);
    } catch (...) {
        return QString();
    }
}

QString TRegQVN::GetUserName() const { return ReadUserValue(UserNameValue, QStringLiteral("SMTP Display Name")); }
void TRegQVN::SetUserName(const QString& Value) { TQVNRegistry(ProductKey()).WriteString(UserNameValue, Value); }
QString TRegQVN::GetUserEmail() const { return ReadUserValue(UserEmailValue, QStringLiteral("SMTP Email Address")); }
void TRegQVN::SetUserEmail(const QString& Value) { TQVNRegistry(ProductKey()).WriteString(UserEmailValue, Value); }

// -------------------------------------------------------------------- TRegUser

namespace {
QString userValueName(const QString& IniPath, const QString& Suffix)
{
    return IniPath + QLatin1Char('-') + Suffix;
}
} // namespace

TRegUser::TRegUser()
    : TReg(QStringLiteral("User"))
{
}

QString TRegUser::GetUserName(const QString& IniPath) const
{
    const QString name = Registry().ReadString(userValueName(IniPath, QVNConsts()->NameSuffix));
    return name.isEmpty() ? win::userName() : name;
}

void TRegUser::SetUserName(const QString& IniPath, const QString& Name)
{
    Registry().WriteString(userValueName(IniPath, QVNConsts()->NameSuffix), Name);
}

QString TRegUser::GetPassword(const QString& IniPath) const
{
    try {
        return win::credentials::lookup(IniPath, GetUserName(IniPath)).value_or(QString());
    } catch (const std::exception&) {
        return QString();
    }
}

void TRegUser::SetPassword(const QString& IniPath, const QString& Password)
{
    const QString user = GetUserName(IniPath);
    try {
        if (Password.isEmpty())
            win::credentials::remove(IniPath, user);
        else
            win::credentials::store(IniPath, user, Password);
    } catch (const std::exception&) {
        // No credential store: the password is simply not saved.
    }
    // A password saved by an older build in the registry must not stay there.
    const QString legacy = userValueName(IniPath, QVNConsts()->PassSuffix);
    try {
        if (Registry().ValueExists(legacy))
            Registry().DeleteValue(legacy);
    } catch (const std::exception&) {
    }
}

// --------------------------------------------------------------------- TRegIDE

namespace {
const QString OpenProjectValue = QStringLiteral("OpenProject");
} // namespace

TRegIDE::TRegIDE()
    : TReg(QStringLiteral("IDE"))
{
}

QString TRegIDE::GetOpenProject() const { return Registry().ReadString(OpenProjectValue); }
void TRegIDE::SetOpenProject(const QString& Caption) { Registry().WriteString(OpenProjectValue, Caption); }

QString TRegIDE::EditorOptionsKey() const
{
    const auto services = Supports<IOTAServices>(BorlandIDEServices);
    return services ? services->GetBaseRegistryKey() + QStringLiteral("\\Editor\\Options") : QString();
}

QString TRegIDE::GetEditorFont() const
{
    const QString defaultFont = QStringLiteral("Courier New");
    const QString key = EditorOptionsKey();
    return key.isEmpty() ? defaultFont : TQVNRegistry(key).ReadString(QStringLiteral("Editor Font"), defaultFont);
}

int TRegIDE::GetFontSize() const
{
    const QString key = EditorOptionsKey();
    return key.isEmpty() ? 10 : TQVNRegistry(key).ReadInteger(QStringLiteral("Font Size"), 10);
}

// ------------------------------------------------------------- TRegSyncOptions

TRegSyncOptions::TRegSyncOptions()
    : TReg(QStringLiteral("SyncOptions"))
{
}

bool TRegSyncOptions::GetShowDeleted() const { return Registry().ReadBool(QStringLiteral("ShowDeleted"), true); }
void TRegSyncOptions::SetShowDeleted(bool Value) { Registry().WriteBool(QStringLiteral("ShowDeleted"), Value); }
bool TRegSyncOptions::GetShowDiff() const { return Registry().ReadBool(QStringLiteral("ShowDiff"), true); }
void TRegSyncOptions::SetShowDiff(bool Value) { Registry().WriteBool(QStringLiteral("ShowDiff"), Value); }
bool TRegSyncOptions::GetShowInVSS() const { return Registry().ReadBool(QStringLiteral("ShowInVSS"), true); }
void TRegSyncOptions::SetShowInVSS(bool Value) { Registry().WriteBool(QStringLiteral("ShowInVSS"), Value); }
bool TRegSyncOptions::GetShowLocal() const { return Registry().ReadBool(QStringLiteral("ShowLocal"), true); }
void TRegSyncOptions::SetShowLocal(bool Value) { Registry().WriteBool(QStringLiteral("ShowLocal"), Value); }

// ---------------------------------------------------------------- TRegDiffView

TRegDiffView::TRegDiffView()
    : TReg(QStringLiteral("DiffView"))
    , FSourceSafe(ProductKey() + QStringLiteral("\\SourceSafe"))
{
}

bool TRegDiffView::GetSyntax() const { return Registry().ReadBool(QStringLiteral("Syntax"), true); }
void TRegDiffView::SetSyntax(bool Value) { Registry().WriteBool(QStringLiteral("Syntax"), Value); }
bool TRegDiffView::GetIgnoreSpaces() const { return Registry().ReadBool(QStringLiteral("IgnoreSpaces"), false); }
void TRegDiffView::SetIgnoreSpaces(bool Value) { Registry().WriteBool(QStringLiteral("IgnoreSpaces"), Value); }
int TRegDiffView::GetChangeColor() const { return Registry().ReadInteger(QStringLiteral("Change"), 255); }
void TRegDiffView::SetChangeColor(int Color) { Registry().WriteInteger(QStringLiteral("Change"), Color); }
int TRegDiffView::GetInsertColor() const { return Registry().ReadInteger(QStringLiteral("Insert"), 0xFF0000); }
void TRegDiffView::SetInsertColor(int Color) { Registry().WriteInteger(QStringLiteral("Insert"), Color); }
int TRegDiffView::GetDeleteColor() const { return Registry().ReadInteger(QStringLiteral("Delete"), 8421504); }
void TRegDiffView::SetDeleteColor(int Color) { Registry().WriteInteger(QStringLiteral("Delete"), Color); }
int TRegDiffView::GetConflictColor() const { return Registry().ReadInteger(QStringLiteral("Conflict"), 0x800080); }
void TRegDiffView::SetConflictColor(int Color) { Registry().WriteInteger(QStringLiteral("Conflict"), Color); }
QString TRegDiffView::GetMergeExt() const { return Registry().ReadString(QStringLiteral("MergeExt"), QStringLiteral(".org")); }
void TRegDiffView::SetMergeExt(const QString& Ext) { Registry().WriteString(QStringLiteral("MergeExt"), Ext); }

QString TRegDiffView::GetChangeWord() const { return FSourceSafe.ReadString(QStringLiteral("Change"), QStringLiteral("Change")); }
void TRegDiffView::SetChangeWord(const QString& Word) { FSourceSafe.WriteString(QStringLiteral("Change"), Word); }
QString TRegDiffView::GetDelWord() const { return FSourceSafe.ReadString(QStringLiteral("Del"), QStringLiteral("Del")); }
void TRegDiffView::SetDelWord(const QString& Word) { FSourceSafe.WriteString(QStringLiteral("Del"), Word); }
QString TRegDiffView::GetInsWord() const { return FSourceSafe.ReadString(QStringLiteral("Ins"), QStringLiteral("Ins")); }
void TRegDiffView::SetInsWord(const QString& Word) { FSourceSafe.WriteString(QStringLiteral("Ins"), Word); }
bool TRegDiffView::GetLanguageConfigured() const { return FSourceSafe.ReadBool(QStringLiteral("Language Configured"), false); }
void TRegDiffView::SetLanguageConfigured(bool Value) { FSourceSafe.WriteBool(QStringLiteral("Language Configured"), Value); }

// --------------------------------------------------------------- TRegDiffMerge

TRegDiffMerge::TRegDiffMerge()
    : TReg(QStringLiteral("DiffMerge"))
{
}

bool TRegDiffMerge::GetMaximized() const { return Registry().ReadBool(QStringLiteral("Merge-Maximized"), false); }
void TRegDiffMerge::SetMaximized(bool Value) { Registry().WriteBool(QStringLiteral("Merge-Maximized"), Value); }
int TRegDiffMerge::GetTop() const { return Registry().ReadInteger(QStringLiteral("Merge-Top"), 100); }
void TRegDiffMerge::SetTop(int Value) { Registry().WriteInteger(QStringLiteral("Merge-Top"), Value); }
int TRegDiffMerge::GetLeft() const { return Registry().ReadInteger(QStringLiteral("Merge-Left"), 100); }
void TRegDiffMerge::SetLeft(int Value) { Registry().WriteInteger(QStringLiteral("Merge-Left"), Value); }
int TRegDiffMerge::GetRight() const { return Registry().ReadInteger(QStringLiteral("Merge-Right"), 600); }
void TRegDiffMerge::SetRight(int Value) { Registry().WriteInteger(QStringLiteral("Merge-Right"), Value); }
int TRegDiffMerge::GetBottom() const { return Registry().ReadInteger(QStringLiteral("Merge-Bottom"), 400); }
void TRegDiffMerge::SetBottom(int Value) { Registry().WriteInteger(QStringLiteral("Merge-Bottom"), Value); }

// ------------------------------------------------------------- TRegPerformance

TRegPerformance::TRegPerformance()
    : TReg(QStringLiteral("Performance"))
{
}

int TRegPerformance::GetDirMapCacheSize() const { return Registry().ReadInteger(QStringLiteral("DirMapCacheSize"), 100); }
void TRegPerformance::SetDirMapCacheSize(int Value) { Registry().WriteInteger(QStringLiteral("DirMapCacheSize"), Value); }
int TRegPerformance::GetFileMapCacheSize() const { return Registry().ReadInteger(QStringLiteral("FileMapCacheSize"), 100); }
void TRegPerformance::SetFileMapCacheSize(int Value) { Registry().WriteInteger(QStringLiteral("FileMapCacheSize"), Value); }
bool TRegPerformance::GetHistoryFetchAsNeeded() const { return Registry().ReadBool(QStringLiteral("HistoryFetchAsNeeded"), false); }
void TRegPerformance::SetHistoryFetchAsNeeded(bool Value) { Registry().WriteBool(QStringLiteral("HistoryFetchAsNeeded"), Value); }
bool TRegPerformance::GetTreeViewReadAhead() const { return Registry().ReadBool(QStringLiteral("TreeViewReadAhead"), true); }
void TRegPerformance::SetTreeViewReadAhead(bool Value) { Registry().WriteBool(QStringLiteral("TreeViewReadAhead"), Value); }
int TRegPerformance::GetTreeViewReadCount() const { return Registry().ReadInteger(QStringLiteral("TreeViewReadCount"), 20); }
void TRegPerformance::SetTreeViewReadCount(int Value) { Registry().WriteInteger(QStringLiteral("TreeViewReadCount"), Value); }

// ---------------------------------------------------------- TRegCheckInComment

namespace {
const QString AddCheckoutCommentsValue = QStringLiteral("AddCheckoutComments");
const QString CommentTemplateValue = QStringLiteral("CommentTemplate");
const QString EnableCheckInCommentsValue = QStringLiteral("EnableCheckInComments");
const QString EnableToDoIntegrationValue = QStringLiteral("EnableToDoIntegration");
} // namespace

TRegCheckInComment::TRegCheckInComment()
    : TReg(QStringLiteral("CheckInComment"))
    , FAddCheckoutComments(Registry().ReadBool(AddCheckoutCommentsValue, true))
    , FCommentTemplate(Registry().ReadString(CommentTemplateValue))
    , FEnableCheckInComments(Registry().ReadBool(EnableCheckInCommentsValue, true))
    , FEnableToDoIntegration(Registry().ReadBool(EnableToDoIntegrationValue, true))
{
}

void TRegCheckInComment::SetAddCheckoutComments(bool Value)
{
    Registry().WriteBool(AddCheckoutCommentsValue, Value);
    FAddCheckoutComments = Value;
}

void TRegCheckInComment::SetCommentTemplate(const QString& Value)
{
    Registry().WriteString(CommentTemplateValue, Value);
    FCommentTemplate = Value;
}

void TRegCheckInComment::SetEnableCheckInComments(bool Value)
{
    Registry().WriteBool(EnableCheckInCommentsValue, Value);
    FEnableCheckInComments = Value;
}

void TRegCheckInComment::SetEnableToDoIntegration(bool Value)
{
    Registry().WriteBool(EnableToDoIntegrationValue, Value);
    FEnableToDoIntegration = Value;
}

// -------------------------------------------------------------------- TRegTips

TRegTips::TRegTips()
    : TReg(QStringLiteral("Tips"))
{
}

bool TRegTips::GetShowTip(const QString& TipName) const { return Registry().ReadBool(TipName, true); }
void TRegTips::SetShowTip(const QString& TipName, bool Show) { Registry().WriteBool(TipName, Show); }

// -------------------------------------------------------------- TQVNRegFactory

TQVNRegFactory::~TQVNRegFactory() = default;

std::unique_ptr<TRegAssoc> TQVNRegFactory::CreateRegAssoc() { return std::make_unique<TRegAssoc>(); }
std::unique_ptr<TRegWriteableFiles> TQVNRegFactory::CreateRegWriteableFiles() { return std::make_unique<TRegWriteableFiles>(); }
std::unique_ptr<TRegUser> TQVNRegFactory::CreateRegUser() { return std::make_unique<TRegUser>(); }
std::unique_ptr<TRegQVN> TQVNRegFactory::CreateRegQVN() { return std::make_unique<TRegQVN>(); }
std::unique_ptr<TRegIDE> TQVNRegFactory::CreateRegIDE() { return std::make_unique<TRegIDE>(); }
std::unique_ptr<TRegVSS> TQVNRegFactory::CreateRegVSS() { return std::make_unique<TRegVSS>(); }
std::unique_ptr<TRegWindow> TQVNRegFactory::CreateRegWindow(const QString& FormName) { return std::make_unique<TRegWindow>(FormName); }
std::unique_ptr<TRegProject> TQVNRegFactory::CreateRegProject(const QString& ProjectFile) { return std::make_unique<TRegProject>(ProjectFile); }
std::unique_ptr<TRegFileMapping> TQVNRegFactory::CreateRegFileMapping(const QString& FileName) { return std::make_unique<TRegFileMapping>(FileName); }
std::unique_ptr<TRegDirMapping> TQVNRegFactory::CreateRegDirMapping(const QString& Folder) { return std::make_unique<TRegDirMapping>(Folder); }
std::unique_ptr<TRegSyntaxSettings> TQVNRegFactory::CreateRegSyntaxSettings(const QString& FileName) { return std::make_unique<TRegSyntaxSettings>(FileName); }
std::unique_ptr<TRegOptions> TQVNRegFactory::CreateRegOptions() { return std::make_unique<TRegOptions>(); }
std::unique_ptr<TRegDiffView> TQVNRegFactory::CreateRegDiffView() { return std::make_unique<TRegDiffView>(); }
std::unique_ptr<TRegTips> TQVNRegFactory::CreateRegTips() { return std::make_unique<TRegTips>(); }
std::unique_ptr<TRegSyncOptions> TQVNRegFactory::CreateRegSyncOptions() { return std::make_unique<TRegSyncOptions>(); }
std::unique_ptr<TPersistentComments> TQVNRegFactory::CreatePersistentComments() { return std::make_unique<TPersistentComments>(); }
std::unique_ptr<TRegDiffMerge> TQVNRegFactory::CreateRegDiffMerge() { return std::make_unique<TRegDiffMerge>(); }
std::unique_ptr<TRegCheckInComment> TQVNRegFactory::CreateRegCheckInComment() { return std::make_unique<TRegCheckInComment>(); }
std::unique_ptr<TRegPerformance> TQVNRegFactory::CreateRegPerformance() { return std::make_unique<TRegPerformance>(); }

std::unique_ptr<TQVNRegistry> TQVNRegFactory::CreateRegistry(const QString& SubKey)
{
    auto registry = std::make_unique<TQVNRegistry>(TReg::AddinRoot());
    registry->SetSubKey(SubKey);
    return registry;
}

namespace {
TQVNRegFactory DefaultRegFactory;
} // namespace

TQVNRegFactory* QVNRegFactory = &DefaultRegFactory;
