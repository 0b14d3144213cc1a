// TRegOptions with the stored flag options, TRegAssoc, TRegWriteableFiles and
// file-mask matching.
#include "uQVNRegistry.h"

#include "QVNTypes.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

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

const QString UseReadOnlyValue = QStringLiteral("UseReadOnly");
const QString UnchangedFilesValue = QStringLiteral("UnchangedFiles");
const QString CompareFilesValue = QStringLiteral("CompareFiles");
const QString ReplaceFilesValue = QStringLiteral("ReplaceFiles");
const QString UndoRepFilesValue = QStringLiteral("UndoRepFiles");
const QString SetTimeFilesValue = QStringLiteral("SetTimeFiles");
const QString CheckoutExclusiveValue = QStringLiteral("CheckoutExclusive");
const QString CheckPinnedValue = QStringLiteral("CheckPinned");
const QString CheckEveryValue = QStringLiteral("CheckEvery");
const QString LastCheckValue = QStringLiteral("LastCheck");

} // namespace

TRegOptions::TRegOptions()
    : TReg(QStringLiteral("Options"))
{
}

bool TRegOptions::GetSyncOnOpen() const { return Registry().ReadBool(QVNConsts()->SyncOnOpenValue, false); }
void TRegOptions::SetSyncOnOpen(bool Value) { Registry().WriteBool(QVNConsts()->SyncOnOpenValue, Value); }
bool TRegOptions::GetSyncOnClose() const { return Registry().ReadBool(QVNConsts()->SyncOnCloseValue, false); }
void TRegOptions::SetSyncOnClose(bool Value) { Registry().WriteBool(QVNConsts()->SyncOnCloseValue, Value); }
QString TRegOptions::GetAsciiViewer() const { return Registry().ReadString(QVNConsts()->AsciiViewerValue, QStringLiteral("Notepad.exe")); }
void TRegOptions::SetAsciiViewer(const QString& Value) { Registry().WriteString(QVNConsts()->AsciiViewerValue, Value); }
QString TRegOptions::GetDifferenceViewer() const { return Registry().ReadString(QVNConsts()->DifferenceViewerValue); }
void TRegOptions::SetDifferenceViewer(const QString& Value) { Registry().WriteString(QVNConsts()->DifferenceViewerValue, Value); }
int TRegOptions::GetShortCut(const QString& MenuItemName) const { return Registry().ReadInteger(QStringLiteral("ShortCut") + MenuItemName, 0); }
void TRegOptions::SetShortCut(const QString& MenuItemName, int ShortCut) { Registry().WriteInteger(QStringLiteral("ShortCut") + MenuItemName, ShortCut); }
QString TRegOptions::GetDontCheckIn() const { return Registry().ReadString(QStringLiteral("DontCheckIn")); }
void TRegOptions::SetDontCheckIn(const QString& Masks) { Registry().WriteString(QStringLiteral("DontCheckIn"), Masks); }
bool TRegOptions::GetCheckoutExclusive() const { return Registry().ReadBool(CheckoutExclusiveValue, true); }
void TRegOptions::SetCheckoutExclusive(bool Value) { Registry().WriteBool(CheckoutExclusiveValue, Value); }
bool TRegOptions::GetCheckPinned() const { return Registry().ReadBool(CheckPinnedValue, false); }
void TRegOptions::SetCheckPinned(bool Value) { Registry().WriteBool(CheckPinnedValue, Value); }
bool TRegOptions::GetUseEI() const { return Registry().ReadBool(QStringLiteral("UseEI"), true); }
void TRegOptions::SetUseEI(bool Value) { Registry().WriteBool(QStringLiteral("UseEI"), Value); }
bool TRegOptions::GetPopupComment() const { return Registry().ReadBool(QStringLiteral("PopupComment"), false); }
void TRegOptions::SetPopupComment(bool Value) { Registry().WriteBool(QStringLiteral("PopupComment"), Value); }
bool TRegOptions::GetAutoCheckComment() const { return Registry().ReadBool(QStringLiteral("AutoCheckComment"), false); }
void TRegOptions::SetAutoCheckComment(bool Value) { Registry().WriteBool(QStringLiteral("AutoCheckComment"), Value); }
bool TRegOptions::GetShowDisableMessage() const { return Registry().ReadBool(QStringLiteral("ShowDisableMessage"), false); }
void TRegOptions::SetShowDisableMessage(bool Value) { Registry().WriteBool(QStringLiteral("ShowDisableMessage"), Value); }
bool TRegOptions::GetWarningOnFormChange() const { return Registry().ReadBool(QStringLiteral("WarningOnFormChange"), true); }
void TRegOptions::SetWarningOnFormChange(bool Value) { Registry().WriteBool(QStringLiteral("WarningOnFormChange"), Value); }
bool TRegOptions::GetWarningOnFormMove() const { return Registry().ReadBool(QStringLiteral("WarningOnFormMove"), true); }
void TRegOptions::SetWarningOnFormMove(bool Value) { Registry().WriteBool(QStringLiteral("WarningOnFormMove"), Value); }
bool TRegOptions::GetForceCheckInComments() const { return Registry().ReadBool(QStringLiteral("ForceCheckInComments"), false); }
void TRegOptions::SetForceCheckInComments(bool Value) { Registry().WriteBool(QStringLiteral("ForceCheckInComments"), Value); }
bool TRegOptions::GetInternalMerge() const { return Registry().ReadBool(QStringLiteral("InternalMerge"), true); }
void TRegOptions::SetInternalMerge(bool Value) { Registry().WriteBool(QStringLiteral("InternalMerge"), Value); }
bool TRegOptions::GetHideMenus() const { return Registry().ReadBool(QStringLiteral("HideMenus"), true); }
void TRegOptions::SetHideMenus(bool Value) { Registry().WriteBool(QStringLiteral("HideMenus"), Value); }
bool TRegOptions::GetProjectCache() const { return Registry().ReadBool(QStringLiteral("ProjectCache"), true); }
void TRegOptions::SetProjectCache(bool Value) { Registry().WriteBool(QStringLiteral("ProjectCache"), Value); }
int TRegOptions::GetCheckEvery() const { return Registry().ReadInteger(CheckEveryValue, 7); }
void TRegOptions::SetCheckEvery(int Days) { Registry().WriteInteger(CheckEveryValue, Days); }
int TRegOptions::GetLastCheck() const { return Registry().ReadInteger(LastCheckValue, 0); }
void TRegOptions::SetLastCheck(int Day) { Registry().WriteInteger(LastCheckValue, Day); }

