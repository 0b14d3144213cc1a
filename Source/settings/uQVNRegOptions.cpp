// TRegOptions with the stored flag options, TRegAssoc and TRegWriteableFiles.
#include "uQVNRegistry.h"

#include "vcl/FileMasks.h"
#include "QVNTypes.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include <algorithm>
#include <array>
#include <exception>

// ----------------------------------------------------------------- TRegOptions

namespace {

// Automation values of the stored flag options, indexed by the option's value.
constexpr std::array<int, 3> UnchangedValues{0x1000000, 0x2000000, 0x3000000};
constexpr std::array<int, 3> CompareValues{512, 1024, 1536};
constexpr std::array<int, 4> ReplaceValues{64, 128, 192, 256};
constexpr std::array<int, 3> FileTimeValues{4, 8, 12};
constexpr int ReadOnlyValue = 2, WriteableValue = 1;
constexpr int DeleteLocalValue = 0x80000, ReplaceLocalValue = 0xC0000;

// An unknown stored value reads as Fallback, the option an unknown value means.
template <std::size_t N>
uint8_t optionOf(const std::array<int, N>& values, int stored, uint8_t fallback)
{
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == stored)
            return static_cast<uint8_t>(i);
    return fallback;
}

// An option out of range is written as the value it would read back as.
template <std::size_t N>
int valueOf(const std::array<int, N>& values, uint8_t option, uint8_t fallback)
{
    return values[option < N ? option : fallback];
}

constexpr uint8_t UnchangedFallback = 2, CompareFallback = 2, ReplaceFallback = 0, FileTimeFallback = 0;

// The values of "Options", with their defaults.
struct OptionsSettings {
    TRegSetting<bool> SyncOnOpen{QVNConsts()->SyncOnOpenValue, false};
    TRegSetting<bool> SyncOnClose{QVNConsts()->SyncOnCloseValue, false};
    TRegSetting<QString> AsciiViewer{QVNConsts()->AsciiViewerValue, QStringLiteral("Notepad.exe")};
    TRegSetting<QString> DifferenceViewer{QVNConsts()->DifferenceViewerValue, QString()};
    QString ShortCutPrefix = QStringLiteral("ShortCut"); // + the menu item's name, default 0
    TRegSetting<QString> DontCheckIn{QStringLiteral("DontCheckIn"), QString()};
    TRegSetting<bool> CheckoutExclusive{QStringLiteral("CheckoutExclusive"), true};
    TRegSetting<bool> CheckPinned{QStringLiteral("CheckPinned"), false};
    TRegSetting<bool> UseEI{QStringLiteral("UseEI"), true};
    TRegSetting<bool> PopupComment{QStringLiteral("PopupComment"), false};
    TRegSetting<bool> AutoCheckComment{QStringLiteral("AutoCheckComment"), false};
    TRegSetting<bool> ShowDisableMessage{QStringLiteral("ShowDisableMessage"), false};
    TRegSetting<bool> WarningOnFormChange{QStringLiteral("WarningOnFormChange"), true};
    TRegSetting<bool> WarningOnFormMove{QStringLiteral("WarningOnFormMove"), true};
    TRegSetting<bool> ForceCheckInComments{QStringLiteral("ForceCheckInComments"), false};
    TRegSetting<bool> InternalMerge{QStringLiteral("InternalMerge"), true};
    TRegSetting<bool> HideMenus{QStringLiteral("HideMenus"), true};
    TRegSetting<bool> ProjectCache{QStringLiteral("ProjectCache"), true};
    TRegSetting<int> CheckEvery{QStringLiteral("CheckEvery"), 7};
    TRegSetting<int> LastCheck{QStringLiteral("LastCheck"), 0};
    // The stored flag options, as automation values.
    TRegSetting<int> UseReadOnly{QStringLiteral("UseReadOnly"), ReadOnlyValue};
    TRegSetting<int> UnchangedFiles{QStringLiteral("UnchangedFiles"), UnchangedValues[2]};
    TRegSetting<int> CompareFiles{QStringLiteral("CompareFiles"), CompareValues[2]};
    TRegSetting<int> ReplaceFiles{QStringLiteral("ReplaceFiles"), ReplaceValues[0]};
    TRegSetting<int> UndoRepFiles{QStringLiteral("UndoRepFiles"), ReplaceLocalValue};
    TRegSetting<int> SetTimeFiles{QStringLiteral("SetTimeFiles"), FileTimeValues[0]};
};

