/*
 * Checks the settings classes built on TQVNRegistry: defaults and setters, raw and scrambled
 * values, option flags, the update check, and the IDE, user and list settings. The usual pattern
 * is to plant values in the fixture's store, read them through a settings object, and look at what
 * its setters wrote with stored(). Getters are mostly called on temporary objects, so the answer
 * comes from the registry and not from what an earlier object remembers. Where an object does keep
 * values in memory, the order of construction, change and saving is itself what is tested.
 */
#include "SettingsFixture.h"

#include "FakeIde.h"
#include "QVNTypes.h"
#include "TestSupport.h"
#include "win/System.h"
#include "uQVNRegistry.h"

#include <QDate>
#include <QVariant>

#include <cstdlib>
#include <functional>

namespace {

const QString Product = qvntest::ProductKey;

// Ties one stored value to its default and to the getter that reads it. The getter is a function
// that builds a new settings object per call, so one row can be read again after the stored value
// has changed.
struct DefaultRow {
    QString key;  // below HKEY_CURRENT_USER
    QString name;
    QVariant expected; // bool, int or QString: also the value's registry type
    std::function<QVariant()> read;
};

QString sub(const QString& name) { return Product + QLatin1Char('\\') + name; }

std::vector<DefaultRow> defaultRows()
{
    // The names are the ones in the registry and need not match the getters: GetSyncOnClose reads
    // SynOnClose, and the words of TRegDiffView lie under SourceSafe, not DiffView. Changing a
    // name here or in the class would lose the values users already have. Some names are put
    // together, such as ShortCut plus the menu name, or ColumnWidth plus the column number.
    // Getters for widths and heights take their default from the caller, so the row passes the
    // same number twice.
    return {
        {Product, "DisableAssoc", false, [] { return TRegQVN().GetDisableAssoc(); }},
        {Product, "PATH", QString(), [] { return TRegQVN().GetPath(); }},
        {sub("IDE"), "OpenProject", QString(), [] { return TRegIDE().GetOpenProject(); }},
        {sub("Options"), "SyncOnOpen", false, [] { return TRegOptions().GetSyncOnOpen(); }},
        {sub("Options"), "SynOnClose", false, [] { return TRegOptions().GetSyncOnClose(); }},
        {sub("Options"), "AsciiViewer", QString("Notepad.exe"), [] { return TRegOptions().GetAsciiViewer(); }},
        {sub("Options"), "DifferenceViewer", QString(), [] { return TRegOptions().GetDifferenceViewer(); }},
        {sub("Options"), "ShortCutQVNMnuGet", 0, [] { return TRegOptions().GetShortCut("QVNMnuGet"); }},
        {sub("Options"), "DontCheckIn", QString(), [] { return TRegOptions().GetDontCheckIn(); }},
        {sub("Options"), "CheckoutExclusive", true, [] { return TRegOptions().GetCheckoutExclusive(); }},
        {sub("Options"), "CheckPinned", false, [] { return TRegOptions().GetCheckPinned(); }},
        {sub("Options"), "UseEI", true, [] { return TRegOptions().GetUseEI(); }},
        {sub("Options"), "PopupComment", false, [] { return TRegOptions().GetPopupComment(); }},
        {sub("Options"), "AutoCheckComment", false, [] { return TRegOptions().GetAutoCheckComment(); }},
        {sub("Options"), "ShowDisableMessage", false, [] { return TRegOptions().GetShowDisableMessage(); }},
        {sub("Options"), "WarningOnFormChange", true, [] { return TRegOptions().GetWarningOnFormChange(); }},
        {sub("Options"), "WarningOnFormMove", true, [] { return TRegOptions().GetWarningOnFormMove(); }},
        {sub("Options"), "ForceCheckInComments", false, [] { return TRegOptions().GetForceCheckInComments(); }},
        {sub("Options"), "InternalMerge", true, [] { return TRegOptions().GetInternalMerge(); }},
        {sub("Options"), "HideMenus", true, [] { return TRegOptions().GetHideMenus(); }},
        {sub("Options"), "ProjectCache", true, [] { return TRegOptions().GetProjectCache(); }},
        {sub("Options"), "CheckEvery", 7, [] { return TRegOptions().GetCheckEvery(); }},
        {sub("Options"), "LastCheck", 0, [] { return TRegOptions().GetLastCheck(); }},
        {sub("SyncOptions"), "ShowDeleted", true, [] { return TRegSyncOptions().GetShowDeleted(); }},
        {sub("SyncOptions"), "ShowDiff", true, [] { return TRegSyncOptions().GetShowDiff(); }},
        {sub("SyncOptions"), "ShowInVSS", true, [] { return TRegSyncOptions().GetShowInVSS(); }},
        {sub("SyncOptions"), "ShowLocal", true, [] { return TRegSyncOptions().GetShowLocal(); }},
        {sub("DiffView"), "Syntax", true, [] { return TRegDiffView().GetSyntax(); }},
        {sub("DiffView"), "IgnoreSpaces", false, [] { return TRegDiffView().GetIgnoreSpaces(); }},
        {sub("DiffView"), "Change", 255, [] { return TRegDiffView().GetChangeColor(); }},
        {sub("DiffView"), "Insert", 0xFF0000, [] { return TRegDiffView().GetInsertColor(); }},
        {sub("DiffView"), "Delete", 8421504, [] { return TRegDiffView().GetDeleteColor(); }},
        {sub("DiffView"), "Conflict", 0x800080, [] { return TRegDiffView().GetConflictColor(); }},
        {sub("DiffView"), "MergeExt", QString(".org"), [] { return TRegDiffView().GetMergeExt(); }},
        {sub("SourceSafe"), "Change", QString("Change"), [] { return TRegDiffView().GetChangeWord(); }},
        {sub("SourceSafe"), "Del", QString("Del"), [] { return TRegDiffView().GetDelWord(); }},
        {sub("SourceSafe"), "Ins", QString("Ins"), [] { return TRegDiffView().GetInsWord(); }},
        {sub("SourceSafe"), "Language Configured", false, [] { return TRegDiffView().GetLanguageConfigured(); }},
        {sub("DiffMerge"), "Merge-Maximized", false, [] { return TRegDiffMerge().GetMaximized(); }},
        {sub("DiffMerge"), "Merge-Top", 100, [] { return TRegDiffMerge().GetTop(); }},
        {sub("DiffMerge"), "Merge-Left", 100, [] { return TRegDiffMerge().GetLeft(); }},
        {sub("DiffMerge"), "Merge-Right", 600, [] { return TRegDiffMerge().GetRight(); }},
        {sub("DiffMerge"), "Merge-Bottom", 400, [] { return TRegDiffMerge().GetBottom(); }},
        {sub("Performance"), "DirMapCacheSize", 100, [] { return TRegPerformance().GetDirMapCacheSize(); }},
        {sub("Performance"), "FileMapCacheSize", 100, [] { return TRegPerformance().GetFileMapCacheSize(); }},
        {sub("Performance"), "HistoryFetchAsNeeded", false, [] { return TRegPerformance().GetHistoryFetchAsNeeded(); }},
        {sub("Performance"), "TreeViewReadAhead", true, [] { return TRegPerformance().GetTreeViewReadAhead(); }},
        {sub("Performance"), "TreeViewReadCount", 20, [] { return TRegPerformance().GetTreeViewReadCount(); }},
        {sub("CheckInComment"), "AddCheckoutComments", true, [] { return TRegCheckInComment().GetAddCheckoutComments(); }},
        {sub("CheckInComment"), "CommentTemplate", QString(), [] { return TRegCheckInComment().GetCommentTemplate(); }},
        {sub("CheckInComment"), "EnableCheckInComments", true, [] { return TRegCheckInComment().GetEnableCheckInComments(); }},
        {sub("CheckInComment"), "EnableToDoIntegration", true, [] { return TRegCheckInComment().GetEnableToDoIntegration(); }},
        {sub("WriteableFiles"), "UseWriteable", false, [] { return TRegWriteableFiles().GetUseWriteable(); }},
        {sub("Tips"), "JoinList", true, [] { return TRegTips().GetShowTip("JoinList"); }},
        {sub("Window\\TFrmLogin"), "SavePass", 1, [] { return TRegWindow("TFrmLogin").GetSavePass(); }},
        {sub("Window\\TFrmShowWithShift"), "ShowOnlyWithShift", 0, [] { return TRegWindow("TFrmShowWithShift").GetShowOnlyWithShift(); }},
        {sub("Window\\TFrmExplorer"), "ShowDeleted", 1, [] { return TRegWindow("TFrmExplorer").GetShowDeleted(); }},
        {sub("Window\\TFrmExplorer"), "ProjectsWidth", 150, [] { return TRegWindow("TFrmExplorer").GetProjectsWidth(150); }},
        {sub("Window\\TFrmHistory"), "LabelsOnly", 0, [] { return TRegWindow("TFrmHistory").GetLabelsOnly(); }},
        {sub("Window\\TFrmHistory"), "ColumnWidth2", 77, [] { return TRegWindow("TFrmHistory").GetColumnWidth(2, 77); }},
        {sub("Window\\TFrmHistory"), "FilesWidth", 120, [] { return TRegWindow("TFrmHistory").GetFilesWidth(120); }},
        {sub("Window\\TFrmTreeList"), "FileListWidth", 300, [] { return TRegWindow("TFrmTreeList").GetFileListWidth(300); }},
        {sub("Window\\TFrmMerge"), "ListsHeight", 90, [] { return TRegWindow("TFrmMerge").GetListsHeight(90); }},
        {sub("Window\\TFrmExploreProj"), "OpenedProjects", QString(), [] { return TRegWindow("TFrmExploreProj").GetOpenedProjects(); }},
    };
}

// A value of the row's type that differs from its default.
win::RegValue otherValue(const QVariant& expected)
{
    if (expected.typeId() == QMetaType::Bool)
        return win::RegValue::fromDWord(expected.toBool() ? 0 : 1);
    // Adding 17 moves a number off its default, so 100 becomes 117 and 0 becomes 17. Booleans are
    // flipped above, and strings get a prefix below, which makes even an empty default non-empty.
    if (expected.typeId() == QMetaType::Int)
        return win::RegValue::fromDWord(static_cast<std::uint32_t>(expected.toInt() + 17));
    return win::RegValue::fromString("other " + expected.toString().toStdString());
}

// Turns the stored value back into the type the getter returns, so that the two variants can be
// compared. Any number but zero counts as true.
QVariant asVariant(const win::RegValue& value, const QVariant& like)
{
    if (like.typeId() == QMetaType::Bool)
        return value.number != 0;
    if (like.typeId() == QMetaType::Int)
        return static_cast<int>(value.number);
    return QString::fromStdString(value.text);
}

} // namespace

