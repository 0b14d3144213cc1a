// Host profile and constants: values decided from what the IDE reports.
#include "FakeIde.h"
#include "TestSupport.h"
#include "uQVNConsts.h"

#include <gtest/gtest.h>

namespace {

const QString DelphiFilter = "Delphi Files|*.pas;*.dfm;*.dpr;*.bpg|Units|*.pas|Forms|*.dfm|All Files|*.*";
const QString CBuilderFilter = "C++Builder Files|*.CPP;*.C;*.H;*.HPP;*.DFM|C++Builder Units|*.CPP|"
                               "C++Builder Forms|*.DFM|Any file (*.*)|*.*";

} // namespace

TEST(QVNConsts, HostProfilesFromTheIDE)
{
    struct Case {
        QString baseKey, product;
        QString hostKey, hostTag;
        int hostVersion;
        bool delphi;
    };
    const Case cases[] = {
        {"Software\\Borland\\Delphi\\5.0", "Delphi", "Delphi\\5.0", "D5", 5, true},
        {"Software\\Borland\\Delphi\\5.0", "delphi", "Delphi\\5.0", "D5", 5, true},
        {"Software\\Borland\\Delphi\\6.0", "DELPHI", "Delphi\\6.0", "D6", 6, true},
        {"Software\\Borland\\C++Builder\\5.0", "C++Builder", "C++Builder\\5.0", "C5", 5, false},
        {"Software\\Borland\\Delphi\\5.0", "other", "Delphi\\5.0", "D5", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseKey.toStdString() + " / " + c.product.toStdString());
        fake::IdeInstalled host(std::make_shared<fake::Host>(c.baseKey, c.product));
        TQVNConsts consts;
        EXPECT_EQ(consts.HostKey, c.hostKey);
        EXPECT_EQ(consts.HostTag, c.hostTag);
        EXPECT_EQ(consts.HostVersion, c.hostVersion);
        EXPECT_EQ(consts.ProductRegistryKey, qvntest::ProductKey);
        EXPECT_EQ(consts.HostRegistryKey, QString(qvntest::ProductKey) + "\\" + c.hostKey);
        EXPECT_EQ(consts.FileFilter, c.delphi ? DelphiFilter : CBuilderFilter);
        EXPECT_EQ(consts.UnitExtension, c.delphi ? ".pas" : ".cpp");
    }
}

TEST(QVNConsts, WithoutAHostTheProductKeyServes)
{
    ASSERT_EQ(BorlandIDEServices, nullptr);
    TQVNConsts consts;
    EXPECT_EQ(consts.HostKey, "");
    EXPECT_EQ(consts.HostTag, "");
    EXPECT_EQ(consts.HostVersion, 0);
    EXPECT_EQ(consts.HostRegistryKey, consts.ProductRegistryKey);
    EXPECT_EQ(consts.FileFilter, DelphiFilter);
}

TEST(QVNConsts, FixedValues)
{
    TQVNConsts c;
    EXPECT_EQ(c.ReadyTimeout, 5000);
    EXPECT_EQ(c.ProcessTimeout, 11000);
    EXPECT_EQ(c.TempNameRange, 10000);
    const std::pair<QString, QString> texts[] = {
        {c.AsciiViewerValue, "AsciiViewer"},
        {c.ProjectFileName, "vss.qvn"},
        {c.ProductName, "Quorvane"},
        {c.PassSuffix, "Pass"},
        {c.SyncOnCloseValue, "SynOnClose"},
        {c.MapPathValue, "SCPATH"},
        {c.CurrentDatabaseValue, "Current Database"},
        {c.DisableAssocValue, "DisableAssoc"},
        {c.ExplorerCaption, "Visual SourceSafe Explorer"},
        {c.VSSRegistryKey, "Software\\Microsoft\\SourceSafe"},
        {c.Version, "2.0"},
        {c.ExplorerExe, "SSEXP.EXE"},
        {c.APICurrentDatabaseValue, "API Current Database"},
        {c.WebSite, "https://www.brindlecote.example/quorvane"},
        {c.MenuCaption, "S&ourceSafe"},
        {c.NameSuffix, "Name"},
        {c.MapDatabaseValue, "SCDB"},
        {c.SCCServerPathValue, "SCCServerPath"},
        {c.SyncOnOpenValue, "SyncOnOpen"},
        {c.SourceSafeWord, "SourceSafe"},
        {c.DifferenceViewerValue, "DifferenceViewer"},
        {c.VSSDatabasesKey, "Software\\Microsoft\\SourceSafe\\Databases"},
    };
    for (const auto& [actual, expected] : texts)
        EXPECT_EQ(actual, expected);
    EXPECT_EQ(c.VSSVersion, 0);
}

TEST(QVNConsts, SingletonIsCreatedOnce)
{
    TQVNConsts* first = QVNConsts();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QVNConsts(), first);
}

TEST(QVNConsts, VSSVersionWithoutALibraryIsZeroEveryTime)
{
    TQVNConsts consts;
    EXPECT_EQ(consts.GetVSSVersion(), 0);
    EXPECT_EQ(consts.VSSVersion, 0);
    EXPECT_EQ(consts.GetVSSVersion(), 0);
    // A known version is never asked again.
    consts.VSSVersion = 5;
    EXPECT_EQ(consts.GetVSSVersion(), 5);
}