const OptionsSettings& Options() { static const OptionsSettings table; return table; }

} // namespace

TRegOptions::TRegOptions()
    : TReg(QStringLiteral("Options"))
{
}

bool TRegOptions::GetSyncOnOpen() const { return Registry().Read(Options().SyncOnOpen); }
void TRegOptions::SetSyncOnOpen(bool Value) { Registry().Write(Options().SyncOnOpen, Value); }
bool TRegOptions::GetSyncOnClose() const { return Registry().Read(Options().SyncOnClose); }
void TRegOptions::SetSyncOnClose(bool Value) { Registry().Write(Options().SyncOnClose, Value); }
QString TRegOptions::GetAsciiViewer() const { return Registry().Read(Options().AsciiViewer); }
void TRegOptions::SetAsciiViewer(const QString& Value) { Registry().Write(Options().AsciiViewer, Value); }
QString TRegOptions::GetDifferenceViewer() const { return Registry().Read(Options().DifferenceViewer); }
void TRegOptions::SetDifferenceViewer(const QString& Value) { Registry().Write(Options().DifferenceViewer, Value); }
int TRegOptions::GetShortCut(const QString& MenuItemName) const { return Registry().ReadInteger(Options().ShortCutPrefix + MenuItemName, 0); }
void TRegOptions::SetShortCut(const QString& MenuItemName, int ShortCut) { Registry().WriteInteger(Options().ShortCutPrefix + MenuItemName, ShortCut); }
QString TRegOptions::GetDontCheckIn() const { return Registry().Read(Options().DontCheckIn); }
void TRegOptions::SetDontCheckIn(const QString& Masks) { Registry().Write(Options().DontCheckIn, Masks); }
bool TRegOptions::GetCheckoutExclusive() const { return Registry().Read(Options().CheckoutExclusive); }
void TRegOptions::SetCheckoutExclusive(bool Value) { Registry().Write(Options().CheckoutExclusive, Value); }
bool TRegOptions::GetCheckPinned() const { return Registry().Read(Options().CheckPinned); }
void TRegOptions::SetCheckPinned(bool Value) { Registry().Write(Options().CheckPinned, Value); }
bool TRegOptions::GetUseEI() const { return Registry().Read(Options().UseEI); }
void TRegOptions::SetUseEI(bool Value) { Registry().Write(Options().UseEI, Value); }
bool TRegOptions::GetPopupComment() const { return Registry().Read(Options().PopupComment); }
void TRegOptions::SetPopupComment(bool Value) { Registry().Write(Options().PopupComment, Value); }
bool TRegOptions::GetAutoCheckComment() const { return Registry().Read(Options().AutoCheckComment); }
void TRegOptions::SetAutoCheckComment(bool Value) { Registry().Write(Options().AutoCheckComment, Value); }
bool TRegOptions::GetShowDisableMessage() const { return Registry().Read(Options().ShowDisableMessage); }
void TRegOptions::SetShowDisableMessage(bool Value) { Registry().Write(Options().ShowDisableMessage, Value); }
bool TRegOptions::GetWarningOnFormChange() const { return Registry().Read(Options().WarningOnFormChange); }
void TRegOptions::SetWarningOnFormChange(bool Value) { Registry().Write(Options().WarningOnFormChange, Value); }
bool TRegOptions::GetWarningOnFormMove() const { return Registry().Read(Options().WarningOnFormMove); }
void TRegOptions::SetWarningOnFormMove(bool Value) { Registry().Write(Options().WarningOnFormMove, Value); }
bool TRegOptions::GetForceCheckInComments() const { return Registry().Read(Options().ForceCheckInComments); }
void TRegOptions::SetForceCheckInComments(bool Value) { Registry().Write(Options().ForceCheckInComments, Value); }
bool TRegOptions::GetInternalMerge() const { return Registry().Read(Options().InternalMerge); }
void TRegOptions::SetInternalMerge(bool Value) { Registry().Write(Options().InternalMerge, Value); }
bool TRegOptions::GetHideMenus() const { return Registry().Read(Options().HideMenus); }
void TRegOptions::SetHideMenus(bool Value) { Registry().Write(Options().HideMenus, Value); }
bool TRegOptions::GetProjectCache() const { return Registry().Read(Options().ProjectCache); }
void TRegOptions::SetProjectCache(bool Value) { Registry().Write(Options().ProjectCache, Value); }
int TRegOptions::GetCheckEvery() const { return Registry().Read(Options().CheckEvery); }
void TRegOptions::SetCheckEvery(int Days) { Registry().Write(Options().CheckEvery, Days); }
int TRegOptions::GetLastCheck() const { return Registry().Read(Options().LastCheck); }
void TRegOptions::SetLastCheck(int Day) { Registry().Write(Options().LastCheck, Day); }