using SettingsDefaults = SettingsTest;

// Takes each row through three states: absent, stored with the right type, stored with the wrong
// type. CheckEvery, for example, reads 7, then 24, then 7 again.
TEST_F(SettingsDefaults, EveryValueReadsItsDefaultThenWhatIsStoredUnderItsName)
{
    for (const DefaultRow& row : defaultRows()) {
        SCOPED_TRACE((row.key + " / " + row.name).toStdString());
        EXPECT_EQ(row.read(), row.expected);
        const win::RegValue other = otherValue(row.expected);
        put(win::RootKey::CurrentUser, row.key, row.name, other);
        EXPECT_EQ(row.read(), asVariant(other, row.expected));
        // A value of the wrong type reads as the default.
        const bool isString = row.expected.typeId() == QMetaType::QString;
        // The text "5" could be converted to a number, but the getter must not do so. No numeric
        // row has 5 as its default, so a conversion would show.
        put(win::RootKey::CurrentUser, row.key, row.name,
            isString ? win::RegValue::fromDWord(5) : win::RegValue::fromString("5"));
        EXPECT_EQ(row.read(), row.expected);
    }
}

TEST_F(SettingsDefaults, SettersWriteTheValueTheGettersRead)
{
    TRegOptions options;
    options.SetAsciiViewer("/usr/bin/less");
    options.SetShortCut("QVNMnuCheckIn", 0x4000 | 'I');
    options.SetLastCheck(45000);
    TRegDiffView diffView;
    diffView.SetChangeWord("Wechsel");
    diffView.SetMergeExt(".bak");
    TRegQVN qvn;
    qvn.SetPath("/data/quorvane");

    // The values are read through new objects, which proves that the setters reached the registry.
    EXPECT_EQ(TRegOptions().GetAsciiViewer(), "/usr/bin/less");
    // The menu name is given in another case than when it was stored, and the shortcut is found
    // all the same.
    EXPECT_EQ(TRegOptions().GetShortCut("qvnmnucheckin"), 0x4000 | 'I');
    EXPECT_EQ(TRegOptions().GetLastCheck(), 45000);
    EXPECT_EQ(TRegDiffView().GetChangeWord(), "Wechsel");
    EXPECT_EQ(TRegDiffView().GetChangeColor(), 255) << "the word and the colour are different values";
    EXPECT_EQ(TRegDiffView().GetMergeExt(), ".bak");
    EXPECT_EQ(TRegQVN().GetPath(), "/data/quorvane");
}

