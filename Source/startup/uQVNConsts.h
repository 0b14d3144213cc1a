#pragma once
// The add-in's fixed texts, registry locations, value names, time-outs and the
// values that differ between the Delphi and C++Builder hosts, decided once
// from what the IDE reports about itself.
#include <QString>

class TQVNConsts {
public:
    // Without a reachable IOTAServices (tools and tests without a host)
    // HostKey is empty, HostRegistryKey is ProductRegistryKey and the Delphi
    // values are chosen, as the host's default profile has them.
    TQVNConsts();

    int ReadyTimeout;
    int ProcessTimeout;
    int TempNameRange;
    QString AsciiViewerValue;
    QString ProjectFileName;
    QString ProductName;
    QString HostKey;
    QString PassSuffix;
    QString SyncOnCloseValue;
    QString MapPathValue;
    QString CurrentDatabaseValue;
    QString DisableAssocValue;
    QString ExplorerCaption;
    QString FileFilter;
    QString VSSRegistryKey;
    QString Version;
    QString ExplorerExe;
    QString APICurrentDatabaseValue;
    QString WebSite;
    QString MenuCaption;
    QString NameSuffix;
    QString MapDatabaseValue;
    QString SCCServerPathValue;
    QString HostRegistryKey;
    QString SyncOnOpenValue;
    QString SourceSafeWord;
    QString DifferenceViewerValue;
    QString UnitExtension;
    QString VSSDatabasesKey;
    QString HostTag;
    int HostVersion;
    QString ProductRegistryKey;
    int VSSVersion;

    // The SourceSafe automation version: 5 or 6, or 0 when the database
    // object can not be created (asked again on the next call).
    int GetVSSVersion();
};

// The constants singleton, created on the first call.
TQVNConsts* QVNConsts();