void TRegOptions::ReadFlags(TQVNFlags& Flags) const
{
    const TQVNRegistry& reg = Registry();
    const OptionsSettings& o = Options();
    Flags.ReadOnly = reg.Read(o.UseReadOnly) != WriteableValue;
    Flags.UnchangedFiles = optionOf(UnchangedValues, reg.Read(o.UnchangedFiles), UnchangedFallback);
    Flags.CompareFiles = optionOf(CompareValues, reg.Read(o.CompareFiles), CompareFallback);
    Flags.ReplaceWriteable = optionOf(ReplaceValues, reg.Read(o.ReplaceFiles), ReplaceFallback);
    Flags.DeleteLocal = reg.Read(o.UndoRepFiles) == DeleteLocalValue;
    Flags.FileTime = optionOf(FileTimeValues, reg.Read(o.SetTimeFiles), FileTimeFallback);
    Flags.Exclusive = GetCheckoutExclusive();
    Flags.CheckPinned = GetCheckPinned();
    Flags.KeepCheckedOut = false;
    Flags.GetLocalCopy = true;
}

void TRegOptions::WriteFlags(const TQVNFlags& Flags)
{
    TQVNRegistry& reg = Registry();
    const OptionsSettings& o = Options();
    reg.Write(o.UseReadOnly, Flags.ReadOnly ? ReadOnlyValue : WriteableValue);
    reg.Write(o.UnchangedFiles, valueOf(UnchangedValues, Flags.UnchangedFiles, UnchangedFallback));
    reg.Write(o.CompareFiles, valueOf(CompareValues, Flags.CompareFiles, CompareFallback));
    reg.Write(o.ReplaceFiles, valueOf(ReplaceValues, Flags.ReplaceWriteable, ReplaceFallback));
    reg.Write(o.UndoRepFiles, Flags.DeleteLocal ? DeleteLocalValue : ReplaceLocalValue);
    reg.Write(o.SetTimeFiles, valueOf(FileTimeValues, Flags.FileTime, FileTimeFallback));
    SetCheckoutExclusive(Flags.Exclusive);
    SetCheckPinned(Flags.CheckPinned);
}

int TRegOptions::DayNumber(const QDate& Date)
{
    return static_cast<int>(QDate(1899, 12, 30).daysTo(Date));
}

int TRegOptions::TodayDayNumber()
{
    return DayNumber(QDate::currentDate());
}

bool TRegOptions::UpdateCheckDue(int Today) const
{
    const int every = GetCheckEvery();
    return every >= 1 && static_cast<qint64>(Today) - GetLastCheck() >= every;
}