TEST_F(SettingsDefaults, CheckInCommentSettingsAreReadOnceAndSettersUpdateThem)
{
    // The object has to exist before the value is changed in the store. That the getter still
    // returns the empty default shows that the settings were read during construction.
    TRegCheckInComment comment;
    putString(sub("CheckInComment"), "CommentTemplate", "changed behind its back");
    EXPECT_EQ(comment.GetCommentTemplate(), QString());
    // A setter changes the copy in the object as well as the registry: the same object and a new
    // one both return the new values.
    comment.SetEnableToDoIntegration(false);
    comment.SetCommentTemplate("Fixed: ");
    EXPECT_FALSE(comment.GetEnableToDoIntegration());
    EXPECT_EQ(comment.GetCommentTemplate(), "Fixed: ");
    EXPECT_EQ(TRegCheckInComment().GetCommentTemplate(), "Fixed: ");
    EXPECT_FALSE(TRegCheckInComment().GetEnableToDoIntegration());
}

// ---------------------------------------------------------------- TQVNRegistry

using RegistryAccess = SettingsTest;

TEST_F(RegistryAccess, BaseKeySubKeyAndRoot)
{
    TQVNRegistry reg(Product);
    reg.SetSubKey("Extra");
    EXPECT_EQ(reg.KeyPath(), Product + "\\Extra");
    reg.WriteInteger("Count", 3);
    EXPECT_EQ(stored(Product + "\\Extra", "Count"), win::RegValue::fromDWord(3));

    // Switching the root keeps the path. Count was written under the current user, so the local
    // machine gives the default -1.
    reg.SetRoot(win::RootKey::LocalMachine);
    EXPECT_EQ(reg.ReadInteger("Count", -1), -1);
    reg.WriteString("Name", "machine");
    EXPECT_EQ(stored(Product + "\\Extra", "Name", win::RootKey::LocalMachine), win::RegValue::fromString("machine"));

    // An empty subkey leads back to the base key given to the constructor.
    reg.SetSubKey(QString());
    EXPECT_EQ(reg.KeyPath(), Product);
}

