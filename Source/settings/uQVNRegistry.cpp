/*
 * Reads and writes the add-in's settings, mostly registry values with a default, through small
 * typed classes. A typical getter hands an entry of a static table to TQVNRegistry, which finds
 * the key by its path, checks the value's type and falls back to the default; setters go the same
 * way but let write errors through. The objects hold paths, not open keys, so a getter normally
 * sees what another object wrote. TRegCheckInComment differs by keeping copies of its values, and
 * TRegUser by keeping passwords in the credential store. Key names come from QVNConsts, so the
 * host must be known before settings objects are made.
 */
#include "uQVNRegistry.h"

#include "win/Credentials.h"
#include "win/System.h"
#include "ota/ToolsAPI.h"
#include "uQVNConsts.h"

#include <QRandomGenerator>

#include <exception>

namespace {

// The length is passed explicitly because a text may contain U+0000, as a scrambled one does when
// a byte of its key is 0. Building from the pointer alone would cut the text there.
std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The counterpart of utf8(), again by length. Bytes that are not valid UTF-8 turn into replacement
// characters instead of raising an error.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 16-bit multiplier and addend of the password scramble.
constexpr quint16 ScrambleM = 52845;
constexpr quint16 ScrambleA = 22719;

// The next key depends on the character as stored, which Scramble and Unscramble both have at
// hand, so the two walk through the same keys. For key 4660 and stored character 83: 4743 * 52845
// + 22719 = 250666554, whose low 16 bits are 56890. Changing either constant makes every text
// already stored unreadable.
quint16 nextKey(quint16 key, ushort stored)
{
    return static_cast<quint16>((key + stored) * ScrambleM + ScrambleA);
}

} // namespace

// ---------------------------------------------------------------- TQVNRegistry

TQVNRegistry::TQVNRegistry() = default;

// Only the path is kept; the registry is not touched until the first read or write. That leaves
// room to call SetRoot or SetSubKey first.
TQVNRegistry::TQVNRegistry(const QString& BaseKey)
    : FBaseKey(BaseKey)
{
}

TQVNRegistry::~TQVNRegistry() = default;

// Takes effect with the next operation, since root and path are looked up again on each call and
// no key stays open in between.
void TQVNRegistry::SetRoot(win::RootKey Root)
{
    FRoot = Root;
}

void TQVNRegistry::SetBaseKey(const QString& Path)
{
    FBaseKey = Path;
}

// Replaces the previous suffix instead of adding to it: with base key "Base", SetSubKey("A") and
// then SetSubKey("B") leads to "Base\B". An empty name leads back to the base key itself.
void TQVNRegistry::SetSubKey(const QString& Name)
{
    FSubKey = Name.isEmpty() ? QString() : QLatin1Char('\\') + Name;
}

QString TQVNRegistry::KeyPath() const
{
    return FBaseKey + FSubKey;
}

// Although const, this can change the registry by creating the key. Value and GetValueNames call
// it first, so even asking whether a value exists leaves an empty key behind. Use foreignString
// for keys of other programs.
void TQVNRegistry::OpenForRead() const
{
    // Opening creates a missing key; a root that refuses it (read-only, a
    // damaged store) still reads, as defaults.
    try {
        // Fetching the store is inside the try as well, so an exception from it also leaves the
        // caller to carry on with defaults.
        win::Registry& store = win::Registry::instance();
        const std::string path = utf8(KeyPath());
        if (!store.keyExists(FRoot, path))
            store.createKey(FRoot, path);
    } catch (const std::exception&) {
    }
}

