/*
 * Checks file attributes, existence, size and the temporary folder on real files in the test
 * sandbox. makeFile creates a file with an exact mode and modeOf reads the mode back, so the
 * effect of setReadOnly is compared bit by bit.
 */
#include "win/Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace win;

namespace {

// The mode is set after writing, so a read-only file can still be filled and the umask has no say
// in the result.
QString makeFile(const char* name, mode_t mode, const QByteArray& content = "x")
{
    const QString path = QString::fromStdString((qvntest::makeDir("attributes") / name).string());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// The mask drops the file type but keeps setuid, setgid and sticky beside the nine permission
// bits.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// A file counts as read-only when no write bit is set at all, so 0060 is writeable. Setting
// read-only clears all three write bits, 0777 to 0555; clearing it adds just the owner's, 0444 to
// 0644 and 0060 to 0260.
struct AttributeCase {
    const char* name;
    mode_t mode;
    bool readOnly;
    mode_t afterSetReadOnly;
    mode_t afterClear;
};

TEST(Files, AttributesComeFromThePermissionBits)
{
    const AttributeCase cases[] = {
        {"rw-r--r--", 0644, false, 0444, 0644},
        {"r--r--r--", 0444, true, 0444, 0644},
        {"r--------", 0400, true, 0400, 0600},
        {"-w-------", 0200, false, 0000, 0200},
        {"---rw----", 0060, false, 0040, 0260},
        {"------rw-", 0006, false, 0004, 0206},
        {"---------", 0000, true, 0000, 0200},
        {"rwxrwxrwx", 0777, false, 0555, 0777},
        {"setuid r-x", 04555, true, 04555, 04755},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeFile(c.name, c.mode);
        EXPECT_TRUE(fileExists(path));
        EXPECT_EQ(isReadOnly(path), c.readOnly);
        EXPECT_EQ(isWriteable(path), !c.readOnly);
        EXPECT_TRUE(setReadOnly(path, true));
        EXPECT_EQ(modeOf(path), c.afterSetReadOnly);
        EXPECT_TRUE(isReadOnly(path));
        ::chmod(QFile::encodeName(path).constData(), c.mode);
        // The starting mode has been put back first. From the read-only result, 0777 would have
        // gone by way of 0555 to 0755 instead of staying 0777.
        EXPECT_TRUE(setReadOnly(path, false));
        EXPECT_EQ(modeOf(path), c.afterClear);
        EXPECT_TRUE(isWriteable(path));
    }
}

TEST(Files, MissingFilesHaveNoAttributes)
{
    const QString missing = QString::fromStdString((qvntest::makeDir("attributes") / "missing").string());
    for (const QString& path : {missing, QString()}) {
        EXPECT_FALSE(fileExists(path));
        EXPECT_FALSE(folderExists(path));
        EXPECT_FALSE(isReadOnly(path));
        EXPECT_FALSE(isWriteable(path));
        EXPECT_FALSE(setReadOnly(path, true));
        EXPECT_FALSE(setReadOnly(path, false));
        EXPECT_EQ(fileSize(path), 0);
    }
    // The failed setReadOnly calls must not have created the file.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(Files, FoldersAreNotFiles)
{
    const QString folder = QString::fromStdString(qvntest::makeDir("a folder").string());
    EXPECT_TRUE(folderExists(folder));
    EXPECT_FALSE(fileExists(folder));
    EXPECT_FALSE(folderExists(makeFile("plain", 0644)));
}

TEST(Files, SizeIsTheByteCount)
{
    EXPECT_EQ(fileSize(makeFile("five", 0644, "12345")), 5);
    EXPECT_EQ(fileSize(makeFile("empty", 0644, "")), 0);
    EXPECT_EQ(fileSize(makeFile("read-only", 0444, QByteArray(70000, 'z'))), 70000);
}

TEST(Files, TempFolderIsTheSystemOneWithoutTrailingSlash)
{
    const QString expected = QString::fromStdString((qvntest::sandboxRoot() / "tmp").string());
    // Canonical paths resolve symbolic links, so two spellings of the same folder compare equal.
    EXPECT_EQ(QDir(tempFolder()).canonicalPath(), QDir(expected).canonicalPath());
    EXPECT_FALSE(tempFolder().endsWith('/'));
    const QByteArray saved = qgetenv("TMPDIR");
    // A trailing slash in TMPDIR must not reach the result. The variable belongs to the whole
    // process, so it is put back for the tests that follow.
    qputenv("TMPDIR", QFile::encodeName(expected + "/"));
    EXPECT_FALSE(tempFolder().endsWith('/'));
    qputenv("TMPDIR", saved);
}

} // namespace
