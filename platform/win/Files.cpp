#include "Files.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace win {

namespace {

constexpr mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool statPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

bool fileExists(const QString& path)
{
    struct stat st;
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool folderExists(const QString& path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isReadOnly(const QString& path)
{
    struct stat st;
    return statPath(path, st) && (st.st_mode & AnyWrite) == 0;
}

bool isWriteable(const QString& path)
{
    struct stat st;
    return statPath(path, st) && (st.st_mode & AnyWrite) != 0;
}

bool setReadOnly(const QString& path, bool readOnly)
{
    struct stat st;
    if (!statPath(path, st))
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~AnyWrite) : (mode | S_IWUSR);
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

qint64 fileSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

QString tempFolder()
{
    QString folder = QDir::tempPath();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace win
