/*
 * Local folders and files are turned into a SourceSafe path and the ini path of its database. Each
 * mapper asks its cache first and then the stored mappings. The directory mapper can also derive a
 * folder's path from a mapped base folder, and the file mapper builds on it by adding the file's
 * name to the folder's path. Output parameters are set only when a mapping is found. ReadSettings
 * sets the size limit of each cache, and both constructors call it.
 */
#include "QVNMappers.h"

#include "QVNVssUtils.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Paths are cleaned before their names are counted or used as keys: "/./",
// "//" and "x/.." would otherwise shift a path's names against its base
// folder's. Folder keys carry no trailing "/" except the root's.
QString folderKey(const QString& Folder) { return QDir::cleanPath(Folder); }

// A stored mapping counts only when it names both a project and a database that exists.
bool usableMapping(const QString& IniPath, const QString& Spec)
{
    // Looks at the disk, so a mapping whose ini file cannot be found is passed over but stays
    // stored.
    return !IniPath.isEmpty() && !Spec.isEmpty() && QFileInfo(IniPath).isFile();
}

bool fromCache(const TQVNObjHashTable<std::unique_ptr<TQVNSpecDetails>>& cache, const QString& key, QString& IniPath,
               QString& Spec)
{
    const auto* details = cache.Find(key);
    if (!details)
        return false;
    IniPath = (*details)->IniPath;
    Spec = (*details)->Spec;
    return true;
}

void toCache(TQVNObjHashTable<std::unique_ptr<TQVNSpecDetails>>& cache, const QString& key, const QString& IniPath,
             const QString& Spec)
{
    // The struct is filled with the spec first, the reverse of the parameter order here.
    cache.Add(key, std::make_unique<TQVNSpecDetails>(TQVNSpecDetails{Spec, IniPath}));
}

// The names of Path below Folder, joined by "/"; Path must lie inside Folder.
QString relativeNames(const QString& Path, const QString& Folder)
{
    // For C:/work/sub/x below C:/work the folder has two names, so the first two of the path are
    // dropped and "sub/x" is left. Equal paths give an empty string.
    const QStringList folder = Folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList path = Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return path.mid(folder.size()).join(QLatin1Char('/'));
}

} // namespace

QString QVNJoinSpec(const QString& Spec, const QString& Name)
{
    // With no name the path stays as it is and gets no trailing slash. Otherwise exactly one slash
    // is put between: "$/" and "App" give "$/App".
    if (Name.isEmpty())
        return Spec;
    return Spec.endsWith(QLatin1Char('/')) ? Spec + Name : Spec + QLatin1Char('/') + Name;
}

QString ParentProject(const QString& Spec)
{
    // The root has no parent, and neither has a text without a slash; both give an empty string.
    // "$/App/Lib" gives "$/App".
    if (Spec == QLatin1String("$/"))
        return QString();
    const auto slash = Spec.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : Spec.left(slash);
}

QString ProjectName(const QString& Spec)
{
    return Spec.mid(Spec.lastIndexOf(QLatin1Char('/')) + 1);
}

// ---------------------------------------------------------------- TQVNDirectoryMapper

TQVNDirectoryMapper::TQVNDirectoryMapper()
    : FCache(BucketCount)
{
    ReadSettings();
}

TQVNDirectoryMapper::~TQVNDirectoryMapper() = default;

void TQVNDirectoryMapper::ReadSettings()
{
    FCache.MaxCount = QVNRegFactory->CreateRegPerformance()->GetDirMapCacheSize();
}

void TQVNDirectoryMapper::Remember(const QString& Path, const QString& IniPath, const QString& Spec)
{
    toCache(FCache, folderKey(Path), IniPath, Spec);
}

void TQVNDirectoryMapper::Forget(const QString& Path) { FCache.Remove(folderKey(Path)); }

// Failures are not cached, so a mapping stored later is found by the next call.
bool TQVNDirectoryMapper::Lookup(const QString& Path, QString& IniPath, QString& Spec)
{
    const QString key = folderKey(Path);
    if (key.isEmpty())
        return false;
    if (fromCache(FCache, key, IniPath, Spec))
        return true;
    const auto mapping = QVNRegFactory->CreateRegDirMapping(key);
    if (!mapping->HasMapping())
        return false;
    const QString iniPath = mapping->GetDatabase();
    const QString spec = mapping->GetProject();
    if (!usableMapping(iniPath, spec))
        return false;
    Remember(key, iniPath, spec);
    IniPath = iniPath;
    Spec = spec;
    return true;
}

