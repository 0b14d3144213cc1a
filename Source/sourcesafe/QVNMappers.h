#pragma once
// Which database and SourceSafe path a local folder or file corresponds to.
// A folder is bound by its own "vss.qvn", or maps through its direct parent;
// a file maps through its folder, or by its own entry in the folder's
// "vss.qvn". Answers are kept in bounded caches.
#include "QVNContnrs.h"

#include <QString>
#include <memory>

struct TQVNSpecDetails {
    QString Spec;
    QString IniPath;
};

class TQVNDirectoryMapper {
public:
    static constexpr int BucketCount = 200;

    TQVNDirectoryMapper();
    virtual ~TQVNDirectoryMapper();

    // The cache limit from "DirMapCacheSize".
    void ReadSettings();
    void Remember(const QString& Path, const QString& IniPath, const QString& Spec);
    void Forget(const QString& Path);
    // The cache, else the folder's own "vss.qvn" (the result is then cached).
    // A mapping naming a database whose SrcSafe.ini does not exist is none.
    bool Lookup(const QString& Path, QString& IniPath, QString& Spec);
    // Path's own mapping, else one derived from BaseFolder's own mapping when
    // Path lies inside BaseFolder (the derived result is cached, never written).
    bool MapPath(const QString& Path, const QString& BaseFolder, QString& Spec, QString& IniPath);
    // MapPath with the folder's parent as the base.
    bool MapFolder(const QString& Folder, QString& IniPath, QString& Spec);
    // Binds the folder: cached at once and written to its "vss.qvn".
    void SetMapping(const QString& Folder, const QString& IniPath, const QString& Spec);

    int CacheLimit() const { return FCache.MaxCount; }
    int CacheCount() const { return FCache.Count(); }

private:
    TQVNObjHashTable<std::unique_ptr<TQVNSpecDetails>> FCache;
};

class TQVNFileMapper {
public:
    static constexpr int BucketCount = 100;

    explicit TQVNFileMapper(TQVNDirectoryMapper& DirMapper);
    virtual ~TQVNFileMapper();

    // The cache limit from "FileMapCacheSize".
    void ReadSettings();
    void Remember(const QString& FileName, const QString& IniPath, const QString& Spec);
    // The cache, else through the file's folder, else the file's own entry in
    // its folder's "vss.qvn".
    bool MapFile(const QString& FileName, QString& IniPath, QString& Spec);
    // MapFile, else through the project file's folder, at any depth below it.
    bool MapProjectFile(const QString& FileName, const QString& ProjectFileName, QString& Spec, QString& IniPath);

    int CacheLimit() const { return FCache.MaxCount; }
    int CacheCount() const { return FCache.Count(); }

private:
    TQVNDirectoryMapper& FDirMapper;
    TQVNObjHashTable<std::unique_ptr<TQVNSpecDetails>> FCache;
};

// Spec + "/" + Name, without doubling the "/" of the root "$/".
QString QVNJoinSpec(const QString& Spec, const QString& Name);
// Spec up to its last "/" (excluded); empty for "$/".
QString ParentProject(const QString& Spec);
// The text after the last "/".
QString ProjectName(const QString& Spec);
