// Local folders and files mapped to SourceSafe paths: the one-level rule of
// folders, MapProjectFile's deeper rule, mappings of single files, databases
// that do not exist, bindings replacing derived mappings, cache limits.
#include "QVNMappers.h"

#include "TestSupport.h"
#include "uQVNRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// mkpath also creates missing parents and accepts a folder that already exists. The path is
// returned so that a call can sit inside a longer path expression.
QString makeFolder(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

// Each test works in a folder named after itself: "vss" holds the database ini, and "work/proj" is
// bound to "$/Proj". The mappers are new for each test, so a test starts with nothing cached.
class Mappers : public testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(
            qvntest::makeDir(std::string("mappers-") + testing::UnitTest::GetInstance()->current_test_info()->name())
                .string());
        ini = makeFolder(root + "/vss") + "/SrcSafe.ini";
        QFile file(ini);
        // Opening for writing creates an empty ini. Its existence is what counts: a binding whose
        // ini is absent does not map.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        bound = makeFolder(root + "/work/proj");
        bind(bound, ini, "$/Proj");
        dirs = std::make_unique<TQVNDirectoryMapper>();
        files = std::make_unique<TQVNFileMapper>(*dirs);
    }

    // Writes the binding directly to the folder's mapping, past the mappers, so a folder should be
    // bound before the first question about it. SetMapping is the way that also updates the cache.
    static void bind(const QString& folder, const QString& iniPath, const QString& spec)
    {
        TRegDirMapping mapping(folder);
        mapping.SetDatabase(iniPath);
        mapping.SetProject(spec);
    }

    // "spec" of a file, or "-" when it does not map (the ini path is checked too).
    QString mapFile(const QString& file)
    {
        QString iniPath, spec;
        if (!files->MapFile(file, iniPath, spec))
            return "-";
        // EXPECT, not ASSERT, because an ASSERT can only return from a void function. A wrong ini
        // is reported and the spec is still returned.
        EXPECT_EQ(iniPath, ini) << file.toStdString();
        return spec;
    }

    // MapProjectFile takes spec before iniPath, while MapFile takes them the other way round. Both
    // are QString, so the compiler cannot notice a swap.
    QString mapProjectFile(const QString& file, const QString& project)
    {
        QString iniPath, spec;
        if (!files->MapProjectFile(file, project, spec, iniPath))
            return "-";
        EXPECT_EQ(iniPath, ini) << file.toStdString();
        return spec;
    }

    // The helpers compare each mapped file's database with ini, so a file of another database has
    // to be tested through the mappers directly.
    QString root, ini, bound;
    std::unique_ptr<TQVNDirectoryMapper> dirs;
    // Built on *dirs and declared after it, so it is destroyed first and does not outlive the
    // directory mapper.
    std::unique_ptr<TQVNFileMapper> files;
};

} // namespace

TEST_F(Mappers, FoldersMapThroughTheirDirectParentOnly)
{
    EXPECT_EQ(mapFile(bound + "/a.pas"), "$/Proj/a.pas");
    // Sub is never created on disk: the mapping is derived from the folder's name and its parent's
    // binding.
    EXPECT_EQ(mapFile(bound + "/Sub/b.pas"), "$/Proj/Sub/b.pas") << "a direct subfolder derives its mapping";
    EXPECT_EQ(mapFile(bound + "/Other/Deep/c.pas"), "-") << "two levels below, nothing is derived yet";
    QString iniPath, spec;
    // This question must come after the failed one for Deep. It derives Other from the bound
    // folder and caches it, which gives Deep a mapped direct parent.
    ASSERT_TRUE(dirs->MapFolder(bound + "/Other", iniPath, spec));
    EXPECT_EQ(spec, "$/Proj/Other");
    EXPECT_EQ(mapFile(bound + "/Other/Deep/c.pas"), "$/Proj/Other/Deep/c.pas") << "now its parent is cached";
    EXPECT_EQ(mapFile(root + "/work/elsewhere/d.pas"), "-");
    EXPECT_EQ(mapFile(QString()), "-");
    EXPECT_EQ(mapFile("a.pas"), "-") << "a name without a folder";

    // Case does not matter, and a trailing "/" names the same folder.
    ASSERT_TRUE(dirs->MapFolder(bound.toUpper() + "/", iniPath, spec));
    // The spec keeps the spelling of the binding, not the upper case of the question.
    EXPECT_EQ(spec, "$/Proj");
}

