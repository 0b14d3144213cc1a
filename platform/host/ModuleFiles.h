#pragma once
// The files of a module on disk: the only code that knows which files a unit,
// project, group, type library or plain file has and how each is read and
// written (Windows-1252 text; forms as text or as a binary form resource).
// Failures throw IdeError with the text the user sees.
#include "IdeError.h"
#include "Modules.h"
#include "Profile.h"

#include <memory>

namespace host {

// File names as the IDE derives and compares them.
// The extension, lower case, without its dot ("pas").
QString extensionOf(const QString& fileName);
// The name with its extension replaced (given with its dot: ".dfm").
QString withExtension(const QString& fileName, const QString& extension);
// One file to the IDE: the names are equal with the ASCII letters' case
// ignored, as Windows compares them ("Unit1.PAS" is "unit1.pas", "Ärger.pas"
// is not "ärger.pas").
bool sameFile(const QString& a, const QString& b);

// A text file's contents; "Cannot open file ..." when it cannot be read.
QString readTextFile(const QString& fileName);
// Writes the text; "Cannot create file ..." when it cannot be written.
void writeTextFile(const QString& fileName, const QString& text);

// A module over the file with its editors read from disk (a unit has its
// source, its header where the profile has one, and its form).
std::shared_ptr<Module> readModule(const Profile& profile, const QString& fileName);
// Writes the module's changed files and those not on disk yet.
void writeModule(Module& module);
// Reads the module's files again into its editors; a file gone from disk
// leaves its editor as it is. With KeepUnsaved an editor holding unsaved
// changes keeps them and only takes the file's read-only attribute.
void rereadModule(Module& module, bool keepUnsaved = false);

} // namespace host