void TRegOptions::ReadFlags(TQVNFlags& Flags) const
{
    const TQVNRegistry& reg = Registry();
    Flags.ReadOnly = reg.ReadInteger(UseReadOnlyValue, ReadOnlyValue) != WriteableValue;
    Flags.UnchangedFiles = optionOf(UnchangedValues, reg.ReadInteger(UnchangedFilesValue, UnchangedValues[2]), UnchangedFallback);
    Flags.CompareFiles = optionOf(CompareValues, reg.ReadInteger(CompareFilesValue, CompareValues[2]), CompareFallback);
    Flags.ReplaceWriteable = optionOf(ReplaceValues, reg.ReadInteger(ReplaceFilesValue, ReplaceValues[0]), ReplaceFallback);
    Flags.DeleteLocal = reg.ReadInteger(UndoRepFilesValue, ReplaceLocalValue) == DeleteLocalValue;
    Flags.FileTime = optionOf(FileTimeValues, reg.ReadInteger(SetTimeFilesValue, FileTimeValues[0]), FileTimeFallback);
    Flags.Exclusive = GetCheckoutExclusive();
    Flags.CheckPinned = GetCheckPinned();
    Flags.KeepCheckedOut = false;
    Flags.GetLocalCopy = true;
}

void TRegOptions::WriteFlags(const TQVNFlags& Flags)
{
    TQVNRegistry& reg = Registry();
    reg.WriteInteger(UseReadOnlyValue, Flags.ReadOnly ? ReadOnlyValue : WriteableValue);
    reg.WriteInteger(UnchangedFilesValue, valueOf(UnchangedValues, Flags.UnchangedFiles, UnchangedFallback));
    reg.WriteInteger(CompareFilesValue, valueOf(CompareValues, Flags.CompareFiles, CompareFallback));
    reg.WriteInteger(ReplaceFilesValue, valueOf(ReplaceValues, Flags.ReplaceWriteable, ReplaceFallback));
    reg.WriteInteger(UndoRepFilesValue, Flags.DeleteLocal ? DeleteLocalValue : ReplaceLocalValue);
    reg.WriteInteger(SetTimeFilesValue, valueOf(FileTimeValues, Flags.FileTime, FileTimeFallback));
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

const QString WriteableFilesValue = QStringLiteral("WriteableFiles");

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
    , FMasks(sortedMasks(Registry().ReadString(WriteableFilesValue).split(QLatin1Char(','))))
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

bool TRegWriteableFiles::GetUseWriteable() const { return Registry().ReadBool(QStringLiteral("UseWriteable"), false); }
void TRegWriteableFiles::SetUseWriteable(bool Value) { Registry().WriteBool(QStringLiteral("UseWriteable"), Value); }

bool TRegWriteableFiles::Matches(const QString& FileName) const
{
    return std::any_of(FMasks.cbegin(), FMasks.cend(), [&](const QString& mask) { return QVNMatchesMask(FileName, mask); });
}

void TRegWriteableFiles::Save()
{
    Registry().WriteString(WriteableFilesValue, FMasks.join(QLatin1Char(',')));
    FChanged = false;
}

// --------------------------------------------------------------- mask matching

namespace {

// One mask element: a literal character, "?", "*", or a "[set]".
struct MaskToken {
    enum Kind { Literal, Any, Star, Set } kind = Literal;
    uint ch = 0;
    bool negated = false;
    QList<QPair<uint, uint>> ranges;

    bool matches(uint c) const
    {
        switch (kind) {
        case Literal:
            return c == ch;
        case Any:
            return true;
        case Set: {
            const bool inSet = std::any_of(ranges.cbegin(), ranges.cend(),
                                           [c](const auto& r) { return c >= r.first && c <= r.second; });
            return inSet != negated;
        }
        case Star:
            break;
        }
        return false;
    }
};

// Empty optional for a malformed mask (an unclosed "[").
std::optional<QList<MaskToken>> parseMask(const QList<uint>& mask)
{
    QList<MaskToken> tokens;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        MaskToken token;
        if (mask[i] == '*') {
            token.kind = MaskToken::Star;
        } else if (mask[i] == '?') {
            token.kind = MaskToken::Any;
        } else if (mask[i] == '[') {
            token.kind = MaskToken::Set;
            ++i;
            if (i < mask.size() && mask[i] == '!') {
                token.negated = true;
                ++i;
            }
            while (i < mask.size() && mask[i] != ']') {
                if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
                    token.ranges.append({mask[i], mask[i + 2]});
                    i += 3;
                } else {
                    token.ranges.append({mask[i], mask[i]});
                    ++i;
                }
            }
            if (i >= mask.size())
                return std::nullopt;
        } else {
            token.ch = mask[i];
        }
        tokens.append(token);
    }
    return tokens;
}

} // namespace

bool QVNMatchesMask(const QString& Name, const QString& Mask)
{
    const QList<uint> name = QVNFoldCase(Name).toUcs4();
    const auto parsed = parseMask(QVNFoldCase(Mask).toUcs4());
    if (!parsed)
        return false;
    const QList<MaskToken>& tokens = *parsed;

    // Greedy match that backs up to the last "*" on a mismatch.
    qsizetype n = 0, t = 0, starToken = -1, starName = 0;
    while (n < name.size()) {
        if (t < tokens.size() && tokens[t].kind == MaskToken::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && tokens[t].matches(name[n])) {
            ++t;
            ++n;
        } else if (starToken >= 0) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == MaskToken::Star)
        ++t;
    return t == tokens.size();
}
