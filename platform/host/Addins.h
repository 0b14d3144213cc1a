#pragma once
// Loading add-ins: shared libraries entered through their wizard entry
// point. Listed in the registry under "<base key>\Experts" (value name: any;
// data: the library's path) and given on the command line. A library is
// never unloaded: what it handed the IDE may still be referenced.
#include <QString>
#include <QStringList>

namespace host {

class Ide;

// The libraries listed in the host's registry key.
QStringList registeredAddins(const Ide& ide);
// Loads and enters one add-in; a failure is shown in a message (false) and the IDE goes on.
bool loadAddin(Ide& ide, const QString& path);

} // namespace host
