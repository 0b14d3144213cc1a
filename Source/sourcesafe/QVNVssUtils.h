#pragma once
// SourceSafe paths ("$/Proj/Src/Unit1.pas", "/" between names), projects
// looked up and created along a path, and running SourceSafe's command line.
#include "QVNTypes.h"

#include <QString>
#include <memory>

class QFontMetrics;

QString IncludeSlash(const QString& Path);
QString SlashesFromBackslashes(const QString& Path);
// Resolves "name/.." pairs: $/a/b/../c -> $/a/c; stops at a ".." with no name before it.
QString NormalizeDots(const QString& Path);
// Up to and including the last "/".
QString ParentWithSlash(const QString& Path);
// After the last "/".
QString LastName(const QString& Path);
// Parent without the last "/", Name after it.
void SplitSpec(const QString& Path, QString& Parent, QString& Name);
// Up to the last "/", excluded.
QString ParentOf(const QString& Path);
QString RemoveTrailingSlash(const QString& Path);
// To relative to the project of From: $/a/b/x.pas to $/a/c/y.pas gives ../c/y.pas.
QString RelativeSpec(const QString& From, const QString& To);
// For display within Width pixels: leading project names give way to ".../";
// the last name is always kept.
QString ShortenSpec(const QString& Path, const QFontMetrics& Canvas, int Width);

// Item's SourceSafe item; "<Path> is not in SourceSafe" when it has none.
std::shared_ptr<IVSSItem> RequireVSSItem(const std::shared_ptr<IQVNItem>& Item, const QString& Path);
// The project at Spec, or null when there is none (or it is a file).
std::shared_ptr<IVSSItem> GetProject(const std::shared_ptr<IVSSDatabase>& Database, const QString& Spec);
// The project at Spec, creating every missing project on the way.
std::shared_ptr<IVSSItem> ForceProject(const std::shared_ptr<IVSSDatabase>& Database, const QString& Spec);

// Whether a check-in of VSSItem, made when its version was VersionBefore,
// happened: a new version, or the file no longer checked out here. A merge
// that conflicted leaves it checked out with no new version.
bool QVNCheckedIn(IVSSItem& VSSItem, int VersionBefore);

// Runs SourceSafe's command line hidden, waiting and terminating it on
// time-out, with SSUSER, SSPWD and SSDIR of the session in the child's
// environment only. Exit code 50 (the time-out, a password prompt) and 100
// raise EVCSCmdLineException; so does any failure to run it (exit code -1).
void RunSourceSafe(const std::shared_ptr<IQVNDatabase>& Database, const QString& SSExe, const QString& Parameters);
