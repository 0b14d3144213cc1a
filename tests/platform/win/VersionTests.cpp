#include "win/Files.h"
#include "ProcessTestsHelpers.h"
#include "win/System.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <random>

using namespace win;

namespace {

const QString OurVersion = "2.0.0.0";

QString libraryPath()
{
    return loadedLibraryPath(reinterpret_cast<const void*>(&win::fileExists));
}

QString writeBytes(const char* name, const QByteArray& bytes)
{
    const QString path = QString::fromStdString((qvntest::makeDir("versions") / name).string());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray readLibrary()
{
    QFile file(libraryPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T>
void put(QByteArray& bytes, qsizetype offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

TEST(Version, OurBinariesCarryTheFileVersion)
{
    EXPECT_EQ(fileVersion(libraryPath()), OurVersion);
    EXPECT_EQ(fileVersion(wintest::childProgram()), OurVersion);
}

TEST(Version, OtherFilesHaveNone)
{
    const QByteArray library = readLibrary();
    ASSERT_GT(library.size(), 4096);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"text", "FileVersion 2.0.0.0\n"},
        {"magic only", "\x7f" "ELF"},
        {"header cut", library.left(63)},
        {"header only", library.left(64)},
        {"half", library.left(library.size() / 2)},
        {"last byte missing", library.left(library.size() - 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileVersion(writeBytes(c.name, c.bytes)), QString()) << c.name;
    EXPECT_EQ(fileVersion(writeBytes("missing", {}) + ".not-there"), QString());
    EXPECT_EQ(fileVersion(QString::fromStdString(qvntest::makeDir("a folder").string())), QString());
    EXPECT_EQ(fileVersion("/proc/self/exe").isEmpty(), true) << "test programs carry no note";
}

TEST(Version, DamagedHeadersGiveNothing)
{
    const QByteArray library = readLibrary();
    const qsizetype note = library.indexOf(QByteArray("QVN\0" "2.0.0.0\0", 12));
    ASSERT_GT(note, 12);
    const struct {
        const char* name;
        qsizetype offset;
        int size;
        uint64_t value;
    } cases[] = {
        {"32-bit class", 4, 1, 1},
        {"big-endian", 5, 1, 2},
        {"sections far away", 0x28, 8, ~uint64_t(0) - 8},
        {"sections past the end", 0x28, 8, uint64_t(library.size())},
        {"tiny section entries", 0x3a, 2, 1},
        {"many sections", 0x3c, 2, 0xffff},
        {"names index outside", 0x3e, 2, 0xfffe},
        {"huge note name", note - 12, 4, 0xffffffff},
        {"huge note descriptor", note - 8, 4, 0xfffffff0},
        {"other note type", note - 4, 4, 2},
    };
    for (const auto& c : cases) {
        QByteArray bytes = library;
        if (c.size == 1)
            put(bytes, c.offset, uint8_t(c.value));
        else if (c.size == 2)
            put(bytes, c.offset, uint16_t(c.value));
        else if (c.size == 4)
            put(bytes, c.offset, uint32_t(c.value));
        else
            put(bytes, c.offset, c.value);
        EXPECT_EQ(fileVersion(writeBytes(c.name, bytes)), QString()) << c.name;
    }

    // A descriptor without its terminating zero stays within the note.
    QByteArray unterminated = library;
    unterminated[note + 4 + 7] = '9';
    EXPECT_EQ(fileVersion(writeBytes("unterminated", unterminated)), "2.0.0.09");
}

TEST(Version, RandomDamageNeverCrashes)
{
    const QByteArray library = readLibrary();
    const quint64 sectionsAt = *reinterpret_cast<const quint64*>(library.constData() + 0x28);
    ASSERT_LT(sectionsAt, quint64(library.size()));
    std::mt19937 random(20261222);
    const QString path = QString::fromStdString((qvntest::makeDir("versions") / "damaged").string());
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = library;
        for (int i = 0; i < 8; ++i) {
            // The ELF header and the section table are what the reader trusts.
            const bool inHeader = random() % 2;
            const qsizetype at = inHeader ? qsizetype(random() % 64)
                                          : qsizetype(sectionsAt + random() % (library.size() - sectionsAt));
            bytes[at] = char(random());
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        const QString version = fileVersion(path);
        EXPECT_LE(version.size(), 4096);
    }
}

} // namespace