TEST_F(Mappers, ProjectFilesMapFilesAnyNumberOfLevelsBelowTheProjectFolder)
{
    struct Case {
        QString file, project, spec;
    };
    const QString work = root + "/work";
    const Case cases[] = {
        {bound + "/x/y/z/u.pas", bound + "/p.dpr", "$/Proj/x/y/z/u.pas"},
        {bound + "/u.pas", work + "/elsewhere/p.dpr", "$/Proj/u.pas"}, // the file maps by itself
        {work + "/elsewhere/x/y/u.pas", bound + "/p.dpr", "-"},         // outside the project folder
        {bound + "/../elsewhere/u.pas", bound + "/p.dpr", "-"},         // leaves it through ".."
        {bound + "/x/y/u.pas", work + "/elsewhere/p.dpr", "-"},         // the project folder is not bound
    };
    // The rows share one cache. The last one maps to nothing only because the first, for "x/y/z",
    // left no entry for "x" or "x/y" from which it could be derived.
    for (const Case& c : cases)
        EXPECT_EQ(mapProjectFile(c.file, c.project), c.spec) << c.file.toStdString();

    QString spec, iniPath;
    // MapPath takes the folder first and the base second. Once ".." is resolved, this folder is a
    // sibling of the base, although its text begins with the base's path.
    EXPECT_FALSE(dirs->MapPath(bound + "/../elsewhere", bound, spec, iniPath));
    EXPECT_FALSE(dirs->MapPath(root + "/work", bound, spec, iniPath)) << "a parent is not below its child";
}

// "." and ".." in either path name the folder they resolve to; a spelling
// with them never shifts the names counted below the base folder, and what is
// cached under it is what the plain spelling gives.
TEST_F(Mappers, PathsWithDotComponentsMapLikeTheirPlainSpelling)
{
    const QString dotted = root + "/./work/proj"; // bound, spelled with "/./"
    struct Case {
        QString file, project, spec;
    };
    const Case cases[] = {
        {bound + "/a/b/u.pas", dotted + "/p.dpr", "$/Proj/a/b/u.pas"},
        {dotted + "/a/b/u.pas", bound + "/p.dpr", "$/Proj/a/b/u.pas"},
        {bound + "/x/../y/z/u.pas", bound + "/p.dpr", "$/Proj/y/z/u.pas"},
        {bound + "//c//d/u.pas", bound + "/p.dpr", "$/Proj/c/d/u.pas"},
        {bound + "/x/../../proj/e/f/u.pas", root + "/work/q/../proj/p.dpr", "$/Proj/e/f/u.pas"},
        {bound + "/x/../../elsewhere/g/u.pas", bound + "/p.dpr", "-"},
    };
    // In the fifth row ".." cancels "x", the next one leaves "proj", and "proj" enters it again,
    // so "e/f" remains below the base. Neither "x" nor "q" exists on disk, so the dots have to be
    // resolved from the text.
    for (const Case& c : cases)
        EXPECT_EQ(mapProjectFile(c.file, c.project), c.spec) << c.file.toStdString() << " in " << c.project.toStdString();

    EXPECT_EQ(mapFile(bound + "/./a.pas"), "$/Proj/a.pas");
    EXPECT_EQ(mapFile(bound + "/Sub/../b.pas"), "$/Proj/b.pas");
    // Without the "." this is one level below the bound folder, so the one-level rule still allows
    // it.
    EXPECT_EQ(mapFile(bound + "/Sub/./c.pas"), "$/Proj/Sub/c.pas");
    QString iniPath, spec;
    ASSERT_TRUE(dirs->MapFolder(bound + "/x/..", iniPath, spec));
    EXPECT_EQ(spec, "$/Proj") << "the bound folder itself";
    ASSERT_TRUE(dirs->MapPath(bound + "/m/./n", dotted, spec, iniPath));
    EXPECT_EQ(spec, "$/Proj/m/n");

    // The plain spellings answer from the same cache entries.
    for (const QString& folder : {bound + "/a/b", bound + "/y/z", bound + "/c/d", bound + "/m/n"}) {
        // These folders have no binding of their own and their direct parents were never asked
        // about, so the answers come from entries the questions above left behind.
        ASSERT_TRUE(dirs->Lookup(folder, iniPath, spec)) << folder.toStdString();
        // For "a/b" below the bound folder, mid() leaves "/a/b", which gives "$/Proj/a/b".
        EXPECT_EQ(spec, "$/Proj" + folder.mid(bound.size())) << folder.toStdString();
    }
    EXPECT_FALSE(dirs->Lookup(bound + "/x/y", iniPath, spec)) << "nothing cached under a dotted name";
}