TEST_F(RegistryAccess, ValueNamesExistenceAndKeyDeletion)
{
    TQVNRegistry reg(Product + "\\Names");
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    // The slashes belong to the value name, since only a backslash separates registry keys.
    // TRegUser depends on this, as its value names begin with the path of an ini file.
    reg.WriteBool("/srv/db/SrcSafe.ini-Name", true);
    reg.WriteString("b", "x");
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"/srv/db/SrcSafe.ini-Name", "b"}));
    EXPECT_TRUE(reg.ValueExists("/SRV/DB/srcsafe.ini-name"));
    EXPECT_FALSE(reg.ValueExists("c"));
    EXPECT_EQ(stored(Product + "\\Names", "/srv/db/SrcSafe.ini-Name"), win::RegValue::fromDWord(1));
    // Deletes the key itself and not just its values. The object stays usable afterwards and
    // reports an empty list, as it did before the first write.
    reg.DeleteKey();
    EXPECT_FALSE(store().keyExists(win::RootKey::CurrentUser, (Product + "\\Names").toStdString()));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

TEST_F(RegistryAccess, ReadsWorkOnAReadOnlyRootAndWritesFail)
{
    // The value has to be written before the root is locked.
    putInt("Software\\Kept", "Value", 9, win::RootKey::LocalMachine);
    store().setReadOnly(win::RootKey::LocalMachine, true);
    TQVNRegistry existing("Software\\Kept");
    existing.SetRoot(win::RootKey::LocalMachine);
    EXPECT_EQ(existing.ReadInteger("Value", 0), 9);
    // Reading a key that does not exist must neither fail nor try to create it, which the locked
    // root would refuse. The write at the end needs the key and so throws.
    TQVNRegistry missing("Software\\Never\\Created");
    missing.SetRoot(win::RootKey::LocalMachine);
    EXPECT_EQ(missing.ReadString("Value", "default"), "default");
    EXPECT_TRUE(missing.GetValueNames().isEmpty());
    EXPECT_THROW(missing.WriteString("Value", "x"), win::RegistryError);
}

TEST_F(RegistryAccess, StringsAreKeptExactlyIncludingNul)
{
    TQVNRegistry reg(Product);
    // The characters up to the emoji take 14 bytes; the fifteenth is the zero that ends the
    // literal. The text therefore has one zero inside and one at its end, and neither may be cut
    // off. In UTF-16 that makes 10 units, because the emoji needs two.
    const QString text = QString::fromUtf8("a\0b \xc3\xa4\xe2\x82\xac \xf0\x9f\x98\x80", 15);
    ASSERT_EQ(text.size(), 10);
    reg.WriteString("Text", text);
    EXPECT_EQ(reg.ReadString("Text"), text);
}

TEST_F(RegistryAccess, ScrambledTextsRoundTrip)
{
    TQVNRegistry reg(Product);
    // Covers a single character, text outside ASCII with a surrogate pair, a long run of one
    // character and an embedded zero. The length 8 is needed for the last one, which would
    // otherwise end after "with".
    const QStringList texts{"a", "pw", "secret", QString::fromUtf8("p\xc3\xa4sswort \xe2\x82\xac \xf0\x9f\x98\x80"),
                            QString(300, QChar('x')), QString::fromUtf8("with\0nul", 8)};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        reg.WriteScrambled("Pass", text);
        const QString raw = reg.ReadString("Pass");
        // The stored text is two characters longer, because the key is put in front of the
        // scrambled characters.
        EXPECT_EQ(raw.size(), text.size() + 2);
        // Of the texts above, only the 300 characters reach this length. The one with the emoji
        // has 13 units.
        if (text.size() >= 16) { // a short text may keep its characters under some keys
            EXPECT_NE(raw.mid(2), text) << "never stored as typed";
        }
        EXPECT_EQ(reg.ReadScrambled("Pass"), text);
    }
    // An empty text is stored as an empty string, without the two key characters. The value does
    // exist, so the default "missing" is not returned.
    reg.WriteScrambled("Pass", QString());
    EXPECT_EQ(reg.ReadString("Pass", "missing"), QString());
}

TEST_F(RegistryAccess, ScrambleWithZeroCharactersSurvivesTheStore)
{
    // Key 0x4100: low byte 0, high byte 'A', so "A" scrambles to a zero character as well.
    const QString stored = TQVNRegistry::Scramble("ABC", 0x4100);
    // Index 0 holds the low byte of the key, index 1 the high byte 0x41, and index 2 the first
    // scrambled character. "A" is 0x41 too, so the two cancel out to zero. A store that stopped at
    // a zero would lose the whole text.
    ASSERT_EQ(stored[0], QChar(0));
    ASSERT_EQ(stored[2], QChar(0));
    TQVNRegistry reg(Product);
    reg.WriteString("Pass", stored);
    EXPECT_EQ(reg.ReadScrambled("Pass"), "ABC");
    // Tries both ends of the 16-bit range, the smallest key above zero and the key with just the
    // top bit set.
    for (quint16 key : {quint16(0), quint16(1), quint16(0xFFFF), quint16(0x8000)})
        EXPECT_EQ(TQVNRegistry::Unscramble(TQVNRegistry::Scramble("same text", key)), "same text") << key;
}