// The common path of all single-value reads. It returns the value with its type and leaves the
// type check to the caller. An exception from the store and a missing value both come out as
// nullopt, so callers cannot tell them apart.
std::optional<win::RegValue> TQVNRegistry::Value(const QString& Name) const
{
    OpenForRead();
    try {
        return win::Registry::instance().value(FRoot, utf8(KeyPath()), utf8(Name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An empty string that is stored counts as a value and is returned as such; Default is used only
// when there is no value or it is not a string. Callers that want a fallback for empty text test
// for it themselves, as TRegUser::GetUserName does.
QString TQVNRegistry::ReadString(const QString& Name, const QString& Default) const
{
    const auto value = Value(Name);
    return value && value->type == win::ValueType::String ? fromUtf8(value->text) : Default;
}

// Default is decided on the stored text, before unscrambling, so it never passes through
// Unscramble and is given in plain form.
QString TQVNRegistry::ReadScrambled(const QString& Name, const QString& Default) const
{
    const QString stored = ReadString(Name);
    return stored.isEmpty() ? Default : Unscramble(stored);
}

// The cast undoes the one in WriteInteger, so negative numbers survive: -1 is stored as 0xFFFFFFFF
// and read back as -1.
int TQVNRegistry::ReadInteger(const QString& Name, int Default) const
{
    const auto value = Value(Name);
    return value && value->type == win::ValueType::DWord ? static_cast<int>(value->number) : Default;
}

// The default travels as 1 or 0 through ReadInteger, so a missing value and one of another type
// both end up as Default. A stored 2 reads as true.
bool TQVNRegistry::ReadBool(const QString& Name, bool Default) const
{
    return ReadInteger(Name, Default ? 1 : 0) != 0;
}

// There is no try here, unlike in the reads: a failed write must reach the caller. The setters of
// TRegCheckInComment rely on that to keep their copies in step.
void TQVNRegistry::WriteString(const QString& Name, const QString& Value)
{
    win::Registry::instance().setValue(FRoot, utf8(KeyPath()), utf8(Name), win::RegValue::fromString(utf8(Value)));
}

void TQVNRegistry::WriteScrambled(const QString& Name, const QString& Text)
{
    // The bound is exclusive, so the key can be anything from 0 to 65535. A fresh key per write
    // means that saving the same text twice normally stores different characters.
    const auto key = static_cast<quint16>(QRandomGenerator::global()->bounded(0x10000));
    // Empty text is stored as an empty string, without the two key characters, so that
    // ReadScrambled recognises it and returns its default.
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

// The list is empty both for a key without values and when listing fails. The names come from the
// key itself, not from its subkeys.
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

// Errors go to the caller. TRegUser::SetPassword therefore checks with ValueExists first and wraps
// both calls in a try.
void TQVNRegistry::DeleteValue(const QString& Name)
{
    win::Registry::instance().deleteValue(FRoot, utf8(KeyPath()), utf8(Name));
}

// Without a subkey set, this removes the base key itself, which for an object on the add-in root
// means all of this host's settings. Check KeyPath before calling it.
void TQVNRegistry::DeleteKey()
{
    win::Registry::instance().deleteKey(FRoot, utf8(KeyPath()));
}

// Puts the key in front, low byte first, then XORs each character with the key's high byte. "A"
// (0x41) with key 0x1234 gives 0x34, 0x12 and 0x41 ^ 0x12 = 0x53. The result is two characters
// longer than the text.
QString TQVNRegistry::Scramble(const QString& Text, quint16 Key)
{
    QString stored;
    stored.reserve(Text.size() + 2);
    stored.append(QChar(static_cast<ushort>(Key & 0xFF)));
    stored.append(QChar(static_cast<ushort>(Key >> 8)));
    for (const QChar c : Text) {
        // The high byte is at most 0xFF, so only the low byte of a character changes. Halves of a
        // surrogate pair stay in their ranges, which keeps the text convertible to UTF-8 in
        // WriteString.
        const auto out = static_cast<ushort>(c.unicode() ^ (Key >> 8));
        stored.append(QChar(out));
        Key = nextKey(Key, out);
    }
    return stored;
}

// Reverses Scramble using the key found in the text itself. Text of two characters or fewer holds
// no more than a key, so there is nothing to decode.
QString TQVNRegistry::Unscramble(const QString& Stored)
{
    if (Stored.size() <= 2)
        return QString();
    // Rebuilds the key from its two halves: 0x34 and 0x12 give 0x1234. A following 0x53 then
    // decodes to 0x53 ^ 0x12 = 0x41, "A". The masks drop anything above the low byte if the stored
    // text did not come from Scramble.
    auto key = static_cast<quint16>((Stored[0].unicode() & 0xFF) | ((Stored[1].unicode() & 0xFF) << 8));
    QString text;
    text.reserve(Stored.size() - 2);
    for (qsizetype i = 2; i < Stored.size(); ++i) {
        const ushort in = Stored[i].unicode();
        text.append(QChar(static_cast<ushort>(in ^ (key >> 8))));
        // The key advances with the character as stored, not with the decoded one; otherwise
        // everything after the first character would come out wrong.
        key = nextKey(key, in);
    }
    return text;
}

// ------------------------------------------------------------------------ TReg

TReg::TReg(const QString& SubKey)
    : FRegistry(std::make_unique<TQVNRegistry>(SubKey.isEmpty() ? AddinRoot() : AddinRoot() + QLatin1Char('\\') + SubKey))
{
}

// Key is a complete path under Root; the add-in root is not put in front.
TReg::TReg(win::RootKey Root, const QString& Key)
    : FRegistry(std::make_unique<TQVNRegistry>(Key))
{
    // This has to come before the first read, which would otherwise look for Key under
    // HKEY_CURRENT_USER and create it there.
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
// The values of the add-in root, with their defaults; the user's name and
// e-mail live under the product key.
struct QVNSettings {
    TRegSetting<QString> Path{QStringLiteral("PATH"), QString()};
    TRegSetting<QString> DllName{QStringLiteral("DllName"), QString()};
    // The value name comes from QVNConsts, which is why this table is built inside QVN() on first
    // use and not as a global object.
    TRegSetting<bool> DisableAssoc{QVNConsts()->DisableAssocValue, false};
    TRegSetting<QString> UserName{QStringLiteral("UserName"), QString()};
    TRegSetting<QString> UserEmail{QStringLiteral("UserEmail"), QString()};
};
const QVNSettings& QVN() { static const QVNSettings table; return table; }
const QString AccountManagerKey = QStringLiteral("Software\\Microsoft\\Internet Account Manager");

// A value of another program's key, read without creating the key when it is missing.
QString foreignString(const QString& Key, const QString& Name)
{
    const auto value = win::Registry::instance().value(win::RootKey::CurrentUser, utf8(Key), utf8(Name));
    return value && value->type == win::ValueType::String ? fromUtf8(value->text) : QString();
}
} // namespace

TRegQVN::TRegQVN()
    : TReg(QString())
{
}

QString TRegQVN::GetPath() const { return Registry().Read(QVN().Path); }
void TRegQVN::SetPath(const QString& Path) { Registry().Write(QVN().Path, Path); }

QString TRegQVN::GetDllName() const { return Registry().Read(QVN().DllName); }
void TRegQVN::SetDllName(const QString& Path) { Registry().Write(QVN().DllName, Path); }
bool TRegQVN::GetDisableAssoc() const { return Registry().Read(QVN().DisableAssoc); }
void TRegQVN::SetDisableAssoc(bool Value) { Registry().Write(QVN().DisableAssoc, Value); }

// Tries three places in turn: the value under the product key, the name of the default mail
// account, and that account's own key. An empty stored value counts as missing, so writing an
// empty name or e-mail brings the mail account's data back.
QString TRegQVN::ReadUserValue(const QString& Name, const QString& AccountValue) const
{
    try {
        const QString stored = TQVNRegistry(ProductKey()).ReadString(Name);
        if (!stored.isEmpty())
            return stored;
        const QString account = foreignString(AccountManagerKey, QStringLiteral("Default Mail Account"));
        if (account.isEmpty())
            return QString();
        // The account name found above is itself a subkey: for "00000001" the value is read from
        // "...\Internet Account Manager\Accounts\00000001".
        return foreignString(AccountManagerKey + QStringLiteral("\\Accounts\\") + account, AccountValue);
    } catch (...) {
        return QString();
    }
}

QString TRegQVN::GetUserName() const { return ReadUserValue(QVN().UserName.Name, QStringLiteral("SMTP Display Name")); }
void TRegQVN::SetUserName(const QString& Value) { TQVNRegistry(ProductKey()).Write(QVN().UserName, Value); }
QString TRegQVN::GetUserEmail() const { return ReadUserValue(QVN().UserEmail.Name, QStringLiteral("SMTP Email Address")); }
void TRegQVN::SetUserEmail(const QString& Value) { TQVNRegistry(ProductKey()).Write(QVN().UserEmail, Value); }

// -------------------------------------------------------------------- TRegUser

namespace {
// One key holds the values of all databases, told apart by the ini path in the value name:
// "C:/db/srcsafe.ini" with suffix "X" gives "C:/db/srcsafe.ini-X". The path is used as given, so
// the same file written with other slashes gets a separate entry.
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

// A password already saved stays filed under the previous name, and GetPassword will no longer
// find it after this. When both change, call this before SetPassword, which files the password
// under the name current at that moment.
void TRegUser::SetUserName(const QString& IniPath, const QString& Name)
{
    Registry().WriteString(userValueName(IniPath, QVNConsts()->NameSuffix), Name);
}

// The credential is looked up by ini path and current user name, so the login name is used when no
// name is stored. No entry and a failing store both give an empty password.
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
    // This has its own try so that the clean-up runs even when the credential store failed above,
    // and a failure here does not reach the caller.
    try {
        if (Registry().ValueExists(legacy))
            Registry().DeleteValue(legacy);
    } catch (const std::exception&) {
    }
}

// --------------------------------------------------------------------- TRegIDE

namespace {
// The values of "IDE", and the IDE's own editor font under its base key.
struct IDESettings {
    TRegSetting<QString> OpenProject{QStringLiteral("OpenProject"), QString()};
    TRegSetting<QString> EditorFont{QStringLiteral("Editor Font"), QStringLiteral("Courier New")};
    TRegSetting<int> FontSize{QStringLiteral("Font Size"), 10};
};
const IDESettings& IDE() { static const IDESettings table; return table; }
} // namespace

TRegIDE::TRegIDE()
    : TReg(QStringLiteral("IDE"))
{
}

QString TRegIDE::GetOpenProject() const { return Registry().Read(IDE().OpenProject); }
void TRegIDE::SetOpenProject(const QString& Caption) { Registry().Write(IDE().OpenProject, Caption); }

// Returns an empty path when the IDE offers no services. Both callers must test for that, because
// a TQVNRegistry with an empty path would address the root itself.
QString TRegIDE::EditorOptionsKey() const
{
    const auto services = Supports<IOTAServices>(BorlandIDEServices);
    return services ? services->GetBaseRegistryKey() + QStringLiteral("\\Editor\\Options") : QString();
}

// Without the IDE's key, the default is returned straight from the table and the registry is left
// alone. Otherwise the read follows the usual rules, so a missing "Font Size" gives 10 even when
// "Editor Font" is set.
QString TRegIDE::GetEditorFont() const
{
    const QString key = EditorOptionsKey();
    return key.isEmpty() ? IDE().EditorFont.Default : TQVNRegistry(key).Read(IDE().EditorFont);
}

int TRegIDE::GetFontSize() const
{
    const QString key = EditorOptionsKey();
    return key.isEmpty() ? IDE().FontSize.Default : TQVNRegistry(key).Read(IDE().FontSize);
}

// ------------------------------------------------------------- TRegSyncOptions

namespace {
// The values of "SyncOptions", with their defaults.
struct SyncOptionsSettings {
    // All four groups default to true, so a group is hidden only after the user's choice has been
    // stored as 0.
    TRegSetting<bool> ShowDeleted{QStringLiteral("ShowDeleted"), true};
    TRegSetting<bool> ShowDiff{QStringLiteral("ShowDiff"), true};
    TRegSetting<bool> ShowInVSS{QStringLiteral("ShowInVSS"), true};
    TRegSetting<bool> ShowLocal{QStringLiteral("ShowLocal"), true};
};
const SyncOptionsSettings& SyncOptions() { static const SyncOptionsSettings table; return table; }
} // namespace

TRegSyncOptions::TRegSyncOptions()
    : TReg(QStringLiteral("SyncOptions"))
{
}

bool TRegSyncOptions::GetShowDeleted() const { return Registry().Read(SyncOptions().ShowDeleted); }
void TRegSyncOptions::SetShowDeleted(bool Value) { Registry().Write(SyncOptions().ShowDeleted, Value); }
bool TRegSyncOptions::GetShowDiff() const { return Registry().Read(SyncOptions().ShowDiff); }
void TRegSyncOptions::SetShowDiff(bool Value) { Registry().Write(SyncOptions().ShowDiff, Value); }
bool TRegSyncOptions::GetShowInVSS() const { return Registry().Read(SyncOptions().ShowInVSS); }
void TRegSyncOptions::SetShowInVSS(bool Value) { Registry().Write(SyncOptions().ShowInVSS, Value); }
bool TRegSyncOptions::GetShowLocal() const { return Registry().Read(SyncOptions().ShowLocal); }
void TRegSyncOptions::SetShowLocal(bool Value) { Registry().Write(SyncOptions().ShowLocal, Value); }

// ---------------------------------------------------------------- TRegDiffView

namespace {
// The values of "DiffView", with their defaults.
struct DiffViewSettings {
    TRegSetting<bool> Syntax{QStringLiteral("Syntax"), true};
    TRegSetting<bool> IgnoreSpaces{QStringLiteral("IgnoreSpaces"), false};
    // The red part is the lowest byte: 255 is pure red, 0xFF0000 below is pure blue, 8421504 is
    // 0x808080, a medium grey, and 0x800080 is purple.
    TRegSetting<int> ChangeColor{QStringLiteral("Change"), 255};
    TRegSetting<int> InsertColor{QStringLiteral("Insert"), 0xFF0000};
    TRegSetting<int> DeleteColor{QStringLiteral("Delete"), 8421504};
    TRegSetting<int> ConflictColor{QStringLiteral("Conflict"), 0x800080};
    // The extension includes its leading dot, and SetMergeExt stores what it is given without
    // adding one.
    TRegSetting<QString> MergeExt{QStringLiteral("MergeExt"), QStringLiteral(".org")};
};
const DiffViewSettings& DiffView() { static const DiffViewSettings table; return table; }

// The words of SourceSafe's difference report, under the product key + "\\SourceSafe".
struct SourceSafeWordsSettings {
    // "Change" is also the name of a colour in DiffView. The two do not clash because this one is
    // a string under another key; reading it through Registry() would find the integer and give
    // the default.
    TRegSetting<QString> ChangeWord{QStringLiteral("Change"), QStringLiteral("Change")};
    TRegSetting<QString> DelWord{QStringLiteral("Del"), QStringLiteral("Del")};
    TRegSetting<QString> InsWord{QStringLiteral("Ins"), QStringLiteral("Ins")};
    // The getters of the three words do not look at this flag; they return the stored or default
    // words whatever it says.
    TRegSetting<bool> LanguageConfigured{QStringLiteral("Language Configured"), false};
};
const SourceSafeWordsSettings& SourceSafeWords() { static const SourceSafeWordsSettings table; return table; }
} // namespace

// FSourceSafe hangs on the product key and not on this host's root, so the words are shared by all
// hosts of the add-in, while the viewer's own options are separate for each.
TRegDiffView::TRegDiffView()
    : TReg(QStringLiteral("DiffView"))
    , FSourceSafe(ProductKey() + QStringLiteral("\\SourceSafe"))
{
}

bool TRegDiffView::GetSyntax() const { return Registry().Read(DiffView().Syntax); }
void TRegDiffView::SetSyntax(bool Value) { Registry().Write(DiffView().Syntax, Value); }
bool TRegDiffView::GetIgnoreSpaces() const { return Registry().Read(DiffView().IgnoreSpaces); }
void TRegDiffView::SetIgnoreSpaces(bool Value) { Registry().Write(DiffView().IgnoreSpaces, Value); }
int TRegDiffView::GetChangeColor() const { return Registry().Read(DiffView().ChangeColor); }
void TRegDiffView::SetChangeColor(int Color) { Registry().Write(DiffView().ChangeColor, Color); }
int TRegDiffView::GetInsertColor() const { return Registry().Read(DiffView().InsertColor); }
void TRegDiffView::SetInsertColor(int Color) { Registry().Write(DiffView().InsertColor, Color); }
int TRegDiffView::GetDeleteColor() const { return Registry().Read(DiffView().DeleteColor); }
void TRegDiffView::SetDeleteColor(int Color) { Registry().Write(DiffView().DeleteColor, Color); }
int TRegDiffView::GetConflictColor() const { return Registry().Read(DiffView().ConflictColor); }
void TRegDiffView::SetConflictColor(int Color) { Registry().Write(DiffView().ConflictColor, Color); }
QString TRegDiffView::GetMergeExt() const { return Registry().Read(DiffView().MergeExt); }
void TRegDiffView::SetMergeExt(const QString& Ext) { Registry().Write(DiffView().MergeExt, Ext); }

QString TRegDiffView::GetChangeWord() const { return FSourceSafe.Read(SourceSafeWords().ChangeWord); }
void TRegDiffView::SetChangeWord(const QString& Word) { FSourceSafe.Write(SourceSafeWords().ChangeWord, Word); }
QString TRegDiffView::GetDelWord() const { return FSourceSafe.Read(SourceSafeWords().DelWord); }
void TRegDiffView::SetDelWord(const QString& Word) { FSourceSafe.Write(SourceSafeWords().DelWord, Word); }
QString TRegDiffView::GetInsWord() const { return FSourceSafe.Read(SourceSafeWords().InsWord); }
void TRegDiffView::SetInsWord(const QString& Word) { FSourceSafe.Write(SourceSafeWords().InsWord, Word); }
bool TRegDiffView::GetLanguageConfigured() const { return FSourceSafe.Read(SourceSafeWords().LanguageConfigured); }
void TRegDiffView::SetLanguageConfigured(bool Value) { FSourceSafe.Write(SourceSafeWords().LanguageConfigured, Value); }

// --------------------------------------------------------------- TRegDiffMerge

namespace {
// The values of "DiffMerge", with their defaults.
struct DiffMergeSettings {
    TRegSetting<bool> Maximized{QStringLiteral("Merge-Maximized"), false};
    // The four numbers are edges, not sizes: left 100 to right 600 makes the default window 500
    // wide, and top 100 to bottom 400 makes it 300 high. Each edge is stored and defaulted
    // separately, so write all four together.
    TRegSetting<int> Top{QStringLiteral("Merge-Top"), 100};
    TRegSetting<int> Left{QStringLiteral("Merge-Left"), 100};
    TRegSetting<int> Right{QStringLiteral("Merge-Right"), 600};
    TRegSetting<int> Bottom{QStringLiteral("Merge-Bottom"), 400};
};
const DiffMergeSettings& DiffMerge() { static const DiffMergeSettings table; return table; }
} // namespace

TRegDiffMerge::TRegDiffMerge()
    : TReg(QStringLiteral("DiffMerge"))
{
}

bool TRegDiffMerge::GetMaximized() const { return Registry().Read(DiffMerge().Maximized); }
void TRegDiffMerge::SetMaximized(bool Value) { Registry().Write(DiffMerge().Maximized, Value); }
int TRegDiffMerge::GetTop() const { return Registry().Read(DiffMerge().Top); }
void TRegDiffMerge::SetTop(int Value) { Registry().Write(DiffMerge().Top, Value); }
int TRegDiffMerge::GetLeft() const { return Registry().Read(DiffMerge().Left); }
void TRegDiffMerge::SetLeft(int Value) { Registry().Write(DiffMerge().Left, Value); }
int TRegDiffMerge::GetRight() const { return Registry().Read(DiffMerge().Right); }
void TRegDiffMerge::SetRight(int Value) { Registry().Write(DiffMerge().Right, Value); }
int TRegDiffMerge::GetBottom() const { return Registry().Read(DiffMerge().Bottom); }
void TRegDiffMerge::SetBottom(int Value) { Registry().Write(DiffMerge().Bottom, Value); }

// ------------------------------------------------------------- TRegPerformance

namespace {
// The values of "Performance", with their defaults.
struct PerformanceSettings {
    // The numbers in this table are passed through as stored. Neither getters nor setters limit
    // the range, so 0 and negative values reach the caller.
    TRegSetting<int> DirMapCacheSize{QStringLiteral("DirMapCacheSize"), 100};
    TRegSetting<int> FileMapCacheSize{QStringLiteral("FileMapCacheSize"), 100};
    TRegSetting<bool> HistoryFetchAsNeeded{QStringLiteral("HistoryFetchAsNeeded"), false};
    TRegSetting<bool> TreeViewReadAhead{QStringLiteral("TreeViewReadAhead"), true};
    TRegSetting<int> TreeViewReadCount{QStringLiteral("TreeViewReadCount"), 20};
};
const PerformanceSettings& Performance() { static const PerformanceSettings table; return table; }
} // namespace

TRegPerformance::TRegPerformance()
    : TReg(QStringLiteral("Performance"))
{
}

int TRegPerformance::GetDirMapCacheSize() const { return Registry().Read(Performance().DirMapCacheSize); }
void TRegPerformance::SetDirMapCacheSize(int Value) { Registry().Write(Performance().DirMapCacheSize, Value); }
int TRegPerformance::GetFileMapCacheSize() const { return Registry().Read(Performance().FileMapCacheSize); }
void TRegPerformance::SetFileMapCacheSize(int Value) { Registry().Write(Performance().FileMapCacheSize, Value); }
bool TRegPerformance::GetHistoryFetchAsNeeded() const { return Registry().Read(Performance().HistoryFetchAsNeeded); }
void TRegPerformance::SetHistoryFetchAsNeeded(bool Value) { Registry().Write(Performance().HistoryFetchAsNeeded, Value); }
bool TRegPerformance::GetTreeViewReadAhead() const { return Registry().Read(Performance().TreeViewReadAhead); }
void TRegPerformance::SetTreeViewReadAhead(bool Value) { Registry().Write(Performance().TreeViewReadAhead, Value); }
int TRegPerformance::GetTreeViewReadCount() const { return Registry().Read(Performance().TreeViewReadCount); }
void TRegPerformance::SetTreeViewReadCount(int Value) { Registry().Write(Performance().TreeViewReadCount, Value); }

// ---------------------------------------------------------- TRegCheckInComment

namespace {
// The values of "CheckInComment", with their defaults.
struct CheckInCommentSettings {
    TRegSetting<bool> AddCheckoutComments{QStringLiteral("AddCheckoutComments"), true};
    TRegSetting<QString> CommentTemplate{QStringLiteral("CommentTemplate"), QString()};
    TRegSetting<bool> EnableCheckInComments{QStringLiteral("EnableCheckInComments"), true};
    TRegSetting<bool> EnableToDoIntegration{QStringLiteral("EnableToDoIntegration"), true};
};
const CheckInCommentSettings& CheckInComment() { static const CheckInCommentSettings table; return table; }
} // namespace

// The base class is constructed first, so Registry() is ready when the fields are read. Later
// changes made through another object are not seen here; create a new object to pick them up.
TRegCheckInComment::TRegCheckInComment()
    : TReg(QStringLiteral("CheckInComment"))
    , FAddCheckoutComments(Registry().Read(CheckInComment().AddCheckoutComments))
    , FCommentTemplate(Registry().Read(CheckInComment().CommentTemplate))
    , FEnableCheckInComments(Registry().Read(CheckInComment().EnableCheckInComments))
    , FEnableToDoIntegration(Registry().Read(CheckInComment().EnableToDoIntegration))
{
}

// Writes first and updates the copy afterwards. If the write throws, the field keeps the old value
// and still matches the registry. The other setters of this class keep the same order.
void TRegCheckInComment::SetAddCheckoutComments(bool Value)
{
    Registry().Write(CheckInComment().AddCheckoutComments, Value);
    FAddCheckoutComments = Value;
}

void TRegCheckInComment::SetCommentTemplate(const QString& Value)
{
    Registry().Write(CheckInComment().CommentTemplate, Value);
    FCommentTemplate = Value;
}

void TRegCheckInComment::SetEnableCheckInComments(bool Value)
{
    Registry().Write(CheckInComment().EnableCheckInComments, Value);
    FEnableCheckInComments = Value;
}

void TRegCheckInComment::SetEnableToDoIntegration(bool Value)
{
    Registry().Write(CheckInComment().EnableToDoIntegration, Value);
    FEnableToDoIntegration = Value;
}

// -------------------------------------------------------------------- TRegTips

TRegTips::TRegTips()
    : TReg(QStringLiteral("Tips"))
{
}

// The tip's name is used directly as the value name, so there is no table and a new tip needs no
// registration: it shows until SetShowTip stores false for it.
bool TRegTips::GetShowTip(const QString& TipName) const { return Registry().ReadBool(TipName, true); }
void TRegTips::SetShowTip(const QString& TipName, bool Show) { Registry().WriteBool(TipName, Show); }

// -------------------------------------------------------------- TQVNRegFactory

TQVNRegFactory::~TQVNRegFactory() = default;

// Each method here returns a new object and keeps no reference to it. All are virtual so that a
// derived factory can replace single classes and inherit the rest.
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

// Unlike TReg, which joins root and subkey into one base key, this keeps them apart. The caller
// can move the same object to another subkey with SetSubKey, and an empty SubKey gives the add-in
// root.
std::unique_ptr<TQVNRegistry> TQVNRegFactory::CreateRegistry(const QString& SubKey)
{
    auto registry = std::make_unique<TQVNRegistry>(TReg::AddinRoot());
    registry->SetSubKey(SubKey);
    return registry;
}

namespace {
TQVNRegFactory DefaultRegFactory;
} // namespace

// A plain pointer that owns nothing: a factory put here must outlive its use, and whoever replaced
// the default should put it back afterwards.
TQVNRegFactory* QVNRegFactory = &DefaultRegFactory;