// A mapping of the folder's own wins over one derived from BaseFolder. A derived one is remembered
// in the cache but not stored.
bool TQVNDirectoryMapper::MapPath(const QString& Path, const QString& BaseFolder, QString& Spec, QString& IniPath)
{
    if (Lookup(Path, IniPath, Spec))
        return true;
    QString baseIni, baseSpec;
    if (!Lookup(BaseFolder, baseIni, baseSpec))
        return false;
    const QString path = folderKey(Path);
    // A path that leaves the base folder (through "..", or elsewhere) has no derived mapping.
    if (!IsInFolder(path, folderKey(BaseFolder)))
        return false;
    // With C:/work mapped to "$/App", the path C:/work/sub/x gives "$/App/sub/x".
    const QString spec = NormalizeDots(QVNJoinSpec(baseSpec, relativeNames(path, folderKey(BaseFolder))));
    // Compares whole names, so "a..b" passes while a ".." that could not be resolved is refused.
    if (spec.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return false;
    Remember(path, baseIni, spec);
    Spec = spec;
    IniPath = baseIni;
    return true;
}

bool TQVNDirectoryMapper::MapFolder(const QString& Folder, QString& IniPath, QString& Spec)
{
    const QString folder = folderKey(Folder);
    // The base is the folder that QVNFolderOf gives for this one. MapPath takes the spec before
    // the ini path, the reverse of this method.
    return MapPath(folder, QVNFolderOf(folder), Spec, IniPath);
}

// Cache and stored mapping get the same cleaned key, so Lookup finds the folder whether or not the
// cache still has it.
void TQVNDirectoryMapper::SetMapping(const QString& Folder, const QString& IniPath, const QString& Spec)
{
    Forget(Folder);
    Remember(Folder, IniPath, Spec);
    const auto mapping = QVNRegFactory->CreateRegDirMapping(folderKey(Folder));
    mapping->SetDatabase(IniPath);
    mapping->SetProject(Spec);
}

// ---------------------------------------------------------------- TQVNFileMapper

TQVNFileMapper::TQVNFileMapper(TQVNDirectoryMapper& DirMapper)
    : FDirMapper(DirMapper)
    , FCache(BucketCount)
{
    ReadSettings();
}

TQVNFileMapper::~TQVNFileMapper() = default;

void TQVNFileMapper::ReadSettings()
{
    FCache.MaxCount = QVNRegFactory->CreateRegPerformance()->GetFileMapCacheSize();
}

void TQVNFileMapper::Remember(const QString& FileName, const QString& IniPath, const QString& Spec)
{
    toCache(FCache, QDir::cleanPath(FileName), IniPath, Spec);
}

// Tries the cache, then the file's folder, then a mapping stored for the file alone. A mapped
// folder therefore wins over the file's own stored mapping.
bool TQVNFileMapper::MapFile(const QString& FileName, QString& IniPath, QString& Spec)
{
    if (FileName.isEmpty())
        return false;
    const QString fileName = QDir::cleanPath(FileName);
    if (fromCache(FCache, fileName, IniPath, Spec))
        return true;
    QString folder, name;
    SplitFileName(fileName, folder, name);
    QString folderIni, folderSpec;
    if (!folder.isEmpty() && FDirMapper.MapFolder(folder, folderIni, folderSpec)) {
        IniPath = folderIni;
        Spec = QVNJoinSpec(folderSpec, name);
        // Not remembered here, since the directory mapper already caches the folder.
        return true;
    }
    const auto mapping = QVNRegFactory->CreateRegFileMapping(fileName);
    if (!mapping->HasMapping())
        return false;
    const QString iniPath = mapping->GetDatabase();
    const QString spec = mapping->GetSpec();
    if (!usableMapping(iniPath, spec))
        return false;
    Remember(fileName, iniPath, spec);
    IniPath = iniPath;
    Spec = spec;
    return true;
}

// Goes further than MapFile by taking the project's folder as the base. For C:/work/a/b/c.cpp in a
// project at C:/work mapped to "$/App", the folder gives "$/App/a/b" and the result is
// "$/App/a/b/c.cpp". A file outside that folder, with no mapping of its own, fails.
bool TQVNFileMapper::MapProjectFile(const QString& FileName, const QString& ProjectFileName, QString& Spec,
                                    QString& IniPath)
{
    if (MapFile(FileName, IniPath, Spec))
        return true;
    QString folder, name;
    SplitFileName(QDir::cleanPath(FileName), folder, name);
    QString folderSpec, folderIni;
    if (folder.isEmpty() || !FDirMapper.MapPath(folder, QVNFolderOf(ProjectFileName), folderSpec, folderIni))
        return false;
    Spec = QVNJoinSpec(folderSpec, name);
    IniPath = folderIni;
    return true;
}