TEST_F(Mappers, RootProjectAndMappingsOfSingleFiles)
{
    const QString top = makeFolder(root + "/work/top");
    bind(top, ini, "$/");
    // The root project already ends in "/", so the name must be joined without a second one:
    // "$/a.pas", not "$//a.pas".
    EXPECT_EQ(mapFile(top + "/a.pas"), "$/a.pas");
    EXPECT_EQ(mapFile(top + "/Sub/b.pas"), "$/Sub/b.pas");

    // A folder that is not bound, whose "vss.qvn" names a single file.
    const QString loose = makeFolder(root + "/work/loose");
    {
        // The inner block closes the file, so its text is on disk before the mapper reads it.
        QFile qvn(loose + "/vss.qvn");
        ASSERT_TRUE(qvn.open(QIODevice::WriteOnly));
        // The section is the file's name, SCDB its database and SCPATH the project that the name
        // is joined to.
        qvn.write(QString("[single.pas]\r\nSCDB=%1\r\nSCPATH=$/Loose\r\n").arg(ini).toUtf8());
    }
    EXPECT_EQ(mapFile(loose + "/single.pas"), "$/Loose/single.pas");
    EXPECT_EQ(mapFile(loose + "/other.pas"), "-");
    QString iniPath, spec;
    // A section for one file does not bind the folder, so neither the folder nor its other files
    // map.
    EXPECT_FALSE(dirs->MapFolder(loose, iniPath, spec));
    // With the file gone, the cache is the only place left that can answer for single.pas.
    ASSERT_TRUE(QFile::remove(loose + "/vss.qvn"));
    EXPECT_EQ(mapFile(loose + "/single.pas"), "$/Loose/single.pas") << "remembered in the file cache";
}

TEST_F(Mappers, MappingNamingADatabaseThatDoesNotExistLeavesTheFolderUnmapped)
{
    const QString stale = makeFolder(root + "/work/stale");
    bind(stale, root + "/gone/SrcSafe.ini", "$/Gone");
    QString iniPath, spec;
    EXPECT_FALSE(dirs->Lookup(stale, iniPath, spec));
    EXPECT_FALSE(dirs->MapFolder(stale, iniPath, spec));
    // A subfolder gets nothing from a parent whose own mapping is refused.
    EXPECT_FALSE(dirs->MapFolder(stale + "/Sub", iniPath, spec));
    EXPECT_EQ(mapFile(stale + "/a.pas"), "-");
    EXPECT_EQ(mapProjectFile(stale + "/x/a.pas", stale + "/p.dpr"), "-");

    // Once the database is there, the same file maps.
    QDir().mkpath(root + "/gone");
    QFile(root + "/gone/SrcSafe.ini").open(QIODevice::WriteOnly);
    // The same mapper refused this folder a moment ago. It maps now, so the refusals were not kept
    // as answers.
    ASSERT_TRUE(dirs->MapFolder(stale, iniPath, spec));
    EXPECT_EQ(spec, "$/Gone");
}