// ------------------------------------------------------------------- TRegAssoc

namespace {
qsizetype indexOfName(const QList<QPair<QString, QString>>& list, const QString& name)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (QVNSameName(list[i].first, name))
            return i;
    return -1;
}
} // namespace

TRegAssoc::TRegAssoc()
    : TReg(QStringLiteral("Assoc"))
{
    for (const QString& ext : Registry().GetValueNames()) {
        const QString masks = Registry().ReadString(ext);
        if (!masks.isEmpty())
            FAssocs.append({ext, masks});
    }
}

QStringList TRegAssoc::GetExtensions() const
{
    QStringList extensions;
    for (const auto& assoc : FAssocs)
        extensions.append(assoc.first);
    return extensions;
}

QString TRegAssoc::GetAssoc(const QString& Ext) const
{
    const qsizetype i = indexOfName(FAssocs, Ext);
    return i < 0 ? QString() : FAssocs[i].second;
}

void TRegAssoc::SetAssoc(const QString& Ext, const QString& Masks)
{
    const qsizetype i = indexOfName(FAssocs, Ext);
    if (Masks.isEmpty()) {
        if (i >= 0)
            FAssocs.removeAt(i);
    } else if (i >= 0) {
        FAssocs[i].second = Masks;
    } else {
        FAssocs.append({Ext, Masks});
    }
}

void TRegAssoc::Clear()
{
    FAssocs.clear();
}

void TRegAssoc::Save()
{
    Registry().DeleteKey();
    for (const auto& assoc : FAssocs)
        Registry().WriteString(assoc.first, assoc.second);
}

// ---------------------------------------------------------- TRegWriteableFiles

namespace {

// The values of "WriteableFiles", with their defaults.
struct WriteableFilesSettings {
    TRegSetting<QString> Masks{QStringLiteral("WriteableFiles"), QString()}; // comma-separated
    TRegSetting<bool> UseWriteable{QStringLiteral("UseWriteable"), false};
};

const WriteableFilesSettings& WriteableFiles() { static const WriteableFilesSettings table; return table; }

// Trimmed, without empty entries or duplicates (ignoring case), sorted ignoring case.
QStringList sortedMasks(const QStringList& masks)
{
    QStringList result;
    for (const QString& mask : masks) {
        const QString trimmed = mask.trimmed();
        if (!trimmed.isEmpty() &&
            std::none_of(result.begin(), result.end(), [&](const QString& m) { return QVNSameName(m, trimmed); }))
            result.append(trimmed);
    }
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return QVNFoldCase(a) < QVNFoldCase(b); });
    return result;
}

} // namespace

TRegWriteableFiles::TRegWriteableFiles()
    : TReg(QStringLiteral("WriteableFiles"))
    , FMasks(sortedMasks(Registry().Read(WriteableFiles().Masks).split(QLatin1Char(','))))
{
}

TRegWriteableFiles::~TRegWriteableFiles()
{
    if (!FChanged)
        return;
    try {
        Save();
    } catch (const std::exception&) {
        // A destructor cannot report; the masks stay as they were stored.
    }
}

void TRegWriteableFiles::SetMasks(const QStringList& Masks)
{
    FMasks = sortedMasks(Masks);
    FChanged = true;
}

bool TRegWriteableFiles::GetUseWriteable() const { return Registry().Read(WriteableFiles().UseWriteable); }
void TRegWriteableFiles::SetUseWriteable(bool Value) { Registry().Write(WriteableFiles().UseWriteable, Value); }

bool TRegWriteableFiles::Matches(const QString& FileName) const
{
    return std::any_of(FMasks.cbegin(), FMasks.cend(), [&](const QString& mask) { return vcl::matchesMask(FileName, mask); });
}

void TRegWriteableFiles::Save()
{
    Registry().Write(WriteableFiles().Masks, FMasks.join(QLatin1Char(',')));
    FChanged = false;
}