TEST_F(RegistryAccess, ShortOrMissingScrambledValues)
{
    TQVNRegistry reg(Product);
    EXPECT_EQ(reg.ReadScrambled("Pass", "default"), "default");
    // An empty stored value is treated like a missing one and gives the default.
    reg.WriteString("Pass", QString());
    EXPECT_EQ(reg.ReadScrambled("Pass", "default"), "default");
    // One character is too short to hold the key, and two hold a key with no text after it. Both
    // give an empty text, not the default, because something is stored.
    for (const QString& shortText : {QString("x"), QString("xy")}) {
        reg.WriteString("Pass", shortText);
        EXPECT_EQ(reg.ReadScrambled("Pass", "default"), QString()) << shortText.toStdString();
    }
}

// ------------------------------------------------------------ TRegOptions flags

namespace {

// The optionals are the numbers put into the registry, where an unset one leaves the value out.
// The members after them are what ReadFlags should make of those numbers.
struct FlagsRow {
    const char* what;
    std::optional<int> useReadOnly, unchanged, compare, replace, undoRep, setTime;
    bool readOnly;
    uint8_t unchangedOpt, compareOpt, replaceOpt;
    bool deleteLocal;
    uint8_t fileTime;
};

} // namespace

using OptionFlags = SettingsTest;

TEST_F(OptionFlags, ReadFlagsMapsStoredAutomationValues)
{
    // The stored numbers are codes that ReadFlags turns into small option numbers. UnchangedFiles,
    // for example, maps 0x1000000, 0x2000000 and 0x3000000 to 0, 1 and 2. An unknown code gives
    // the same result as a missing value: 2 for unchanged and compare, 0 for replace and file
    // time. ReadOnly is off only for the code 1, and DeleteLocal is on only for 0x80000.
    const FlagsRow rows[] = {
        {"nothing stored", {}, {}, {}, {}, {}, {}, true, 2, 2, 0, false, 0},
        {"first choices", 1, 0x1000000, 512, 128, 0x80000, 8, false, 0, 0, 1, true, 1},
        {"second choices", 2, 0x2000000, 1024, 192, 0xC0000, 12, true, 1, 1, 2, false, 2},
        {"last choices", 2, 0x3000000, 1536, 256, 0xC0000, 4, true, 2, 2, 3, false, 0},
        {"ask values", 2, 0x1000000, 512, 64, 0, 4, true, 0, 0, 0, false, 0},
        {"unknown values", 7, 5, 3, 999, 0x40000, 99, true, 2, 2, 0, false, 0},
    };
    const QString key = sub("Options");
    for (const FlagsRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the codes of the previous row, so that an unset optional really means a missing
        // value.
        store().deleteKey(win::RootKey::CurrentUser, key.toStdString());
        const std::pair<const char*, std::optional<int>> values[] = {
            {"UseReadOnly", row.useReadOnly}, {"UnchangedFiles", row.unchanged}, {"CompareFiles", row.compare},
            {"ReplaceFiles", row.replace},   {"UndoRepFiles", row.undoRep},     {"SetTimeFiles", row.setTime}};
        for (const auto& [name, value] : values)
            if (value)
                putInt(key, name, *value);
        // Both flags start with the opposite of what is expected below. This shows that ReadFlags
        // sets them itself, although no stored value stands behind them.
        TQVNFlags flags;
        flags.KeepCheckedOut = true;
        flags.GetLocalCopy = false;
        TRegOptions().ReadFlags(flags);
        EXPECT_EQ(flags.ReadOnly, row.readOnly);
        EXPECT_EQ(flags.UnchangedFiles, row.unchangedOpt);
        EXPECT_EQ(flags.CompareFiles, row.compareOpt);
        EXPECT_EQ(flags.ReplaceWriteable, row.replaceOpt);
        EXPECT_EQ(flags.DeleteLocal, row.deleteLocal);
        EXPECT_EQ(flags.FileTime, row.fileTime);
        // No row stores the checkout or the pinned setting, so these two show their defaults.
        EXPECT_TRUE(flags.Exclusive);
        EXPECT_FALSE(flags.CheckPinned);
        EXPECT_FALSE(flags.KeepCheckedOut);
        EXPECT_TRUE(flags.GetLocalCopy);
    }
}

