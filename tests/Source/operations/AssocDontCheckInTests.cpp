// Associated files (a form with its unit, a header with its source) and the
// masks of files never to check in, both read from the settings.
#include "AssocSettings.h"
#include "uQVNAssoc.h"
#include "uQVNDontCheckIn.h"
#include "uQVNRegistry.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <ostream>
#include <utility>

// It stays in the global namespace, beside QString, because GoogleTest finds it by
// argument-dependent lookup; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

class AssocTest : public testing::Test {
protected:
    // The settings outlive a TQVNAssoc, so each test starts from this same state whatever the one
    // before it stored.
    void SetUp() override
    {
        // The spaces around the .dpr masks are deliberate: they must be trimmed before the star is
        // replaced.
        setAssociations({{".pas", "*.dfm"}, {".cpp", "*.h,*.dfm"}, {".dpr", " *.res , *.cfg "}});
        TRegQVN().SetDisableAssoc(false);
        TRegOptions().SetDontCheckIn(QString());
    }

    static QStringList associated(const TQVNAssoc& assoc, const char* fileName)
    {
        QStringList list;
        assoc.AssociatedFiles(QString::fromUtf8(fileName), list);
        return list;
    }
};

} // namespace

TEST_F(AssocTest, EachPatternOfTheExtensionInOrder)
{
    const TQVNAssoc assoc;
    // The extension matches in any case while the base name keeps its own, so MAIN.PAS gives
    // MAIN.dfm. It starts at the last dot of the file name: Main.Form.pas gives Main.Form.dfm, and
    // the dot in /App.pas/Makefile belongs to a folder, so nothing is associated.
    const struct {
        const char* file;
        QStringList expected;
    } cases[] = {
        {"/App/Main.pas", {"/App/Main.dfm"}},
        {"/App/Unit1.cpp", {"/App/Unit1.h", "/App/Unit1.dfm"}},
        {"/App/MAIN.PAS", {"/App/MAIN.dfm"}},
        {"/App/Project1.dpr", {"/App/Project1.res", "/App/Project1.cfg"}},
        {"/Main.pas", {"/Main.dfm"}},
        {"Main.pas", {"Main.dfm"}},
        {"/App/v1.2/Main.Form.pas", {"/App/v1.2/Main.Form.dfm"}},
        {"/App/C:\\Main.pas", {"/App/C:\\Main.dfm"}},
        {"/App/Main.txt", {}},
        {"/App/Makefile", {}},
        {"/App.pas/Makefile", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(associated(assoc, c.file), c.expected) << c.file;

    QStringList list{"kept"};
    assoc.AssociatedFiles("/App/Main.pas", list);
    EXPECT_EQ(list, (QStringList{"kept", "/App/Main.dfm"})) << "appends to what the list holds";
}

TEST_F(AssocTest, ApplyPatternReplacesEveryStarByTheBaseName)
{
    const TQVNAssoc assoc;
    EXPECT_EQ(assoc.ApplyPattern("/App/Form1.pas", "*.dfm"), "/App/Form1.dfm");
    // Both stars become Form1, the one after the dot too; the source's own extension is not
    // carried over.
    EXPECT_EQ(assoc.ApplyPattern("/App/Form1.pas", "*_old.*"), "/App/Form1_old.Form1");
    EXPECT_EQ(assoc.ApplyPattern("/App/Form1.pas", "readme.txt"), "/App/readme.txt");
}

TEST_F(AssocTest, TheTableIsReadOnceAndTheSwitchEveryTime)
{
    // Built before the table changes, so it must go on answering from the .dfm table.
    const TQVNAssoc assoc;
    EXPECT_TRUE(assoc.Enabled());
    setAssociations({{".pas", "*.xfm"}});
    TRegQVN().SetDisableAssoc(true);
    EXPECT_FALSE(assoc.Enabled());
    // AssociatedFiles still answers while the switch is off, so a caller has to ask Enabled
    // itself.
    EXPECT_EQ(associated(assoc, "/App/Main.pas"), QStringList{"/App/Main.dfm"});
    EXPECT_EQ(associated(TQVNAssoc(), "/App/Main.pas"), QStringList{"/App/Main.xfm"});
}

TEST_F(AssocTest, DontCheckInMatchesTheFullPathAgainstEveryMask)
{
    EXPECT_TRUE(TQVNDontCheckIn().IsAllowed("/App/Project1.dsk")) << "no masks: everything allowed";

    TRegOptions().SetDontCheckIn("*.dsk, *.~*,/App/Unit?.pas,*.[oa]");
    const TQVNDontCheckIn dontCheckIn;
    EXPECT_EQ(dontCheckIn.Masks(), (QStringList{"*.dsk", "*.~*", "/App/Unit?.pas", "*.[oa]"}));
    // One matching mask is enough to refuse a file, in any case: /App/lib.A falls to *.[oa]. The
    // question mark takes exactly one character, so Unit12.pas passes, and /Other/Unit1.pas passes
    // because that mask names its folder.
    const struct {
        const char* file;
        bool allowed;
    } cases[] = {
        {"/App/Project1.dsk", false}, {"/APP/PROJECT1.DSK", false}, {"/App/Project1.dpr", true},
        {"/App/Main.~pas", false},    {"/App/Unit1.pas", false},    {"/App/Unit12.pas", true},
        {"/Other/Unit1.pas", true},   {"/App/lib.A", false},        {"/App/lib.c", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dontCheckIn.IsAllowed(QString::fromUtf8(c.file)), c.allowed) << c.file;
}