TEST_F(Mappers, SetMappingReplacesADerivedMappingAtOnceAndWritesTheFolderFile)
{
    const QString sub = makeFolder(bound + "/Sub");
    QString iniPath, spec;
    // This puts the derived mapping in the cache, so that SetMapping has an old entry to replace.
    ASSERT_TRUE(dirs->MapFolder(sub, iniPath, spec));
    EXPECT_EQ(spec, "$/Proj/Sub");

    const QString otherIni = makeFolder(root + "/other") + "/SrcSafe.ini";
    // The second database must exist too, or the new mapping would leave the folder unmapped.
    QFile(otherIni).open(QIODevice::WriteOnly);
    dirs->SetMapping(sub, otherIni, "$/Elsewhere");
    ASSERT_TRUE(dirs->MapFolder(sub, iniPath, spec));
    EXPECT_EQ(spec, "$/Elsewhere");
    EXPECT_EQ(iniPath, otherIni);

    TRegDirMapping stored(sub);
    EXPECT_EQ(stored.GetDatabase(), otherIni);
    EXPECT_EQ(stored.GetProject(), "$/Elsewhere");
    // A second mapper starts with an empty cache. It also shows that the folder's own binding wins
    // over "$/Proj/Sub", which its parent would give.
    TQVNDirectoryMapper fresh;
    ASSERT_TRUE(fresh.MapFolder(sub, iniPath, spec));
    EXPECT_EQ(spec, "$/Elsewhere") << "read back from the folder's own file";

    // Forget drops the cached entry but not the stored binding, so Lookup finds the mapping again.
    dirs->Forget(sub);
    ASSERT_TRUE(dirs->Lookup(sub, iniPath, spec));
    EXPECT_EQ(spec, "$/Elsewhere");
}

TEST_F(Mappers, CacheLimitsComeFromThePerformanceSettings)
{
    EXPECT_EQ(dirs->CacheLimit(), 100);
    EXPECT_EQ(files->CacheLimit(), 100);
    auto performance = QVNRegFactory->CreateRegPerformance();
    performance->SetDirMapCacheSize(2);
    performance->SetFileMapCacheSize(3);
    // The new limits are taken over when ReadSettings is called on each mapper.
    dirs->ReadSettings();
    files->ReadSettings();
    EXPECT_EQ(dirs->CacheLimit(), 2);
    EXPECT_EQ(files->CacheLimit(), 3);

    // Twenty folders whose keys share one bucket: past the limit each new key
    // empties that bucket, so the cache stays small; every folder dropped is
    // derived again on the next question, never answered wrongly.
    const TQVNObjHashTable<int> probe(TQVNDirectoryMapper::BucketCount);
    QStringList names;
    for (int i = 0; names.size() < 20; ++i) {
        const QString name = QString("Sub%1").arg(i);
        if (probe.BucketOf(bound + "/" + name) == probe.BucketOf(bound + "/Sub0"))
            names << name;
    }
    // The bound folder may be cached as well. In another bucket it is not dropped when the
    // subfolders' bucket is emptied, so one entry more is allowed.
    const int boundEntry = probe.BucketOf(bound) == probe.BucketOf(bound + "/Sub0") ? 0 : 1;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& name : names) {
            QString iniPath, spec;
            ASSERT_TRUE(dirs->MapFolder(bound + "/" + name, iniPath, spec)) << name.toStdString();
            EXPECT_EQ(spec, "$/Proj/" + name);
            EXPECT_LE(dirs->CacheCount(), 2 + boundEntry) << "after " << name.toStdString();
        }
        // The second pass runs backwards and asks again for folders that the first pass dropped.
        std::reverse(names.begin(), names.end());
    }
    // The settings belong to the global factory, not to the fixture, so the defaults checked at
    // the top are put back.
    performance->SetDirMapCacheSize(100);
    performance->SetFileMapCacheSize(100);
}

TEST(SourceSafeProjectNames, ParentProjectAndProjectName)
{
    struct Case {
        QString spec, parent, name;
    };
    const Case cases[] = {
        {"$/", "", ""},
        {"$/Proj", "$", "Proj"},
        {"$/Proj/Sub", "$/Proj", "Sub"},
        {"$/Proj/a.pas", "$/Proj", "a.pas"},
    };
    for (const Case& c : cases) {
        // The parent of a top-level project is "$" without a slash, while the root "$/" has
        // neither parent nor name.
        EXPECT_EQ(ParentProject(c.spec), c.parent) << c.spec.toStdString();
        EXPECT_EQ(ProjectName(c.spec), c.name) << c.spec.toStdString();
    }
    // Only a project that does not already end in "/" gets one before the name.
    EXPECT_EQ(QVNJoinSpec("$/", "a.pas"), "$/a.pas");
    EXPECT_EQ(QVNJoinSpec("$/Proj", "a.pas"), "$/Proj/a.pas");
}
