#include "uQVNConsts.h"

#include "SourceSafeTypeLib_TLB.h"
#include "ota/ToolsAPI.h"
#include "uQVNUtils.h"

#include <memory>
#include <stdexcept>

namespace {

struct HostIdentity {
    QString baseRegistryKey;
    QString productIdentifier;
};

HostIdentity askHost()
{
    if (auto services = Supports<IOTAServices>(BorlandIDEServices))
        return {services->GetBaseRegistryKey(), services->GetProductIdentifier()};
    return {QString(), QStringLiteral("Delphi")};
}

// Software\Borland\Delphi\5.0 -> Delphi\5.0: the last two names of the key.
QString hostKeyOf(const QString& baseRegistryKey)
{
    const int tailAt = baseRegistryKey.lastIndexOf(QLatin1Char('\\'));
    if (tailAt < 0)
        return baseRegistryKey;
    const QString head = baseRegistryKey.left(tailAt);
    return head.mid(head.lastIndexOf(QLatin1Char('\\')) + 1) + baseRegistryKey.mid(tailAt);
}

// Delphi\5.0 -> D5: the first character and the one two places before the end.
QString hostTagOf(const QString& hostKey)
{
    if (hostKey.size() < 3)
        return hostKey.left(1);
    return QString(hostKey.front()) + hostKey.at(hostKey.size() - 3);
}

} // namespace

TQVNConsts::TQVNConsts()
    : ReadyTimeout(5000)
    , ProcessTimeout(11000)
    , TempNameRange(10000)
    , AsciiViewerValue(QStringLiteral("AsciiViewer"))
    , ProjectFileName(QStringLiteral("vss.qvn"))
    , ProductName(QStringLiteral("Quorvane"))
    , PassSuffix(QStringLiteral("Pass"))
    , SyncOnCloseValue(QStringLiteral("SynOnClose"))
    , MapPathValue(QStringLiteral("SCPATH"))
    , CurrentDatabaseValue(QStringLiteral("Current Database"))
    , DisableAssocValue(QStringLiteral("DisableAssoc"))
    , ExplorerCaption(QStringLiteral("Visual SourceSafe Explorer"))
    , VSSRegistryKey(QStringLiteral("Software\\Microsoft\\SourceSafe"))
    , Version(QStringLiteral("2.0"))
    , ExplorerExe(QStringLiteral("SSEXP.EXE"))
    , APICurrentDatabaseValue(QStringLiteral("API Current Database"))
    , WebSite(QStringLiteral("https://www.brindlecote.example/quorvane"))
    , MenuCaption(QStringLiteral("S&ourceSafe"))
    , NameSuffix(QStringLiteral("Name"))
    , MapDatabaseValue(QStringLiteral("SCDB"))
    , SCCServerPathValue(QStringLiteral("SCCServerPath"))
    , SyncOnOpenValue(QStringLiteral("SyncOnOpen"))
    , SourceSafeWord(QStringLiteral("SourceSafe"))
    , DifferenceViewerValue(QStringLiteral("DifferenceViewer"))
    , HostVersion(0)
    , VSSVersion(0)
{
    VSSDatabasesKey = VSSRegistryKey + QStringLiteral("\\Databases");

    const HostIdentity host = askHost();
    HostKey = hostKeyOf(host.baseRegistryKey);
    HostTag = hostTagOf(HostKey);
    if (HostTag.size() > 1 && HostTag.at(1).isDigit())
        HostVersion = HostTag.at(1).digitValue();
    ProductRegistryKey = QStringLiteral("Software\\Brindlecote\\Quorvane\\") + Version;
    HostRegistryKey = HostKey.isEmpty() ? ProductRegistryKey : ProductRegistryKey + QLatin1Char('\\') + HostKey;

    if (QVNSameName(host.productIdentifier, QStringLiteral("Delphi"))) {
        FileFilter = QStringLiteral("Delphi Files|*.pas;*.dfm;*.dpr;*.bpg|Units|*.pas|Forms|*.dfm|All Files|*.*");
        UnitExtension = QStringLiteral(".pas");
    } else {
        FileFilter = QStringLiteral("C++Builder Files|*.CPP;*.C;*.H;*.HPP;*.DFM|C++Builder Units|*.CPP|"
                                    "C++Builder Forms|*.DFM|Any file (*.*)|*.*");
        UnitExtension = QStringLiteral(".cpp");
    }
}

int TQVNConsts::GetVSSVersion()
{
    if (VSSVersion != 0)
        return VSSVersion;
    try {
        const std::shared_ptr<IVSSDatabase> database = CoVSSDatabase::Create();
        if (database)
            VSSVersion = vssQuery<IVSSDatabase6>(database, IID_IVSSDatabase6) ? 6 : 5;
    } catch (...) {
        // A missing or broken library: 0, and the next call tries again.
        VSSVersion = 0;
    }
    return VSSVersion;
}

TQVNConsts* QVNConsts()
{
    static const std::unique_ptr<TQVNConsts> instance = std::make_unique<TQVNConsts>();
    return instance.get();
}