TEST_F(OptionFlags, WriteFlagsStoresAutomationValuesThatReadBack)
{
    const QString key = sub("Options");
    // The remainders shift the options against each other while four rounds still reach every
    // valid choice. CompareFiles, for example, takes 1, 2, 0 and 1 while ReplaceWriteable runs
    // from 0 to 3.
    for (uint8_t choice = 0; choice < 4; ++choice) {
        SCOPED_TRACE(int(choice));
        TQVNFlags written;
        written.ReadOnly = choice % 2;
        written.UnchangedFiles = choice % 3;
        written.CompareFiles = (choice + 1) % 3;
        written.ReplaceWriteable = choice;
        written.DeleteLocal = choice % 2 == 0;
        written.FileTime = (choice + 2) % 3;
        written.Exclusive = choice % 2;
        written.CheckPinned = choice % 2 == 0;
        written.KeepCheckedOut = true;
        written.GetLocalCopy = false;
        TRegOptions().WriteFlags(written);

        EXPECT_EQ(stored(key, "UseReadOnly")->number, written.ReadOnly ? 2u : 1u);
        EXPECT_EQ(stored(key, "UndoRepFiles")->number, written.DeleteLocal ? 0x80000u : 0xC0000u);
        // The codes are multiples of 64, so the choices 0 to 3 are stored as 64, 128, 192 and 256,
        // the numbers the reading test maps back.
        EXPECT_EQ(stored(key, "ReplaceFiles")->number, std::uint32_t(64 * (choice + 1)));
        EXPECT_EQ(stored(key, "CheckPinned")->number, written.CheckPinned ? 1u : 0u);
        // KeepCheckedOut applies to a single operation and is not written as a setting.
        EXPECT_FALSE(stored(key, "KeepCheckedOut"));

        TQVNFlags read;
        TRegOptions().ReadFlags(read);
        TQVNFlagsRecord expected, actual;
        // Reading resets these two flags to fixed values, so the expected side has to be brought
        // to the same values before the records are compared.
        written.KeepCheckedOut = false;
        written.GetLocalCopy = true;
        // Both sets of flags are turned into records, so one comparison covers everything a record
        // holds.
        written.SaveTo(expected);
        read.SaveTo(actual);
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(OptionFlags, OptionsOutOfRangeAreWrittenAsTheirFallback)
{
    TQVNFlags flags;
    // 9 lies outside each of the four option ranges. Unchanged and compare are written as choice
    // 2, replace and file time as choice 0, the same fallbacks that ReadFlags uses for unknown
    // codes.
    flags.UnchangedFiles = 9;
    flags.CompareFiles = 9;
    flags.ReplaceWriteable = 9;
    flags.FileTime = 9;
    TRegOptions().WriteFlags(flags);
    const QString key = sub("Options");
    EXPECT_EQ(stored(key, "UnchangedFiles")->number, 0x3000000u);
    EXPECT_EQ(stored(key, "CompareFiles")->number, 1536u);
    EXPECT_EQ(stored(key, "ReplaceFiles")->number, 64u);
    EXPECT_EQ(stored(key, "SetTimeFiles")->number, 4u);
}

// ------------------------------------------------------------------ update check

using UpdateCheck = SettingsTest;

TEST_F(UpdateCheck, DayNumbersCountFromTheIDEsEpoch)
{
    // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2. Earlier dates count
    // below zero.
    EXPECT_EQ(TRegOptions::DayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(TRegOptions::DayNumber(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(TRegOptions::DayNumber(QDate(2000, 1, 1)), 36526);
    EXPECT_EQ(TRegOptions::DayNumber(QDate(1899, 12, 29)), -1);
    EXPECT_EQ(TRegOptions::TodayDayNumber(), TRegOptions::DayNumber(QDate::currentDate()));
}

TEST_F(UpdateCheck, DueWhenCheckEveryDaysHavePassed)
{
    struct Row {
        // The check is due once today minus the last check reaches the interval: 45007 - 45000 = 7
        // is enough for 7 days, 45006 is a day short. An interval of zero or less turns the check
        // off, however long ago the last one was. A last check in the future gives a negative
        // difference, here -10, and so is not due. With nothing stored, the defaults 7 and 0
        // apply.
        std::optional<int> checkEvery, lastCheck;
        int today;
        bool due;
    } rows[] = {
        {{}, {}, 45000, true},     // a week, never checked
        {7, 45000, 45007, true},   {7, 45000, 45006, false}, {1, 45000, 45001, true},
        {1, 45000, 45000, false},  {0, 0, 45000, false},     {-3, 0, 45000, false},
        {30, 45010, 45000, false}, // a last check in the future
    };
    const QString key = sub("Options");
    for (const Row& row : rows) {
        store().deleteKey(win::RootKey::CurrentUser, key.toStdString());
        if (row.checkEvery)
            putInt(key, "CheckEvery", *row.checkEvery);
        if (row.lastCheck)
            putInt(key, "LastCheck", *row.lastCheck);
        // In the failure message -99 marks a value that was not stored; no row uses that number.
        EXPECT_EQ(TRegOptions().UpdateCheckDue(row.today), row.due)
            << row.checkEvery.value_or(-99) << " " << row.lastCheck.value_or(-99) << " " << row.today;
    }
}

// -------------------------------------------------------------------- TRegIDE

using IDESettings = SettingsTest;

TEST_F(IDESettings, EditorFontComesFromTheIDEsOwnKey)
{
    QVNConsts(); // the constants keep the host-less profile of this test program
    EXPECT_EQ(TRegIDE().GetEditorFont(), "Courier New") << "no IDE";
    EXPECT_EQ(TRegIDE().GetFontSize(), 10);
    // The IDE counts as installed while this object lives. Its registry key is the base under
    // which the editor options are looked up.
    const fake::IdeInstalled ide(std::make_shared<fake::Host>("Software\\Borland\\Delphi\\5.0", "Delphi"));
    // An IDE without stored editor options gives the same font and size as no IDE at all.
    EXPECT_EQ(TRegIDE().GetEditorFont(), "Courier New");
    EXPECT_EQ(TRegIDE().GetFontSize(), 10);
    const QString options = "Software\\Borland\\Delphi\\5.0\\Editor\\Options";
    putString(options, "Editor Font", "DejaVu Sans Mono");
    putInt(options, "Font Size", 12);
    EXPECT_EQ(TRegIDE().GetEditorFont(), "DejaVu Sans Mono");
    EXPECT_EQ(TRegIDE().GetFontSize(), 12);
}

// ------------------------------------------------------- TRegQVN user details

using UserDetails = SettingsTest;

TEST_F(UserDetails, NameAndEmailFallBackToTheDefaultMailAccount)
{
    const QString manager = "Software\\Microsoft\\Internet Account Manager";
    EXPECT_EQ(TRegQVN().GetUserName(), QString());
    EXPECT_EQ(TRegQVN().GetUserEmail(), QString());
    // The parent key is checked too, because opening a path for writing could create the levels
    // above it.
    for (const char* key : {"Software\\Microsoft\\Internet Account Manager", "Software\\Microsoft"})
        EXPECT_FALSE(win::Registry::instance().keyExists(win::RootKey::CurrentUser, key))
            << "reading creates no key of another program: " << key;
    // The value names a subkey of Accounts, and the display name and the address are read from
    // there.
    putString(manager, "Default Mail Account", "00000002");
    putString(manager + "\\Accounts\\00000002", "SMTP Display Name", "Ada Lovelace");
    putString(manager + "\\Accounts\\00000002", "SMTP Email Address", "ada@example.org");
    EXPECT_EQ(TRegQVN().GetUserName(), "Ada Lovelace");
    EXPECT_EQ(TRegQVN().GetUserEmail(), "ada@example.org");

    // Name and address fall back separately. Once a user name is stored it wins, while the address
    // still comes from the mail account.
    TRegQVN().SetUserName("Grace");
    EXPECT_EQ(stored(Product, "UserName"), win::RegValue::fromString("Grace"));
    EXPECT_EQ(TRegQVN().GetUserName(), "Grace");
    EXPECT_EQ(TRegQVN().GetUserEmail(), "ada@example.org");

    // The default account now points to a subkey that does not exist. The address is empty then,
    // and looking for it must not create the subkey.
    putString(manager, "Default Mail Account", "missing account");
    EXPECT_EQ(TRegQVN().GetUserEmail(), QString());
    EXPECT_FALSE(win::Registry::instance().keyExists(win::RootKey::CurrentUser,
                                                     (manager + "\\Accounts\\missing account").toStdString()));
}

// ----------------------------------------------------------------- TRegUser

using UserLogOn = SettingsTest;

TEST_F(UserLogOn, UserNamePerDatabaseFallsBackToTheLoginName)
{
    const QString ini = "/srv/vss/Main/SrcSafe.ini";
    TRegUser user;
    // Nothing is stored for this database yet, so the login name of the system is used.
    EXPECT_EQ(user.GetUserName(ini), win::userName());
    user.SetUserName(ini, "Admin");
    // The value name is the full path of the ini file plus "-Name", which gives each database its
    // own user. The other path below still gets the login name.
    EXPECT_EQ(stored(sub("User"), ini + "-Name"), win::RegValue::fromString("Admin"));
    EXPECT_EQ(TRegUser().GetUserName(ini), "Admin");
    EXPECT_EQ(TRegUser().GetUserName("/srv/vss/Other/SrcSafe.ini"), win::userName());
}

// Clearing the session bus address and the display leaves no desktop credential store to reach.
// The password is then dropped: saving reports no error, and reading returns an empty text.
TEST_F(UserLogOn, WithoutACredentialStoreThePasswordIsNotSavedAnywhere)
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    const QString ini = "/srv/vss/Main/SrcSafe.ini";
    // A scrambled password is already in the registry before the object is used. It must not be
    // returned later, and its value has to be gone when the names are listed.
    putString(sub("User"), ini + "-Pass", TQVNRegistry::Scramble("older build", 0x1234));
    TRegUser user;
    user.SetUserName(ini, "Admin");
    EXPECT_NO_THROW(user.SetPassword(ini, "secret"));
    EXPECT_EQ(TRegUser().GetPassword(ini), QString());
    EXPECT_EQ(TRegUser().GetUserName(ini), "Admin");
    EXPECT_EQ(TRegUser().Registry().GetValueNames(), QStringList{ini + "-Name"})
        << "no password value, scrambled or not, stays in the registry";
}

// ------------------------------------------------------------ TQVNRegFactory

namespace {

// Counts the calls and passes them on to the base class, so the caller still gets a working
// object.
class RecordingFactory : public TQVNRegFactory {
public:
    std::unique_ptr<TRegTips> CreateRegTips() override
    {
        ++tipsCreated;
        return TQVNRegFactory::CreateRegTips();
    }
    int tipsCreated = 0;
};

} // namespace

using RegFactory = SettingsTest;

TEST_F(RegFactory, ATestCanReplaceTheFactory)
{
    // The factory is a global pointer, and the recording one lives on the stack. The pointer has
    // to be set back before this test returns, or later code would use a destroyed object.
    TQVNRegFactory* original = QVNRegFactory;
    RecordingFactory recording;
    QVNRegFactory = &recording;
    EXPECT_TRUE(QVNRegFactory->CreateRegTips()->GetShowTip("JoinList"));
    QVNRegFactory = original;
    EXPECT_EQ(recording.tipsCreated, 1);

    // The name is appended to the product key. CreateRegQVN below takes no name and works on the
    // product key itself.
    auto bare = QVNRegFactory->CreateRegistry("Custom");
    EXPECT_EQ(bare->KeyPath(), Product + "\\Custom");
    EXPECT_EQ(QVNRegFactory->CreateRegOptions()->Registry().KeyPath(), Product + "\\Options");
    EXPECT_EQ(QVNRegFactory->CreateRegQVN()->Registry().KeyPath(), Product);
}

// ------------------------------------------------ TRegAssoc, TRegWriteableFiles

using ListSettings = SettingsTest;

TEST_F(ListSettings, AssociationsAreSavedByRewritingTheWholeKey)
{
    const QString key = sub("Assoc");
    putString(key, ".pas", "*.dfm");
    putString(key, ".cpp", "*.h,*.dfm");
    putInt(key, ".bad", 3); // not a list of masks
    TRegAssoc assoc;
    // The extensions come back sorted, and the one whose value is a number is left out.
    EXPECT_EQ(assoc.GetExtensions(), (QStringList{".cpp", ".pas"}));
    EXPECT_EQ(assoc.GetAssoc(".PAS"), "*.dfm");
    EXPECT_EQ(assoc.GetAssoc(".res"), QString());

    // The spelling differs from the stored ".pas", but the existing entry is changed instead of a
    // second one being added, and its old spelling stays.
    assoc.SetAssoc(".Pas", "*.dfm,*.res");
    // An empty list of masks removes the extension, so it is missing after saving.
    assoc.SetAssoc(".cpp", QString());
    assoc.SetAssoc(".dpr", "*.res");
    assoc.Save();
    EXPECT_EQ(TRegAssoc().GetExtensions(), (QStringList{".dpr", ".pas"}));
    EXPECT_EQ(TRegAssoc().GetAssoc(".pas"), "*.dfm,*.res");
    // The number under .bad was not taken over when the settings were loaded, so rewriting the key
    // drops it.
    EXPECT_FALSE(stored(key, ".bad")) << "saving deletes the key first";
    EXPECT_FALSE(stored(key, ".cpp"));
}

TEST_F(ListSettings, WriteableMasksAreSortedAndWrittenBackWhenFreed)
{
    // The list has spaces, an empty entry and a mask that occurs twice in different case. Loading
    // trims the masks, drops the empty one, keeps the first spelling *.DSK and sorts the rest.
    putString(sub("WriteableFiles"), "WriteableFiles", " *.res,*.DSK ,,*.cfg,*.dsk");
    {
        TRegWriteableFiles files;
        EXPECT_EQ(files.GetMasks(), (QStringList{"*.cfg", "*.DSK", "*.res"}));
        // The new masks stay in the object until the end of this block, where its destructor
        // writes them.
        files.SetMasks({"*.~*", "*.ini", "proj?.dof"});
        EXPECT_EQ(stored(sub("WriteableFiles"), "WriteableFiles"), win::RegValue::fromString(" *.res,*.DSK ,,*.cfg,*.dsk"))
            << "written when the object is freed";
    }
    // The masks are written in sorted order. *.~* comes after *.ini because the tilde has a higher
    // character code than the letters.
    EXPECT_EQ(stored(sub("WriteableFiles"), "WriteableFiles"), win::RegValue::fromString("*.ini,*.~*,proj?.dof"));
    // A new object loads the list just written. Unit1.~pas fits *.~*, Settings.INI fits *.ini
    // despite its case, and proj1.dof fits proj?.dof, where the question mark stands for one
    // character.
    TRegWriteableFiles files;
    EXPECT_TRUE(files.Matches("/work/proj/Unit1.~pas"));
    EXPECT_TRUE(files.Matches("/work/proj/Settings.INI"));
    EXPECT_TRUE(files.Matches("proj1.dof"));
    EXPECT_FALSE(files.Matches("/work/proj/Unit1.pas"));
}
