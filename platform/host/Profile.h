#pragma once
// The host profiles: which IDE qvn-ide plays.
#include <QString>

namespace host {

struct Profile {
    QString name;            // "delphi" or "cbuilder"
    QString baseRegistryKey; // Software\Borland\Delphi\5.0
    QString productIdentifier;
    QString title;           // the main window's caption
    QString unitExtension;   // ".pas" or ".cpp"
    bool delphi = true;
    QString lineBreak = QStringLiteral("\r\n"); // of new files

    // Unknown names give no profile (name empty).
    static Profile named(const QString& name);
};

} // namespace host
