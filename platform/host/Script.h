#pragma once
// Scripting the IDE: `qvn-ide --script FILE.js` runs JavaScript (QJSEngine)
// with the IDE reachable as `ide` (see README, "Scripting the IDE"). Prompts
// are answered from what the script queued with ide.answer(); a prompt
// nobody answered fails the script.
#include <QString>

#include <functional>

namespace host {

class Ide;

// Runs the script and returns the process's exit code: the script's
// ide.exit(code), 0 when it ends normally, 1 when it fails (the failure is
// written to standard error as "FILE:LINE: message").
// start runs first, with the script's prompts installed (files and add-ins given
// on the command line).
int runScript(Ide& ide, const QString& fileName, const std::function<void()>& start = {});

} // namespace host
